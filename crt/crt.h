// Crt: the console library the programs use. Delay and KeyPressed.
//
// CrtStart() takes the console (standard input): keys arrive one at a time,
// unechoed, and Ctrl+C is an ordinary key. On a POSIX terminal so are Ctrl+Z,
// Ctrl+\, Ctrl+S and Ctrl+Q (job control hands the terminal back on a
// SIGTSTP from elsewhere); on a Windows console Ctrl+Break still ends the
// program. The console's settings come back on every way out (runtime exit
// hooks), with any unread keys discarded. Standard input that is a pipe or a file
// counts any byte as a key; end of input is no key.
#pragma once

#include <cstdint>

// Takes the console. With no usable standard input it writes "No way to get
// the console handle" (or, when a terminal's settings cannot be read, "No way
// to get console screen buffer info") to standard error and exits with 1.
void CrtStart();

// True once a key has been pressed (the key stays unread), false otherwise.
// Never waits.
bool KeyPressed();

// False once no key can ever come: standard input is a terminal that has
// hung up, or no terminal and at its end (an ended pipe, a file read to its
// end, /dev/null, as a program started from a desktop launcher has) or
// unreadable (a folder, a read error). Never waits; consumes no key.
bool KeysCanCome();

// Suspends the calling thread for ms milliseconds.
void Delay(std::uint16_t ms);
