// The POSIX runtime's counted writes to every kind of reader that can stop
// reading: the write waits on it with the ending signals open, a signal ends
// the process at once by itself, and the count the exit hooks see is exactly
// what the reader got.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/runtime.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"

namespace {

// A reader and the descriptor written to it.
struct Reader {
  int read = -1;
  int write = -1;
};

Reader Pipe() {
  int fds[2];
  return pipe2(fds, O_CLOEXEC) == 0 ? Reader{fds[0], fds[1]} : Reader{};
}

Reader Fifo() {
  char folder[] = "/tmp/orbits-fifo-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const std::string path = std::string(folder) + "/fifo";
  Reader r;
  if (mkfifo(path.c_str(), 0600) == 0) {
    r.read = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    r.write = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  }
  unlink(path.c_str());
  rmdir(folder);
  return r;
}

Reader Socket() {
  int fds[2];
  return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0 ? Reader{fds[0], fds[1]} : Reader{};
}

// The terminal raw, so that its bytes are the bytes written.
Reader Terminal() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  return {master, slave};
}

// A pipe whose one description is non-blocking already (as node leaves one).
Reader NonBlockingPipe() {
  Reader r = Pipe();
  fcntl(r.write, F_SETFL, fcntl(r.write, F_GETFL) | O_NONBLOCK);
  return r;
}

// In the writing process: /proc hidden under an empty file system in a mount
// namespace of its own, as on a system without it. False where that cannot
// be had.
bool HideProc() {
  const bool own = unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
  return own && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && access("/proc/self/fd", F_OK) != 0;
}

struct ReaderCase {
  const char* what;
  Reader (*open)();
  bool withoutProc;
};

const ReaderCase kReaders[] = {
    {"a pipe", Pipe, false},
    {"a FIFO", Fifo, false},
    {"a socket", Socket, false},
    {"a terminal", Terminal, false},
    {"a non-blocking description", NonBlockingPipe, false},
    {"a pipe without /proc", Pipe, true},
    {"a terminal without /proc", Terminal, true},
};

constexpr int kCannotHideProc = 77;
constexpr std::size_t kSize = 1 << 20;  // more than any of them holds

char Pattern(std::size_t i) { return static_cast<char>('a' + i % 26); }

// The writing process's count, and where its exit hook says it.
volatile std::size_t sent = 0;
int sayCount = -1;

void SayCount() {
  char digits[24];
  int n = 0;
  std::size_t v = sent;
  do digits[n++] = static_cast<char>('0' + v % 10), v /= 10;
  while (v > 0);
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  runtime::WriteAll(sayCount, text, static_cast<std::size_t>(n));
}

// What is waiting on fd, read without waiting.
std::string Drain(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

class CountedWrite : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(CountedWrite, ASignalWhileTheReaderWaitsEndsItAndTheCountIsExact) {
  const ReaderCase& c = GetParam();
  const Reader reader = c.open();
  ASSERT_GE(reader.read, 0);
  ASSERT_GE(reader.write, 0);
  int count[2];
  ASSERT_EQ(pipe2(count, O_CLOEXEC), 0);
  ProcessGroup writer([&] {
    if (c.withoutProc && !HideProc()) _exit(kCannotHideProc);
    sayCount = count[1];
    runtime::Start();
    runtime::AddExitHook(SayCount);
    static char data[kSize];
    for (std::size_t i = 0; i < kSize; ++i) data[i] = Pattern(i);
    runtime::WriteAllCounted(reader.write, data, kSize, sent);
  });
  close(count[1]);
  // Once its first bytes are there, its one wait is for the reader: asleep,
  // it waits there.
  const auto inTheWrite = [&] {
    int waiting = 0;
    return ioctl(reader.read, FIONREAD, &waiting) == 0 && waiting > 0 && ProcessState(writer.pid()) == 'S';
  };
  EXPECT_TRUE(WaitUntil([&] { return inTheWrite() || !StillRunning(writer.pid()); }, 20000));
  kill(writer.pid(), SIGTERM);
  const ExitStatus s = writer.Wait(20000);
  if (s.exited && s.code == kCannotHideProc) GTEST_SKIP() << "no mount namespace to hide /proc in";
  EXPECT_EQ(s.signal, SIGTERM) << "exit code " << s.code;
  const std::string said = Drain(count[0]);
  close(count[0]);
  const std::string got = Drain(reader.read);
  close(reader.read), close(reader.write);
  ASSERT_FALSE(said.empty()) << "the exit hook said no count";
  EXPECT_EQ(std::to_string(got.size()), said) << "the reader got other than the count";
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), kSize);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], Pattern(i)) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Readers, CountedWrite, ::testing::ValuesIn(kReaders), CaseName());

}  // namespace
