// Crt on a POSIX console.
//
// KeyPressed never consumes input: it asks how many bytes wait on standard
// input (FIONREAD), so the key that ended a program is still queued when the
// terminal settings are restored with TCSAFLUSH, which discards it; it never
// reaches the shell.
//
// Job control: the terminal is the program's only while its process group is
// the terminal's foreground group. Started in the background, it leaves the
// terminal's settings alone and takes no key (what is typed is the shell's);
// stopped from outside (SIGTSTP), it gives the terminal its own settings back
// before it stops; continued in the foreground (SIGCONT, as fg sends), it
// takes the terminal, so one key ends it.
#include "crt/crt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/runtime.h"

namespace {

termios savedTerminal;
termios rawTerminal;
bool onTerminal = false;               // standard input is a terminal
bool inputEnded = false;               // a pipe or file at its end: no key can come
bool byteRead = false;                 // a byte read to find the end: a key
volatile sig_atomic_t rawNow = false;  // its settings are ours just now

// The terminal is ours to take while our group is its foreground group, or
// when it has no group to ask about: a terminal that is not the session's
// controlling one (setsid), where job control does not reach.
bool InForeground() {
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  return group < 0 || group == getpgrp();
}

// Takes the terminal, when it is ours to take. Marked ours first: a signal
// that ends the process just as the settings change still gives them back.
// Async-signal-safe.
void TakeTerminal() {
  if (!onTerminal || !InForeground()) return;
  rawNow = true;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal) != 0) rawNow = false;
}

// Gives the settings back, with `how` (TCSAFLUSH at the end: the key goes).
// Async-signal-safe.
void GiveTerminalBack(int how) {
  if (!rawNow) return;
  rawNow = false;
  tcsetattr(STDIN_FILENO, how, &savedTerminal);
}

void RestoreTerminal() { GiveTerminalBack(TCSAFLUSH); }

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  sigfillset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void OnContinue(int) {
  const int saved = errno;
  TakeTerminal();
  errno = saved;
}

// The terminal's settings back (typed keys kept), then stop as the signal's
// default action would; SIGCONT takes the terminal again.
void OnStop(int sig) {
  const int saved = errno;
  GiveTerminalBack(TCSANOW);
  Handle(sig, SIG_DFL);
  raise(sig);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);  // stops here until continued
  Handle(sig, OnStop);
  errno = saved;
}

bool Inherited(int sig, void (*disposition)(int)) {
  struct sigaction old;
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == disposition;
}

[[noreturn]] void ConsoleFailure(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::exit(1);
}

}  // namespace

void CrtStart() {
  // Sleep as asked: the default timer slack would add 50 us to every Delay.
  prctl(PR_SET_TIMERSLACK, 1UL);
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) ConsoleFailure("No way to get the console handle");
  if (!isatty(STDIN_FILENO)) return;  // a pipe or a file: bytes are keys as they stand
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) ConsoleFailure("No way to get console screen buffer info");
  rawTerminal = savedTerminal;
  rawTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  rawTerminal.c_iflag &= ~static_cast<tcflag_t>(IXON);
  rawTerminal.c_cc[VMIN] = 1;
  rawTerminal.c_cc[VTIME] = 0;
  onTerminal = true;
  runtime::AddExitHook(RestoreTerminal);
  if (!Inherited(SIGTSTP, SIG_IGN)) Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  TakeTerminal();
}

bool KeysCanCome() {
  if (inputEnded || byteRead) return !inputEnded;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&p, 1, 0);
  if (ready < 0) return true;  // interrupted: asked again at the next pass
  // A terminal that has hung up (its other end closed, its line dropped)
  // gives no key again; one that has not may give one at any time.
  if (onTerminal) return !(inputEnded = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) return true;
  if (ready == 0) return true;      // nothing yet: a pipe whose writer is still there
  if ((p.revents & POLLIN) == 0) {  // hung up and empty: the writer is gone
    inputEnded = true;
    return false;
  }
  // Readable with nothing counted: a file at its end or a device such as
  // /dev/null (a read gives 0), a device whose byte is then a key, or
  // something no read can take from (a folder, a failing device).
  char byte;
  const ssize_t n = read(STDIN_FILENO, &byte, 1);
  byteRead = n > 0;
  inputEnded = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
  return !inputEnded;
}

bool KeyPressed() {
  if (byteRead) return true;
  // In the background what is typed is the shell's: no key for us. The
  // terminal is ours exactly while we are in the foreground (taken at start
  // and on SIGCONT there, given back on a stop), so no system call asks.
  if (onTerminal && !rawNow) return false;
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0) return false;
  return waiting > 0;
}

void Delay(std::uint16_t ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}
