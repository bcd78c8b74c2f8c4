// The runtime on a POSIX system: the process's start, its signal handlers and
// the descriptors it writes to.
//
// A floating-point fault (SIGFPE) is the run-time error stop; its handler
// allocates nothing and takes no lock. Every other signal that would end the
// process runs the exit hooks first and then ends it by the same signal, so
// the parent sees what ended it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runtime/platform.h"
#include "runtime/runtime.h"
#include "runtime/signals_posix.h"

namespace runtime {
namespace {

// An alternate stack so that a stack overflow still reaches its handler.
alignas(16) unsigned char alternateStack[64 * 1024];

void OnFatalSignal(int sig);

// While a counted write is under way, an ending signal is held: its handler
// notes it and returns, so that the write returns with what it sent.
volatile sig_atomic_t holdingSignals = 0;
volatile sig_atomic_t heldSignal = 0;
bool SignalHeld() { return heldSignal != 0; }

// A SIGFPE that another process sent (kill, sigqueue, tgkill) is no fault of
// this one's arithmetic: it ends the process like any other ending signal.
void OnFloatingPointFault(int sig, siginfo_t* info, void* context) {
  if (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL) return OnFatalSignal(sig);
  const platform::FpFault fault = platform::DecodeFpFault(info, context);
  ErrorStop(fault.error, fault.address, CallersFromFrame(platform::FrameOf(context)));
}

// The kernel's own sigaction, for the signals the C library keeps for itself
// (its sigaction refuses them: SIGCANCEL and SIGSETXID, which a program that
// neither cancels threads nor changes its user id never gets from it, but
// which kill can send and which end the process).
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  const void* restorer;
  std::uint64_t mask;
};
constexpr unsigned long kRestorer = 0x04000000;  // SA_RESTORER

bool KernelAction(int sig, void (*handler)(int), bool blockAll) {
  KernelSigaction action{handler, SA_ONSTACK, platform::SignalReturn(), blockAll ? ~std::uint64_t{0} : 0};
  if (action.restorer != nullptr) action.flags |= kRestorer;
  return syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask) == 0;
}

// Runs the hooks, then ends the process by the same signal with its default
// action. A crash that came from an instruction faults again on return, now
// with the default action.
void OnFatalSignal(int sig) {
  if (holdingSignals != 0) {
    heldSignal = sig;
    return;
  }
  RunExitHooks();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  if (sigaction(sig, &dfl, nullptr) != 0) KernelAction(sig, SIG_DFL, false);
  // Pending: the signal is blocked while its handler runs. The numbers the C
  // library keeps, its raise refuses: those through the system call itself.
  if (raise(sig) != 0) syscall(SYS_tgkill, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), sig);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
}

// Installs the handler unless the process was started with the signal
// ignored (nohup, trap '' HUP): that choice of the caller stands.
void InstallFatal(int sig) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) {  // one the C library keeps: past it
    KernelSigaction current{};
    if (syscall(SYS_rt_sigaction, sig, nullptr, &current, sizeof current.mask) == 0 && current.handler == SIG_IGN)
      return;
    KernelAction(sig, OnFatalSignal, true);
    return;
  }
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_ONSTACK;
  sigfillset(&sa.sa_mask);  // one handler at a time: the hooks run once, whole
  sigaction(sig, &sa, nullptr);
}

void FindStack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &base, &size) == 0) {
    platform::stackLow = reinterpret_cast<std::uintptr_t>(base);
    platform::stackHigh = platform::stackLow + size;
  }
  pthread_attr_destroy(&attr);
}

// A closed standard output or error would be taken by the next file the
// process opens (the X connection, say), and a report would then be written
// into it. Each closed one is opened on /dev/null instead; a closed standard
// input is left for the console's own check.
bool closedAtStart[3] = {};
void OpenClosedStandardStreams() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || null == fd) continue;
    dup2(null, fd);
    close(null);
  }
}

}  // namespace

int WriteAll(int fd, const char* data, std::size_t size) {
  volatile std::size_t sent = 0;
  return platform::WriteBySystem(fd, data, size, sent);
}

int WriteAllCounted(int fd, const char* data, std::size_t size, volatile std::size_t& sent) {
  const sig_atomic_t outer = holdingSignals;  // inside an exit hook that a held signal runs
  holdingSignals = 1;
  const int error = platform::WriteBySystem(fd, data, size, sent, SignalHeld);
  holdingSignals = outer;
  // The signal's own way out, now that `sent` is right, as its handler takes
  // it (every signal blocked): the hooks, then the end by that signal.
  if (outer == 0 && heldSignal != 0) {
    const int sig = heldSignal;
    heldSignal = 0;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    OnFatalSignal(sig);
  }
  return error;
}

bool ClosedAtStart(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

bool IsTerminal(int fd) { return isatty(fd) == 1; }

TerminalView ViewTerminal(int fd) {
  TerminalView view;
  view.present = IsTerminal(fd);
  if (!view.present) return view;
  // Writing stops a background process only on its controlling terminal;
  // any other terminal (no group to ask about) takes the line.
  const pid_t group = tcgetpgrp(fd);
  view.foreground = group < 0 || group == getpgrp();
  const char* term = std::getenv("TERM");
  view.controls = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) view.columns = size.ws_col;
  return view;
}

void platform::EndProcess(int code) { _exit(code); }

void Start(const void* entry) {
  platform::entryFrame = reinterpret_cast<std::uintptr_t>(entry);
  OpenClosedStandardStreams();
  FindStack();
  stack_t ss;
  ss.ss_sp = alternateStack;
  ss.ss_size = sizeof alternateStack;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);

  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnFloatingPointFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&sa.sa_mask);
  sigaction(SIGFPE, &sa, nullptr);

  // Every other signal that would end the process, those the C library
  // keeps for itself included.
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (sig != SIGFPE && EndsTheProcess(sig)) InstallFatal(sig);

  SetProgramFpEnvironment();
}

}  // namespace runtime
