// The console layer in a real terminal: keys end a program built on it, the
// terminal comes back as it was on every way out, and the key is gone.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <iterator>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/signals_posix.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"

namespace {

const std::string kProbe = BuildPath("tests/console_probe");

struct KeyCase {
  const char* what;
  const char* bytes;
};

class ConsoleKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKey, EndsTheProgramAndLeavesTheTerminalAsItWas) {
  PtyProcess p({kProbe});
  const termios before = p.InitialSettings();
  ASSERT_TRUE(p.WaitForRawMode(5000));
  // No echo, no signal keys, and no extended input processing (the
  // literal-next key Ctrl+V and its kin are keys like any other).
  EXPECT_EQ(p.SlaveSettings().c_lflag & (ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(p.SlaveSettings().c_iflag & IXON, 0u) << "Ctrl+S and Ctrl+Q are keys, not flow control";
  // No key, no end: it is still running 20 loop passes later.
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 10000)) << "no key, no end";
  p.Send(GetParam().bytes);
  const ExitStatus s = p.Wait(5000);
  EXPECT_TRUE(s.exited) << GetParam().what << " signal " << s.signal;
  EXPECT_EQ(s.code, 0) << GetParam().what;
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), before)) << GetParam().what;
  EXPECT_EQ(p.PendingInput(), 0) << "the key must not reach the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleKey,
                         ::testing::Values(KeyCase{"an ordinary key", "k"}, KeyCase{"Ctrl+C", "\x03"},
                                           KeyCase{"Ctrl+Z", "\x1a"}, KeyCase{"Ctrl+\\", "\x1c"},
                                           KeyCase{"Ctrl+S", "\x13"}, KeyCase{"Ctrl+Q", "\x11"},
                                           // The terminal's literal-next key: with the extended input
                                           // processing left on it would wait for the key after it.
                                           KeyCase{"Ctrl+V", "\x16"}, KeyCase{"an escape sequence", "\x1b[A"}),
                         CaseName());

// Every signal whose default action ends the process: the terminal comes
// back, then the process ends by that signal, as the parent sees. SIGFPE too
// when another process sends it (the run-time error stop is for the
// program's own faults, tested with the fault), and the numbers the C
// library keeps for its threads.
//
// Which signals those are is written out here, by name, from what each one's
// default action is on Linux, not taken from the runtime's own list.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
// Those that stop, continue or are ignored by default, and SIGKILL: never
// hooked (a hook would make a stop or a window resize end the program).
constexpr int kOtherSignals[] = {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGCONT, SIGURG, SIGWINCH};

// Every signal number is in one of the two tables or is real-time (32 up,
// the first two kept by the C library for itself), and the runtime hooks
// exactly the ending ones.
TEST(Console, TheRuntimeHooksExactlyTheSignalsThatEndAProcess) {
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    const bool ends = std::find(std::begin(kEndingSignals), std::end(kEndingSignals), sig) != std::end(kEndingSignals);
    const bool other = std::find(std::begin(kOtherSignals), std::end(kOtherSignals), sig) != std::end(kOtherSignals);
    EXPECT_TRUE(ends || other || sig >= 32) << sig << " " << strsignal(sig) << " is in neither table";
    EXPECT_EQ(runtime::EndsTheProcess(sig), ends || sig >= 32) << sig << " " << strsignal(sig);
  }
}

TEST(Console, EveryEndingSignalRestoresTheTerminalAndEndsByItself) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // the crash signals would leave core files
  int tried = 0;
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int sig = 32; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  for (const int sig : signals) {
    PtyProcess p({kProbe});
    const termios before = p.InitialSettings();
    ASSERT_TRUE(p.WaitForRawMode(5000)) << sig << " " << strsignal(sig);
    // An emulator (qemu) keeps the last real-time signals for itself: what
    // cannot be sent cannot end anything.
    if (kill(p.pid(), sig) != 0) {
      EXPECT_FALSE(std::string(ORBITS_EMULATOR).empty()) << sig << " cannot be sent: " << std::strerror(errno);
      continue;
    }
    ++tried;
    const ExitStatus s = p.Wait(5000);
    EXPECT_FALSE(s.exited) << sig << " " << strsignal(sig) << " gave exit code " << s.code;
    EXPECT_EQ(s.signal, sig) << sig << " " << strsignal(sig);
    EXPECT_TRUE(SameSettings(p.SlaveSettings(), before)) << sig << " " << strsignal(sig);
    EXPECT_EQ(p.Output().find("Runtime error"), std::string::npos) << sig << ": " << p.Output();
  }
  // The classic ones, the system's extra ones and the real-time ones.
  EXPECT_GE(tried, 20 + (SIGRTMAX - SIGRTMIN + 1) - (std::string(ORBITS_EMULATOR).empty() ? 0 : 2));
}

TEST(Console, TheFaultAndTheCrashRestoreTheTerminal) {
  const struct {
    const char* mode;
    int code;       // expected exit code, or -1
    int endSignal;  // expected ending signal, when code is -1
  } cases[] = {{"fault", 207, 0}, {"crash", -1, SIGSEGV}};
  for (const auto& c : cases) {
    PtyProcess p({kProbe, c.mode});
    const termios before = p.InitialSettings();
    const ExitStatus s = p.Wait(5000);
    if (c.code >= 0) {
      EXPECT_TRUE(s.exited) << c.mode;
      EXPECT_EQ(s.code, c.code) << c.mode;
    } else {
      EXPECT_EQ(s.signal, c.endSignal) << c.mode;
    }
    EXPECT_TRUE(SameSettings(p.SlaveSettings(), before)) << c.mode;
  }
}

// An integer division by zero is no fault of the program's x87 arithmetic
// but a crash, wherever it happens: on the program's thread, or on a thread
// a library started with its mask (the window thread). The terminal comes
// back and the process ends by SIGFPE, as the crash would end it, with no
// run-time error report. Where the processor gives a quotient instead of
// faulting (aarch64), the probe says so and there is nothing to test.
TEST(Console, AnIntegerDivisionByZeroIsACrashOnAnyThread) {
  constexpr int kNoFault = 3;  // tests/support/console_probe.cpp
  for (const char* mode : {"divide", "divide-on-library-thread"}) {
    PtyProcess p({kProbe, mode});
    const termios before = p.InitialSettings();
    const ExitStatus s = p.Wait(5000);
    if (s.exited && s.code == kNoFault) GTEST_SKIP() << "an integer division by zero does not fault here";
    EXPECT_FALSE(s.exited) << mode << " gave exit code " << s.code;
    EXPECT_EQ(s.signal, SIGFPE) << mode;
    EXPECT_TRUE(SameSettings(p.SlaveSettings(), before)) << mode << ": the terminal is left as the program set it";
    EXPECT_EQ(p.Output().find("Runtime error"), std::string::npos) << mode << ": " << p.Output();
  }
}

TEST(Console, ASignalInheritedAsIgnoredStaysIgnored) {
  PtyProcess p({"/bin/sh", "-c", "trap '' HUP; exec " + ShellPath("tests/console_probe")});
  ASSERT_TRUE(p.WaitForRawMode(5000));
  kill(p.pid(), SIGHUP);
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 10000)) << "SIGHUP ended it";
  p.Send("k");
  const ExitStatus s = p.Wait(5000);
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.code, 0);
}

// Suspended from outside, as a shell's job control does: the terminal is the
// user's while the program is stopped, and after it is continued one key
// ends it again.
TEST(Console, StoppedTheTerminalIsTheUsersAndContinuedOneKeyEndsIt) {
  PtyProcess p({kProbe}, {}, PtyProcess::Job::Foreground);
  const termios before = p.InitialSettings();
  ASSERT_TRUE(p.WaitForRawMode(5000));
  const pid_t job = p.ForegroundGroup();
  ASSERT_GT(job, 0);
  ASSERT_NE(job, p.pid());
  killpg(job, SIGTSTP);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(job) == 'T'; }, 5000)) << "not stopped";
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), before)) << "the terminal is raw while the program is stopped";
  killpg(job, SIGCONT);
  ASSERT_TRUE(p.WaitForRawMode(5000)) << "continued, the program takes the terminal again";
  p.Send("k");
  const ExitStatus s = p.Wait(5000);
  EXPECT_TRUE(s.exited) << "signal " << s.signal;
  EXPECT_EQ(s.code, 0);
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), before));
}

// The command line of a process, its words joined by NULs.
std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Started in the background, the program leaves the terminal as the shell
// has it and takes no key typed for the shell; brought to the foreground,
// it takes the terminal, and one key ends it.
TEST(Console, InTheBackgroundTheTerminalIsTheShells) {
  PtyProcess p({kProbe}, {}, PtyProcess::Job::Background);
  const termios before = p.InitialSettings();
  pid_t job = -1;
  ASSERT_TRUE(WaitUntil(
      [&] { return (job = p.JobPid()) > 0 && CommandLine(job).find("console_probe") != std::string::npos; }, 5000));
  // 20 passes in the background: the terminal untouched, still running.
  ASSERT_TRUE(MakesPasses(job, 20, 10000));
  EXPECT_NE(p.SlaveSettings().c_lflag & ICANON, 0u) << "a background program took the terminal";
  p.Send("ls\n");  // a command line typed for the shell
  EXPECT_TRUE(MakesPasses(job, 20, 10000)) << "the shell's command line ended or stopped the program";
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), before));
  p.DiscardInput();  // the shell reads its line
  p.BringToForeground();
  ASSERT_TRUE(p.WaitForRawMode(5000)) << "in the foreground the program takes the terminal";
  p.Send("k");
  const ExitStatus s = p.Wait(5000);
  EXPECT_TRUE(s.exited) << "signal " << s.signal;
  EXPECT_EQ(s.code, 0);
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), before));
}

// A closed standard output or error is opened on /dev/null at start, so the
// next file the program opens cannot take its place.
TEST(Console, ClosedStandardStreamsAreNotReused) {
  const int input = open("/dev/null", O_RDONLY);
  for (const char* redirect : {">&-", "2>&-", ">&- 2>&-"}) {
    const RunResult r =
        RunWithInput({"/bin/sh", "-c", ShellPath("tests/console_probe") + " open " + redirect}, input, 5000);
    EXPECT_TRUE(r.status.exited) << redirect;
    EXPECT_GE(r.status.code, 3) << redirect << ": the first file opened took a standard stream";
  }
  close(input);
}

TEST(Console, WithoutAConsoleTheProgramEndsAtOnce) {
  RunResult closed = RunWithInput({kProbe}, -1, 5000);
  EXPECT_TRUE(closed.status.exited);
  EXPECT_EQ(closed.status.code, 1);
  EXPECT_EQ(closed.err, "No way to get the console handle\n");
  EXPECT_EQ(closed.out, "");

  const int writeOnly = open("/dev/null", O_WRONLY);
  RunResult unusable = RunWithInput({kProbe}, writeOnly, 5000);
  close(writeOnly);
  EXPECT_EQ(unusable.status.code, 1);
  EXPECT_EQ(unusable.err, "No way to get the console handle\n");
}

TEST(Console, PipedInputCountsAnyByteAndEndOfInputIsNoKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  RunResult keyed = RunWithInput({kProbe}, fds[0], 5000);
  close(fds[0]), close(fds[1]);
  EXPECT_EQ(keyed.status.code, 0);

  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);  // end of input at once
  RunResult ended = RunWithInput({kProbe}, fds[0], 300);
  close(fds[0]);
  EXPECT_TRUE(ended.status.timedOut) << "end of input is no key";
}

}  // namespace
