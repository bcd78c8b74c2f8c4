// Test support: a thread started as a library starts one (the window
// thread): on POSIX with the mask such a thread has (runtime/signals_posix.h),
// on Windows as it is. tests/support/library_thread_{posix,win32}.cpp.
#pragma once

// Runs `body` on such a thread and waits for it to end.
void RunOnLibraryThread(void (*body)());
