// Test support, x86-64: a signal taken just before a system call, with
// ptrace. At a call's entry the kernel has rax = -ENOSYS and the number in
// orig_rax; the two-byte syscall instruction lies just before rip.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "tests/support/syscall_stop.h"

namespace {

constexpr long kWritingCalls[] = {SYS_write, SYS_writev, SYS_sendto, SYS_poll, SYS_ppoll};
constexpr unsigned long long kSyscallLength = 2;

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// The next ptrace stop of pid: its signal (SIGTRAP | 0x80 for a call), or 0
// when it ended or none came by `end`.
int NextStop(pid_t pid, long end) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
    if (r < 0 || NowMs() > end) return 0;
    usleep(1000);
  }
}

}  // namespace

// Where the system forbids ptrace (a container's seccomp profile, Yama),
// a child cannot ask to be traced.
bool CanStopAtCalls() {
  const pid_t child = fork();
  if (child == 0) _exit(ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 0 : 1);
  int status = 1;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BeginTraced() {
  ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  raise(SIGSTOP);
}

bool SignalJustBeforeAWrite(pid_t pid, int sig, int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  if (NextStop(pid, end) != SIGSTOP) return false;
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  long pass = 0;  // a signal the program got meanwhile, passed on
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass) != 0) return false;
    const int stop = NextStop(pid, end);
    if (stop == 0) return false;
    pass = stop == (SIGTRAP | 0x80) || stop == SIGTRAP ? 0 : stop;  // SIGTRAP alone: its exec
    user_regs_struct regs{};
    if (stop != (SIGTRAP | 0x80) || ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) continue;
    const bool entering = static_cast<long long>(regs.rax) == -ENOSYS;
    if (!entering || std::find(std::begin(kWritingCalls), std::end(kWritingCalls), static_cast<long>(regs.orig_rax)) ==
                         std::end(kWritingCalls))
      continue;
    // No call now (orig_rax -1); on its way back the program stands at the
    // call's instruction with its number in rax, to make it again.
    const user_regs_struct at = regs;
    regs.orig_rax = static_cast<unsigned long long>(-1);
    if (ptrace(PTRACE_SETREGS, pid, nullptr, &regs) != 0 || ptrace(PTRACE_SYSCALL, pid, nullptr, 0) != 0 ||
        NextStop(pid, end) != (SIGTRAP | 0x80))
      return false;
    regs = at;
    regs.rip -= kSyscallLength;
    regs.rax = at.orig_rax;
    if (ptrace(PTRACE_SETREGS, pid, nullptr, &regs) != 0) return false;
    kill(pid, sig);
    return ptrace(PTRACE_DETACH, pid, nullptr, 0) == 0;
  }
}
