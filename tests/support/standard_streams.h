// Test support: a death test's standard streams, pointed where it needs
// them. tests/support/standard_streams_{posix,win32}.cpp.
#pragma once

// Standard output goes where standard error goes (the death test reads it).
void StandardOutputToStandardError();

// Standard input becomes a pipe with `key` waiting in it. False on failure.
bool KeyWaitingOnStandardInput(char key);
