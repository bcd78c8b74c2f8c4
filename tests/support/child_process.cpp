/*
 * Starts and supervises child processes for the tests: on a pseudo-terminal (PtyProcess),
 * optionally under a small job-control shell; with piped output (RunWithInput); or as a
 * process-group leader (ProcessGroup). Every path ends in Exec, which prepends the build's
 * emulator for programs under the build directory. Waits poll with a time limit and kill the child
 * once it passes. A static initializer marks this binary's environment, and a gtest listener uses
 * that mark after each test to kill descendants still running. The remaining helpers read /proc
 * and the terminal settings so tests can observe a running program.
 */
#include "tests/support/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Monotonic milliseconds, so deadlines are unaffected by wall-clock changes.
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// The emulator's command line, "|"-separated, when the build has one.
std::vector<std::string> Emulator() {
  std::vector<std::string> words;
  const std::string all = ORBITS_EMULATOR;
  for (std::size_t at = 0; at < all.size();) {
    // With no further '|', find returns npos and min clamps it to the end. Empty words, from
    // "a||b" or an empty string, are skipped.
    const std::size_t end = std::min(all.find('|', at), all.size());
    if (end > at) words.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Prefix test on "<build dir>/", so a sibling directory whose name merely starts with the build
// directory's name does not match.
bool Built(const std::string& path) { return path.rfind(std::string(ORBITS_BUILD_DIR) + "/", 0) == 0; }

[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // putenv keeps the pointer it is given, so each entry is a strdup'd copy that outlives the
  // loop's string.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<std::string> full = argv;
  if (!argv.empty() && Built(argv[0])) {
    const std::vector<std::string> emulator = Emulator();
    full.insert(full.begin(), emulator.begin(), emulator.end());
  }
  std::vector<char*> args;
  args.reserve(full.size() + 1);
  for (const std::string& a : full) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execv does no PATH search, so args[0] must be a path, and with an emulator it is the
  // emulator's. If exec fails, the child exits with 127.
  execv(args[0], args.data());
  _exit(127);
}

std::string Drain(int fd) {
  std::string all;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    // Stops at end of file and on any error, including EAGAIN on a non-blocking descriptor with
    // nothing left to read.
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

}  // namespace

std::string BuildPath(const std::string& name) { return std::string(ORBITS_BUILD_DIR) + "/" + name; }

std::vector<std::string> ProgramWords(const std::string& name) {
  std::vector<std::string> words = Emulator();
  words.push_back(BuildPath(name));
  return words;
}

std::string ShellPath(const std::string& name) {
  std::string command;
  for (const std::string& word : ProgramWords(name)) command += word + " ";
  // Drops the trailing space. ProgramWords always holds at least the build path, so the string is
  // never empty here.
  command.pop_back();
  return command;
}

void ExecProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) { Exec(argv, env); }

ExitStatus WaitWithLimit(pid_t pid, int timeoutMs) {
  ExitStatus s;
  const long end = NowMs() + timeoutMs;
  int status = 0;
  for (;;) {
    // Polls every 2 ms. With timeoutMs 100, roughly 50 checks run before SIGKILL. After the kill,
    // a blocking waitpid reaps the child so no zombie is left.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (NowMs() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      s.timedOut = true;
      return s;
    }
    usleep(2000);
  }
  if (WIFEXITED(status)) s.exited = true, s.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
  return s;
}

namespace {

// Written by RunAsJob in the shell process and read by its SIGUSR1 handler.
pid_t jobGroup = 0;

// The shell's fg, on SIGUSR1: the job's group in the foreground, continued.
void OnForegroundAsked(int) {
  // tcsetpgrp and killpg may set errno, and the interrupted code must see its own value.
  const int saved = errno;
  tcsetpgrp(0, jobGroup);
  killpg(jobGroup, SIGCONT);
  errno = saved;
}

// The job-control shell's part: the program in its own group, in the
// foreground or not; the shell ends as the program ended.
[[noreturn]] void RunAsJob(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool foreground) {
  signal(SIGUSR1, OnForegroundAsked);  // before the job exists, which the test may see at once
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    if (foreground) {
      signal(SIGTTOU, SIG_IGN);  // a background group taking the terminal
      tcsetpgrp(0, getpid());
      signal(SIGTTOU, SIG_DFL);
    }
    Exec(argv, env);
  }
  // The parent sets the group as well, so the group exists whichever side runs first.
  setpgid(job, job);
  jobGroup = job;
  int status = 0;
  // The SIGUSR1 handler can interrupt waitpid, so EINTR retries.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // Re-raises the job's fatal signal with the default action, so the shell ends by the same
    // signal as the job.
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, Job job,
                       tcflag_t localFlags) {
  // On failure the object keeps pid_ -1 and both descriptors -1.
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
  if (localFlags != 0) {
    termios t;
    tcgetattr(slave_, &t);
    t.c_lflag |= localFlags;
    tcsetattr(slave_, TCSANOW, &t);
  }
  // Captured after localFlags are applied and before the fork, so it reflects the terminal as the
  // program first sees it.
  tcgetattr(slave_, &initial_);
  pid_ = group_ = fork();
  if (pid_ == 0) {
    // setsid makes the child a session and group leader, so its pid is also its group id (hence
    // group_ = pid_). TIOCSCTTY then makes the slave its controlling terminal.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0), dup2(slave_, 1), dup2(slave_, 2);
    close(master_);
    // If the slave happened to be 0, 1 or 2, it is now a standard stream and must stay open.
    if (slave_ > 2) close(slave_);
    if (job != Job::None) RunAsJob(argv, env, job == Job::Foreground);
    Exec(argv, env);
  }
  // Non-blocking master, so Drain returns when no output is waiting instead of blocking.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// The program's whole session ends with the object: its group (the console
// host that Wine starts in it, say) and a job's group of its own.
PtyProcess::~PtyProcess() {
  // The job's pid is read from /proc before anything is killed, while the shell still lists it as
  // a child.
  const pid_t job = pid_ > 0 ? JobPid() : -1;
  if (job > 0) killpg(job, SIGKILL);
  if (group_ > 0) killpg(group_, SIGKILL);
  if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);  // even before its setsid
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

pid_t PtyProcess::ForegroundGroup() const { return tcgetpgrp(master_); }

pid_t PtyProcess::JobPid() const {
  // This file lists the thread's children by pid, separated by spaces. Only the first is read,
  // which is the job for a RunAsJob shell.
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  pid_t job = -1;
  return children >> job ? job : -1;
}

// The shell's OnForegroundAsked handles SIGUSR1, so this only has an effect for Job::Foreground or
// Job::Background.
void PtyProcess::BringToForeground() const { kill(pid_, SIGUSR1); }

void PtyProcess::DiscardInput() const { tcflush(slave_, TCIFLUSH); }

termios PtyProcess::SlaveSettings() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

bool PtyProcess::WaitForRawMode(int timeoutMs) const {
  const long end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    // ICANON cleared means the program switched the terminal out of line mode.
    if ((SlaveSettings().c_lflag & ICANON) == 0) return true;
    usleep(2000);
  }
  return false;
}

void PtyProcess::Send(const std::string& bytes) const {
  const ssize_t n = write(master_, bytes.data(), bytes.size());
  (void)n;
}

int PtyProcess::PendingInput() const {
  int n = -1;
  ioctl(slave_, FIONREAD, &n);
  return n;
}

std::string PtyProcess::Output() {
  // Output is cumulative: each call appends newly drained bytes to everything read before.
  output_ += Drain(master_);
  return output_;
}

ExitStatus PtyProcess::Wait(int timeoutMs) {
  ExitStatus s = WaitWithLimit(pid_, timeoutMs);
  // Collects the last output. Resetting pid_ stops the destructor from waiting again and from
  // looking up a job.
  Output();
  pid_ = -1;
  return s;
}

RunResult RunWithInput(const std::vector<std::string>& argv, int stdinFd, int timeoutMs,
                       const std::vector<std::string>& env) {
  int out[2], err[2];
  // On pipe failure, returns a default RunResult with exited false, code -1 and timedOut false.
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // With -1, standard input is closed entirely rather than redirected.
    if (stdinFd >= 0)
      dup2(stdinFd, 0);
    else
      close(0);
    dup2(out[1], 1), dup2(err[1], 2);
    // The child closes every pipe end after dup2, so the parent sees end of file once the
    // program's own copies close.
    close(out[0]), close(err[0]), close(out[1]), close(err[1]);
    Exec(argv, env);
  }
  close(out[1]), close(err[1]);
  RunResult r;
  // Read both while waiting, so a chatty child never blocks on a full pipe.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  const long end = NowMs() + timeoutMs;
  int status = 0;
  bool done = false;
  while (!done) {
    r.out += Drain(out[0]);
    r.err += Drain(err[0]);
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid)
      done = true;
    else if (NowMs() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.status.timedOut = true;
      done = true;
    } else {
      pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
      // Sleeps at most 5 ms, waking early when either pipe has data.
      poll(fds, 2, 5);
    }
  }
  // Back to blocking, so the final Drain reads up to end of file rather than stopping at EAGAIN.
  fcntl(out[0], F_SETFL, 0);
  fcntl(err[0], F_SETFL, 0);
  r.out += Drain(out[0]);
  r.err += Drain(err[0]);
  close(out[0]), close(err[0]);
  if (!r.status.timedOut) {
    if (WIFEXITED(status)) r.status.exited = true, r.status.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.status.signal = WTERMSIG(status);
  }
  return r;
}

ProcessGroup::ProcessGroup(const std::function<void()>& child) {
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    child();
    _exit(0);
  }
  // Set in both processes, so the group exists before either side relies on it.
  if (pid_ > 0) setpgid(pid_, pid_);  // before either side goes on
}

ProcessGroup::~ProcessGroup() {
  if (pid_ <= 0) return;
  killpg(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

ExitStatus ProcessGroup::Wait(int timeoutMs) {
  const ExitStatus s = WaitWithLimit(pid_, timeoutMs);
  // Kills the rest of the group, which may outlive the leader.
  killpg(pid_, SIGKILL);
  pid_ = -1;
  return s;
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may itself hold ')' or spaces, so the last ')' is used. In "42
  // (a) b) S 1", the state 'S' is two characters past it.
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

namespace {

// The mark this binary's children inherit: set before any test starts one.
const std::string kOwnerMark = [] {
  // Runs during static initialization, before any test forks, so every child inherits the mark.
  std::string mark = "ORBITS_TEST_OWNER=" + std::to_string(getpid());
  putenv(strdup(mark.c_str()));
  return mark;
}();

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Wine's server and the services it starts outlive the program that started
// them by design (they serve the next one); they are not a test's to end.
bool WinesOwn(const std::string& pid) {
  char exe[4096];
  // readlink does not add a terminator, so the length n builds the string.
  const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), exe, sizeof exe - 1);
  const std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : "";
  const std::string command = ReadFile("/proc/" + pid + "/cmdline");
  // Matches an executable path containing "wineserver", or a command line that begins with
  // "C:\windows\".
  return path.find("wineserver") != std::string::npos || command.rfind("C:\\windows\\", 0) == 0;
}

// Kills every marked process but this one; what it killed, one a line.
std::string EndMarkedProcesses() {
  std::string ended;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return ended;
  const std::string self = std::to_string(getpid());
  while (const dirent* e = readdir(proc)) {
    const std::string pid = e->d_name;
    // Only numeric /proc entries are processes, and this process is skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    const std::string environ = ReadFile("/proc/" + pid + "/environ");
    // The trailing NUL ends the matched variable. Without it, mark "=12" would also match a
    // process marked "=123".
    if (environ.find(kOwnerMark + '\0') == std::string::npos || WinesOwn(pid)) continue;
    std::string command = ReadFile("/proc/" + pid + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    // If the kill fails (the process is already gone, or not permitted), it is not reported.
    if (kill(std::stoi(pid), SIGKILL) != 0) continue;
    ended.append("  ").append(pid).append(" ").append(command).append("\n");
  }
  closedir(proc);
  // Reaps any killed processes that were this process's own children, without blocking.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return ended;
}

// Ends what a test left running, after it; the binary fails at its end.
class EndWhatATestLeft : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::string ended = EndMarkedProcesses();
    if (ended.empty()) return;
    std::fprintf(stderr, "%s.%s left processes running (killed now):\n%s", test.test_suite_name(), test.name(),
                 ended.c_str());
    failed_ = true;
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    // Leaves at once with status 1, even if every test passed, after the last test reported
    // leftovers.
    if (failed_) std::_Exit(1);
  }
  bool failed_ = false;
};
// Registering during static initialization attaches the listener before the tests run, with no
// code in main.
const bool kListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndWhatATestLeft);
  return true;
}();

long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// Running or sleeping: neither ended (a zombie, or gone) nor stopped. For
// any process, a child of this one or not.
bool Runs(pid_t pid) {
  const char state = ProcessState(pid);
  // D (uninterruptible sleep) counts as running. Z, T and '?' do not.
  return state == 'R' || state == 'S' || state == 'D';
}

// The process of pid's group whose command (its first word) ends with
// `name`; -1 for none.
pid_t ProcessOfGroup(pid_t pid, const std::string& name) {
  const pid_t group = getpgid(pid);
  pid_t found = -1;
  DIR* proc = opendir("/proc");
  if (proc == nullptr || group < 0) return -1;
  while (const dirent* e = readdir(proc)) {
    const std::string entry = e->d_name;
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t candidate = std::stoi(entry);
    const std::string command = ReadFile("/proc/" + entry + "/cmdline");
    const std::string first = command.substr(0, command.find('\0'));
    // Compares the first word's suffix with name. When several processes match, the one listed
    // last in /proc wins.
    if (getpgid(candidate) == group && first.size() >= name.size() &&
        first.compare(first.size() - name.size(), name.size(), name) == 0)
      found = candidate;
  }
  closedir(proc);
  return found;
}

}  // namespace

bool MakesPasses(pid_t pid, int passes, int timeoutMs, const std::string& name) {
  // The lambda replaces pid with the matching group member, so everything after it watches that
  // process.
  if (!name.empty() && !WaitUntil([&] { return (pid = ProcessOfGroup(pid, name)) > 0; }, timeoutMs)) return false;
  const long from = VoluntarySwitches(pid);
  // The wait ends either when the process stops running or when its switches reach from + passes.
  // The trailing Runs separates these: for from 10 and passes 3, it succeeds at 13 switches only
  // if the process is still running.
  return from >= 0 && WaitUntil([&] { return !Runs(pid) || VoluntarySwitches(pid) >= from + passes; }, timeoutMs) &&
         Runs(pid);
}

bool StillRunning(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves a zombie unreaped. si_pid stays 0 while the child has not exited, and waitid
  // fails for a pid that is not this process's child.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool SameSettings(const termios& a, const termios& b) {
  // The flag words and control characters are compared. Line speeds are not.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
