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
// handler can catch. SIGFPE is among them: the runtime makes it the run-time
// error stop.
inline bool EndsTheProcess(int sig) {
  return sig >= 1 && sig <= SIGRTMAX &&
         std::find(std::begin(kSignalsThatDoNotEnd), std::end(kSignalsThatDoNotEnd), sig) ==
             std::end(kSignalsThatDoNotEnd);
}

}  // namespace runtime
