// The runtime on a POSIX system: the process's start, its signal handlers and
// the descriptors it writes to.
//
// A fault of the x87 (SIGFPE from its own instructions) is the run-time error
// stop; its handler allocates nothing and takes no lock. Every other signal
// that would end the process, a crash (an integer division by zero among them)
// included, runs the exit hooks first and then ends it by the same signal, so
// the parent sees what ended it.
//
// A write that waits on its reader (a full pipe, a stopped terminal) never
// waits inside write(2): the ending signals are blocked while the bytes go out
// (each write is counted before a handler can look), the bytes go through a
// write that cannot wait, and the wait for room is a ppoll that opens the
// ending signals atomically. So a signal takes effect at once, between two
// counted writes, and the exit hooks know exactly which bytes went out. On the
// way out that a signal begins, the hooks' own waits open the ending signals
// too (a second one ends the process at once) and end after kWayOutWaitMs.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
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

// The kernel's own signal set and mask calls: the C library's refuse the two
// numbers it keeps for itself, which the runtime hooks too.
using KernelSet = std::uint64_t;
constexpr KernelSet Bit(int sig) { return KernelSet{1} << (sig - 1); }
void Mask(int how, KernelSet set, KernelSet* old) { syscall(SYS_rt_sigprocmask, how, &set, old, sizeof(KernelSet)); }

// The signals held while a write is under way: every one that ends the
// process but the crashes (which no thread blocks).
KernelSet HeldWhileWriting() {
  KernelSet set = 0;
  for (int sig = 1; sig <= SIGRTMAX && sig <= 64; ++sig)
    if (EndsTheProcess(sig) && !IsCrashSignal(sig)) set |= Bit(sig);
  return set;
}

// The way out that a signal began: when its waits for readers end.
volatile sig_atomic_t wayOutBegun = 0;
timespec wayOutEnds{};

void BeginWayOut() {
  if (wayOutBegun != 0) return;
  clock_gettime(CLOCK_MONOTONIC, &wayOutEnds);
  wayOutEnds.tv_sec += platform::kWayOutWaitMs / 1000;
  wayOutEnds.tv_nsec += (platform::kWayOutWaitMs % 1000) * 1000000L;
  if (wayOutEnds.tv_nsec >= 1000000000L) wayOutEnds.tv_sec += 1, wayOutEnds.tv_nsec -= 1000000000L;
  wayOutBegun = 1;
}

// The kernel's own sigaction, for the signals the C library keeps for itself
// (its sigaction refuses them: SIGCANCEL and SIGSETXID, which a program that
// neither cancels threads nor changes its user id never gets from it, but
// which kill can send and which end the process).
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  const void* restorer;
  KernelSet mask;
};
constexpr unsigned long kRestorer = 0x04000000;  // SA_RESTORER

bool KernelAction(int sig, void (*handler)(int), bool blockAll) {
  KernelSigaction action{handler, SA_ONSTACK, platform::SignalReturn(), blockAll ? ~KernelSet{0} : 0};
  if (action.restorer != nullptr) action.flags |= kRestorer;
  return syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask) == 0;
}

// Ends the process by `sig` with its default action: made pending (the signal
// is blocked while its handler runs) and taken as the handler unblocks it.
// The numbers the C library keeps, its sigaction and raise refuse: those
// through the system calls themselves.
[[noreturn]] void EndBySignal(int sig) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  if (sigaction(sig, &dfl, nullptr) != 0) KernelAction(sig, SIG_DFL, false);
  if (raise(sig) != 0) syscall(SYS_tgkill, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), sig);
  Mask(SIG_UNBLOCK, Bit(sig), nullptr);
  platform::EndProcess(128 + sig);  // not reached: the signal has ended the process
}

// The hooks, then the end by the same signal. A second ending signal while
// the hooks wait on a reader finds them run and ends the process at once.
void OnFatalSignal(int sig) {
  BeginWayOut();
  RunExitHooks();
  EndBySignal(sig);
}

// A SIGFPE that another process sent (kill, sigqueue, tgkill), or one that is
// no fault of the x87 (an integer division by zero), ends the process like
// any other ending signal.
void OnFloatingPointFault(int sig, siginfo_t* info, void* context) {
  platform::FpFault fault{};
  if (info->si_code <= 0 || !platform::DecodeFpFault(info, context, fault)) return OnFatalSignal(sig);
  BeginWayOut();
  ErrorStop(fault.error, fault.address, CallersFromFrame(platform::FrameOf(context)));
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

// --- writes that never wait inside write(2) ------------------------------------

// A socket takes what fits, never waiting.
long SendWithoutWaiting(int fd, const char* data, std::size_t size) { return send(fd, data, size, MSG_DONTWAIT); }

// Where no description of its own can be had: a pipe (or a terminal other
// than a pseudo-terminal) that says it has room takes PIPE_BUF bytes at once
// (a pipe has a free page then), unless another writer fills it in between
// or the user stops the terminal's output just then; EAGAIN when it has none.
long WriteWhatFits(int fd, const char* data, std::size_t size) {
  pollfd room{fd, POLLOUT, 0};
  const int ready = poll(&room, 1, 0);
  if (ready <= 0) {
    if (ready == 0) errno = EAGAIN;
    return -1;
  }
  return write(fd, data, size < PIPE_BUF ? size : PIPE_BUF);
}

// "prefix" and n in decimal, into path.
void NumberedPath(char (&path)[32], const char* prefix, unsigned n) {
  std::size_t at = 0;
  while (*prefix != '\0') path[at++] = *prefix++;
  char digits[12];
  int count = 0;
  do digits[count++] = static_cast<char>('0' + n % 10), n /= 10;
  while (n > 0);
  while (count > 0) path[at++] = digits[--count];
  path[at] = '\0';
}

// A description of our own, non-blocking, of the pipe, FIFO or terminal fd
// names: the shared one, which the shell and the other processes of the
// pipeline use, is never changed. Through /proc; without it, a
// pseudo-terminal by its own name (/dev/pts/N, Unix 98 majors 136 to 143).
// -1 where neither can be had.
int OpenOwnDescription(int fd, const struct stat& st) {
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  char path[32];
  NumberedPath(path, "/proc/self/fd/", static_cast<unsigned>(fd));
  int own = open(path, kFlags);
  const unsigned ptyMajor = major(st.st_rdev);
  if (own >= 0 || !S_ISCHR(st.st_mode) || ptyMajor < 136 || ptyMajor > 143) return own;
  NumberedPath(path, "/dev/pts/", (ptyMajor - 136) * 256 + minor(st.st_rdev));
  own = open(path, kFlags);
  struct stat opened;
  if (own >= 0 && (fstat(own, &opened) != 0 || opened.st_rdev != st.st_rdev)) close(own), own = -1;
  return own;
}

// How the bytes for fd go out. Through fd itself where write(2) never waits
// on a reader (a regular file, a disk, /dev/null; a description that is
// non-blocking already) or says why it cannot write (one open for reading);
// a socket with MSG_DONTWAIT; a pipe, FIFO or terminal through a description
// of our own, else in what fits. A pseudo-terminal's master side is never
// opened anew: that would make another pseudo-terminal.
struct Route {
  int fd;
  bool own;  // a description of our own, closed after
  platform::Put put;
};

Route RouteTo(int fd) {
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || flags < 0 || (flags & O_ACCMODE) == O_RDONLY || (flags & O_NONBLOCK) != 0)
    return {fd, false, nullptr};
  if (S_ISSOCK(st.st_mode)) return {fd, false, SendWithoutWaiting};
  termios terminal;
  const bool isTerminal = S_ISCHR(st.st_mode) && tcgetattr(fd, &terminal) == 0;
  if (!S_ISFIFO(st.st_mode) && !isTerminal) return {fd, false, nullptr};
  unsigned ptyNumber = 0;
  const bool ptyMaster = isTerminal && ioctl(fd, TIOCGPTN, &ptyNumber) == 0;
  const int own = ptyMaster ? -1 : OpenOwnDescription(fd, st);
  return own >= 0 ? Route{own, true, nullptr} : Route{fd, false, WriteWhatFits};
}

// Waits until fd has room, the ending signals as `outside` has them (on the
// way out, open), so that one of them takes effect here at once. 0 to write
// again (room, or a signal that did not end the process); ETIMEDOUT once the
// way out's time is up; the errno of a wait that cannot be had.
int WaitForRoom(int fd, KernelSet outside) {
  pollfd room{fd, POLLOUT, 0};
  KernelSet during = outside;
  timespec left{};
  const timespec* limit = nullptr;
  if (wayOutBegun != 0) {
    during &= ~HeldWhileWriting();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = wayOutEnds.tv_sec - now.tv_sec;
    left.tv_nsec = wayOutEnds.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) left.tv_sec -= 1, left.tv_nsec += 1000000000L;
    if (left.tv_sec < 0) return ETIMEDOUT;
    limit = &left;
  }
  const long ready = syscall(SYS_ppoll, &room, 1, limit, &during, sizeof during);
  return ready > 0 || (ready < 0 && errno == EINTR) ? 0 : ready == 0 ? ETIMEDOUT : errno;
}

}  // namespace

int WriteAll(int fd, const char* data, std::size_t size) {
  volatile std::size_t sent = 0;
  return WriteAllCounted(fd, data, size, sent);
}

int WriteAllCounted(int fd, const char* data, std::size_t size, volatile std::size_t& sent) {
  if (size == 0) return 0;
  KernelSet outside = 0;
  Mask(SIG_BLOCK, HeldWhileWriting(), &outside);
  const Route route = RouteTo(fd);
  const std::size_t before = sent;
  int error = 0;
  for (;;) {
    const std::size_t done = sent - before;
    error = platform::WriteBySystem(route.fd, data + done, size - done, sent, route.put);
    if (error != EAGAIN || (error = WaitForRoom(route.fd, outside)) != 0) break;
  }
  if (route.own) close(route.fd);
  // An ending signal that came meanwhile takes effect here, `sent` exact.
  Mask(SIG_SETMASK, outside, nullptr);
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
