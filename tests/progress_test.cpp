// The tool's progress line on its own clock: when it appears, how often it is
// redrawn, that it is cleared, and that only a terminal gets it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tools/orbits/progress.h"

namespace {

// The user's locale is read once: a UTF-8 one that groups no digits, so the
// numbers are grouped with thin spaces (U+2009, written here as T).
const bool kLocaleSet = setenv("LC_ALL", "C.UTF-8", 1) == 0;
std::string Thin(std::string text) {
  for (std::size_t at; (at = text.find('T')) != std::string::npos;) text.replace(at, 1, "\u2009");
  return text;
}
// The columns a line takes on the screen: one per UTF-8 character.
std::size_t Columns(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

double fakeSeconds = 0;
double FakeClock() { return fakeSeconds; }

// Standard error sent to `fd` for the life of the object; what was written
// there is read back from `readFrom`.
class StandardErrorTo {
 public:
  StandardErrorTo(int fd, int readFrom) : saved_(dup(2)), readFrom_(readFrom) {
    dup2(fd, 2);
    fcntl(readFrom_, F_SETFL, fcntl(readFrom_, F_GETFL) | O_NONBLOCK);
  }
  ~StandardErrorTo() {
    dup2(saved_, 2);
    close(saved_);
  }
  // What was written since the last call.
  std::string Take() {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(readFrom_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  int saved_;
  int readFrom_;
};

// A terminal of the test's own, `columns` wide, its kind in TERM.
struct Terminal {
  int master = -1, slave = -1;
  explicit Terminal(const char* term = "xterm", unsigned short columns = 80) {
    setenv("TERM", term, 1);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    openpty(&master, &slave, nullptr, nullptr, &size);
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);  // the bytes as written, no newline translation
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Terminal() { close(master), close(slave); }
};

TEST(Progress, AppearsAfterHalfASecondIsRedrawnFourTimesASecondAndCleared) {
  Terminal t;
  ASSERT_GE(t.master, 0);
  StandardErrorTo err(t.slave, t.master);
  fakeSeconds = 100;
  {
    Progress p("orbit3d-a", 4096, false, FakeClock);
    fakeSeconds = 100.4;
    p.Update(256);
    EXPECT_EQ(err.Take(), "") << "not before half a second";
    fakeSeconds = 100.5;
    p.Update(512);
    ASSERT_TRUE(kLocaleSet);
    EXPECT_EQ(err.Take(), Thin("\rorbit3d-a: 512 of 4T096 passes (12%), 1T024 passes/s, 0:00:04 left\x1b[K"));
    fakeSeconds = 100.7;
    p.Update(768);
    EXPECT_EQ(err.Take(), "") << "redrawn a quarter of a second after the last";
    fakeSeconds = 100.75;
    p.Update(769);
    EXPECT_EQ(err.Take(), "") << "looked at every 256 passes only";
    p.Update(1024);
    EXPECT_EQ(err.Take(), Thin("\rorbit3d-a: 1T024 of 4T096 passes (25%), 1T365 passes/s, 0:00:02 left\x1b[K"));
  }
  EXPECT_EQ(err.Take(), "\r\x1b[K") << "cleared at the end";
}

// A narrow terminal gets the line cut one short of its width (a full line
// would wrap), down to a width of one; one that knows no control sequences
// ("dumb") gets it redrawn with spaces over the longer line before, and
// cleared with spaces.
TEST(Progress, NarrowAndDumbTerminals) {
  for (const auto& [columns, shown] : {std::pair{30, "orbit2d-c: 512 of 4T096 passe"}, std::pair{1, ""}}) {
    Terminal t("xterm", static_cast<unsigned short>(columns));
    StandardErrorTo err(t.slave, t.master);
    fakeSeconds = 0;
    {
      Progress p("orbit2d-c", 4096, false, FakeClock);
      fakeSeconds = 1;
      p.Update(512);
      EXPECT_EQ(err.Take(), Thin("\r" + std::string(shown) + "\x1b[K")) << columns << " columns";
    }
    EXPECT_EQ(err.Take(), "\r\x1b[K");
  }
  Terminal t("dumb", 80);
  StandardErrorTo err(t.slave, t.master);
  fakeSeconds = 0;
  {
    Progress p("orbit2d-c", 100000, false, FakeClock);
    fakeSeconds = 1;
    p.Update(99840);
    const std::string first = Thin("orbit2d-c: 99T840 of 100T000 passes (99%), 99T840 passes/s, 0:00:01 left");
    EXPECT_EQ(err.Take(), "\r" + first);
    fakeSeconds = 20;
    p.Update(256);  // a shorter line: spaces cover the rest of the longer one
    const std::string second = Thin("orbit2d-c: 256 of 100T000 passes (0%), 13 passes/s, 2:09:53 left");
    EXPECT_EQ(err.Take(), "\r" + second + std::string(Columns(first) - Columns(second), ' '));
  }
  EXPECT_EQ(err.Take(), "\r" + std::string(64, ' ') + "\r") << "cleared with spaces over the last line (64 characters)";
}

TEST(Progress, NothingWhenQuietOrNotOnATerminal) {
  {
    Terminal t;
    StandardErrorTo err(t.slave, t.master);
    fakeSeconds = 0;
    {
      Progress p("orbit2d-a", 1 << 20, true, FakeClock);
      fakeSeconds = 10;
      p.Update(1 << 16);
    }
    EXPECT_EQ(err.Take(), "") << "--quiet";
  }
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  {
    StandardErrorTo err(pipeFds[1], pipeFds[0]);
    fakeSeconds = 0;
    {
      Progress p("orbit2d-a", 1 << 20, false, FakeClock);
      fakeSeconds = 10;
      p.Update(1 << 16);
    }
    EXPECT_EQ(err.Take(), "") << "a pipe";
  }
  close(pipeFds[0]), close(pipeFds[1]);
}

}  // namespace
