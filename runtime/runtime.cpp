// The runtime's start, its exit hooks and the handlers of every way out.
//
// The run-time error stop runs inside the SIGFPE handler, on the thread that
// faulted: it allocates nothing and takes no lock. It formats its report into
// a fixed buffer and writes it with write(2), then _exit()s. Every other
// signal that would end the process runs the exit hooks first and then ends
// it by the same signal, so the parent sees what ended it.
#include "runtime/runtime.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace runtime {
namespace {

ExitHook hooks[kMaxExitHooks];
std::atomic<int> hookCount{0};
std::atomic<bool> hooksRun{false};

// The main thread's stack, for a frame-pointer walk that never leaves it, and
// main()'s own frame, where the walk ends.
std::uintptr_t stackLow = 0;
std::uintptr_t stackHigh = 0;
std::uintptr_t entryFrame = 0;

// An alternate stack so that a stack overflow still reaches its handler.
alignas(16) unsigned char alternateStack[64 * 1024];

// The signals whose default action ends the process, beside SIGFPE (the
// error stop), SIGKILL and SIGSTOP (which cannot be caught).
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,
                                 SIGSTKFLT, SIGSYS, SIGTRAP,  SIGSEGV, SIGBUS,  SIGILL,  SIGABRT};

void RunExitHooksAtExit() { RunExitHooks(); }

// The error stop's report, formatted without allocation.
struct Report {
  char text[4096];
  int length = 0;

  void Append(const char* s) {
    while (*s && length < static_cast<int>(sizeof text)) text[length++] = *s++;
  }
  void AppendDecimal(int v) {
    char digits[12];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10), v /= 10;
    while (v > 0);
    while (n > 0 && length < static_cast<int>(sizeof text)) text[length++] = digits[--n];
  }
  // "0x" and the address as eight upper-case hex digits; an address that
  // needs more gets them all rather than being cut.
  void AppendAddress(std::uintptr_t a) {
    Append("0x");
    int digits = 8;
    while (digits < static_cast<int>(2 * sizeof a) && (a >> (4 * digits)) != 0) ++digits;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
      if (length < static_cast<int>(sizeof text)) text[length++] = "0123456789ABCDEF"[(a >> shift) & 0xF];
  }
};

bool OnStack(std::uintptr_t p) {
  return p >= stackLow && p + 2 * sizeof(std::uintptr_t) <= stackHigh && p % sizeof(std::uintptr_t) == 0;
}

void OnFloatingPointFault(int, siginfo_t* info, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  RunTimeError error = RunTimeError::InvalidOperation;
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  std::uintptr_t frame = 0;
#if defined(__x86_64__)
  frame = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
  if (const auto* fp = uc->uc_mcontext.fpregs) {
    const unsigned pending = fp->swd & ~fp->cwd & 0x3F;
    if (fp->rip != 0) address = fp->rip;  // the x87 instruction that faulted
    if (pending & 0x01) error = RunTimeError::InvalidOperation;
    else if (pending & 0x04) error = RunTimeError::DivisionByZero;
    else if (pending & 0x08) error = RunTimeError::Overflow;
  }
#elif defined(__i386__)
  frame = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_EBP]);
  if (const auto* fp = uc->uc_mcontext.fpregs) {
    const unsigned pending = fp->sw & ~fp->cw & 0x3F;
    if (fp->ipoff != 0) address = fp->ipoff;
    if (pending & 0x01) error = RunTimeError::InvalidOperation;
    else if (pending & 0x04) error = RunTimeError::DivisionByZero;
    else if (pending & 0x08) error = RunTimeError::Overflow;
  }
#endif
  if (info->si_code == FPE_INTDIV) error = RunTimeError::DivisionByZero;
  ErrorStop(error, address, frame);
}

// Runs the hooks, then ends the process by the same signal with its default
// action. A crash that came from an instruction faults again on return, now
// with the default action.
void OnFatalSignal(int sig) {
  RunExitHooks();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // pending: the signal is blocked while its handler runs
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
}

// Installs the handler unless the process was started with the signal
// ignored (nohup, trap '' HUP): that choice of the caller stands.
void InstallFatal(int sig) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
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
    stackLow = reinterpret_cast<std::uintptr_t>(base);
    stackHigh = stackLow + size;
  }
  pthread_attr_destroy(&attr);
}

// A closed standard output or error would be taken by the next file the
// process opens (the X connection, say), and a report would then be written
// into it. Each closed one is opened on /dev/null instead; a closed standard
// input is left for the console's own check.
void OpenClosedStandardStreams() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || null == fd) continue;
    dup2(null, fd);
    close(null);
  }
}

}  // namespace

void SetProgramFpEnvironment() {
  const std::uint16_t cw = kProgramControlWord;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}

void SetDefaultFpEnvironment() {
  const unsigned mxcsr = 0x1F80;
  __asm__ volatile("fninit\n\tldmxcsr %0" : : "m"(mxcsr));
}

std::uint16_t ControlWord() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void AddExitHook(ExitHook hook) {
  // The normal end runs the hooks too, also in a process that never called
  // Start() (a tool or test that only uses a library).
  static const bool atExit = atexit(RunExitHooksAtExit) == 0;
  (void)atExit;
  const int n = hookCount.load();
  if (n >= kMaxExitHooks) {
    static constexpr char kFull[] = "runtime: more exit hooks than the table holds\n";
    WriteAll(STDERR_FILENO, kFull, sizeof kFull - 1);
    abort();
  }
  hooks[n] = hook;
  hookCount.store(n + 1);
}

void RunExitHooks() {
  if (hooksRun.exchange(true)) return;
  const int n = hookCount.load();
  for (int i = 0; i < n; ++i) hooks[i]();
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return 0;
}

[[noreturn]] void ErrorStop(RunTimeError error, std::uintptr_t address, std::uintptr_t frame) {
  RunExitHooks();  // the window is closed before the report is written
  static Report report;
  report.length = 0;
  report.Append("Runtime error ");
  report.AppendDecimal(static_cast<int>(error));
  report.Append(" at ");
  report.AppendAddress(address);
  report.Append("\n  ");
  report.AppendAddress(address);
  report.Append("\n");
  // The return addresses, innermost first, up to and including the one into
  // main(): its own caller is the C library, not the program.
  for (int depth = 0; depth < 64 && OnStack(frame); ++depth) {
    const auto* f = reinterpret_cast<const std::uintptr_t*>(frame);
    const std::uintptr_t ret = f[1];
    if (ret == 0) break;
    report.Append("  ");
    report.AppendAddress(ret);
    report.Append("\n");
    if (f[0] == entryFrame || f[0] <= frame) break;
    frame = f[0];
  }
  report.Append("\n");
  WriteAll(STDOUT_FILENO, report.text, static_cast<std::size_t>(report.length));
  _exit(static_cast<int>(error));
}

void Start(const void* entry) {
  entryFrame = reinterpret_cast<std::uintptr_t>(entry);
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

  for (int sig : kFatalSignals) InstallFatal(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallFatal(sig);

  SetProgramFpEnvironment();
}

}  // namespace runtime
