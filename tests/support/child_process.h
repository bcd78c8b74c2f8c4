// Test support: a program started in a pseudo-terminal or with chosen
// standard streams, and waited for with a time limit.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct ExitStatus {
  bool exited = false;    // ended by exit (not a signal, not still running)
  int code = -1;          // exit code, when exited
  int signal = 0;         // the signal that ended it, otherwise
  bool timedOut = false;  // still running at the limit (then killed)
};

// A program whose standard input, output and error are a new terminal.
// With `ownGroup` it runs as a job-control shell runs a foreground job: in a
// process group of its own, which the terminal's foreground group is, under a
// parent that waits in the same session (so stop signals are not discarded
// as they are for an orphaned group). pid() is then that parent's, and
// ForegroundGroup() the program's.
class PtyProcess {
 public:
  explicit PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                      bool ownGroup = false);
  ~PtyProcess();
  // The terminal's foreground process group.
  pid_t ForegroundGroup() const;

  pid_t pid() const { return pid_; }
  termios SlaveSettings() const;
  // The terminal's settings before the program started.
  const termios& InitialSettings() const { return initial_; }
  // Waits until the program has switched the terminal out of line mode.
  bool WaitForRawMode(int timeoutMs) const;
  void Send(const std::string& bytes) const;
  // Bytes waiting, unread, on the terminal's input side.
  int PendingInput() const;
  // All the program has written to the terminal so far.
  std::string Output();
  ExitStatus Wait(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  std::string output_;
  termios initial_{};
};

// Runs a program with the given descriptor (or none, -1) as standard input,
// standard output and error captured. For the no-console paths.
struct RunResult {
  ExitStatus status;
  std::string out;
  std::string err;
};
RunResult RunWithInput(const std::vector<std::string>& argv, int stdinFd, int timeoutMs,
                       const std::vector<std::string>& env = {});

// Waits for pid with a limit; kills it at the limit.
ExitStatus WaitWithLimit(pid_t pid, int timeoutMs);

// Polls `condition` every few milliseconds until it holds or the limit passes;
// whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs);

// True while pid runs (not ended, not yet reaped).
bool StillRunning(pid_t pid);

// Where the test binaries and the programs are (set by the build).
std::string BuildPath(const std::string& name);
// The same, as a shell command starts it: through the emulator when the
// build is for another processor (there is no binfmt_misc to do it).
std::string ShellPath(const std::string& name);
// Replaces this process with the program; one of the build's own goes
// through the emulator, as above.
[[noreturn]] void ExecProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

bool SameSettings(const termios& a, const termios& b);

#include <time.h>
#include <unistd.h>

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (condition()) return true;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if ((now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L > timeoutMs) return false;
    usleep(2000);
  }
}
