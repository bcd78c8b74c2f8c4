// Test support, POSIX: a thread with the mask of a library's thread.
#include <pthread.h>

#include <thread>

#include "runtime/signals_posix.h"
#include "tests/support/library_thread.h"

void RunOnLibraryThread(void (*body)()) {
  sigset_t mask = runtime::LibraryThreadMask(), previous;
  pthread_sigmask(SIG_SETMASK, &mask, &previous);
  std::thread thread(body);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  thread.join();
}
