// Test support, Windows: a library's thread is a thread like any other.
#include <thread>

#include "tests/support/library_thread.h"

void RunOnLibraryThread(void (*body)()) { std::thread(body).join(); }
