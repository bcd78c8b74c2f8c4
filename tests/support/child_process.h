// Test support: a program started in a pseudo-terminal or with chosen
// standard streams, and waited for with a time limit.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

struct ExitStatus {
  bool exited = false;    // ended by exit (not a signal, not still running)
  int code = -1;          // exit code, when exited
  int signal = 0;         // the signal that ended it, otherwise
  bool timedOut = false;  // still running at the limit (then killed)
};

// A program whose standard input, output and error are a new terminal.
// As a Job it runs as a job-control shell runs one: in a process group of
// its own, under a parent (the "shell") that waits in the same session (so
// stop signals are not discarded as they are for an orphaned group), in the
// foreground (the terminal's foreground group is the program's) or in the
// background (the shell's stays it). pid() is then the shell's.
// `localFlags` are set in the terminal's c_lflag before the program starts
// (TOSTOP, say).
class PtyProcess {
 public:
  enum class Job { None, Foreground, Background };
  explicit PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                      Job job = Job::None, tcflag_t localFlags = 0);
  ~PtyProcess();
  // The terminal's foreground process group.
  pid_t ForegroundGroup() const;
  // A job's process (and group); -1 before the shell has started it.
  pid_t JobPid() const;
  // What the shell's fg does: the job's group becomes the terminal's
  // foreground group and is continued.
  void BringToForeground() const;
  // Discards what waits on the terminal's input side, as a shell reading
  // its own command line would.
  void DiscardInput() const;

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
  pid_t group_ = -1;  // the program's process group (and session), ended with the object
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

// A process that runs `child` (then _exit(0)), the leader of a process group
// of its own; the whole group is killed and the leader reaped when the object
// goes, whatever the test's outcome.
class ProcessGroup {
 public:
  explicit ProcessGroup(const std::function<void()>& child);
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;
  pid_t pid() const { return pid_; }
  // Waits for the leader with a limit (WaitWithLimit); the rest of the group
  // is killed then.
  ExitStatus Wait(int timeoutMs);

 private:
  pid_t pid_ = -1;
};

// The state letter of a process in /proc/PID/stat (R, S, T, ...); '?' when
// there is none.
char ProcessState(pid_t pid);

// Polls `condition` every few milliseconds until it holds or the limit passes;
// whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs);

// True while pid runs (not ended, not yet reaped).
bool StillRunning(pid_t pid);

// Waits until the process pid (a child of this one or not) has made
// `passes` more loop passes, counted by its pauses (each pass sleeps at
// least once: the system counts it as one of its main thread's voluntary
// context switches), while it runs. False when it ended or stopped first,
// or at the limit. For "it goes on", said in passes, not in milliseconds.
// With `name`, the program is the process of pid's group whose command
// ends with it (a launcher such as Wine's runs it in a process of its own).
bool MakesPasses(pid_t pid, int passes, int timeoutMs, const std::string& name = "");

// Every process a test binary starts, and theirs, carries a mark of the
// binary in its environment: when a test ends, whatever its outcome, every
// marked process still running (Wine's own server and services aside) is
// killed, said on standard error, and the binary then exits with a failure.

// Where the test binaries and the programs are (set by the build).
std::string BuildPath(const std::string& name);
// The words that start one of them, for a command another program runs (as
// setpriv does): the emulator's first when the build is for another
// processor (there is no binfmt_misc to do it).
std::vector<std::string> ProgramWords(const std::string& name);
// The same, as a shell command starts it.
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
