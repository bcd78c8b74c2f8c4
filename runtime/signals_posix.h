// Which POSIX signals end a process by default: the runtime hooks each of
// them, and the tests send each of them. Derived from the system's own
// numbering (1 to SIGRTMAX) less the few whose default action is something
// else, so a system's extra signals (SIGSTKFLT, SIGPWR, the real-time ones)
// are covered without being named.
#pragma once

#include <signal.h>

#include <algorithm>
#include <iterator>

namespace runtime {

// The signals whose default action is to ignore, stop or continue, and
// SIGKILL, which no handler can catch.
inline constexpr int kSignalsThatDoNotEnd[] = {SIGCHLD, SIGCONT, SIGSTOP,  SIGTSTP, SIGTTIN,
                                               SIGTTOU, SIGURG,  SIGWINCH, SIGKILL};

// True for a signal number whose default action ends the process and that a
// handler can catch. SIGFPE is among them: the runtime makes the x87's faults
// the run-time error stop.
inline bool EndsTheProcess(int sig) {
  return sig >= 1 && sig <= SIGRTMAX &&
         std::find(std::begin(kSignalsThatDoNotEnd), std::end(kSignalsThatDoNotEnd), sig) ==
             std::end(kSignalsThatDoNotEnd);
}

// The signals an instruction raises on the thread that ran it (a crash, a
// fault, a trap). The system delivers them there whatever that thread's mask:
// where one is blocked, it ends the process at once, no handler run, the
// terminal left raw. So no thread ever blocks them.
inline constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

inline bool IsCrashSignal(int sig) {
  return std::find(std::begin(kCrashSignals), std::end(kCrashSignals), sig) != std::end(kCrashSignals);
}

// The mask of a thread that runs no code of the program (a library's window
// thread): every signal from outside is for the program's thread, whose
// handlers restore the terminal; a crash on this thread still reaches the
// runtime's handler, which does the same.
inline sigset_t LibraryThreadMask() {
  sigset_t mask;
  sigfillset(&mask);
  for (const int sig : kCrashSignals) sigdelset(&mask, sig);
  return mask;
}

}  // namespace runtime
