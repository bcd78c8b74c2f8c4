// The eight real programs, end to end: each runs in a pseudo-terminal with
// its window on the X server. The window has the right title and size; a
// screenshot equals the program's surface as the headless renderer draws it
// at some point of the run; closing the window does not end the program; a
// key in the terminal ends it with exit code 0 and the terminal as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <variant>

#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "graph/palette.h"
#include "programs/catalogue.h"
#include "programs/program_pass.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/display_required.h"
#include "tests/support/replay.h"
#include "tests/support/rows.h"
#include "tests/support/x11_window.h"

namespace {

constexpr const char* kTitle = "Graph window application";

class Program : public ::testing::TestWithParam<const char*> {};

TEST_P(Program, RunsInItsWindowUntilAKeyInTheTerminal) {
  REQUIRE_DISPLAY();
  X11Session x;
  ASSERT_TRUE(x.connected());
  const CatalogueEntry* entry = FindProgram(GetParam());
  ASSERT_NE(entry, nullptr);

  PtyProcess p({BuildPath(GetParam()), "ignored-argument"});
  const Window w = x.WaitForWindow(kTitle, p.pid(), 10000);
  ASSERT_NE(w, 0u) << "no window";
  EXPECT_TRUE(x.IsMaximised(w));
  int width = 0, height = 0;
  x.Size(w, width, height);
  ASSERT_TRUE(p.WaitForRawMode(5000));

  // A picture from the middle of the run: taken once the program has moved
  // on from the first one shown.
  const WindowImage first = x.Capture(w);
  WindowImage shot = first;
  WaitUntil([&] { return (shot = x.Capture(w)).pixels != first.pixels; }, 5000);
  if (shot.width != width) {
    const ExitStatus early = p.Wait(100);
    FAIL() << "no screenshot; program exited=" << early.exited << " code=" << early.code << " signal=" << early.signal
           << " output: " << p.Output();
  }

  // What must not happen is said in passes: the program makes 20 more,
  // time enough to react wrongly, and runs on.
  x.TypeKey(w, "a");  // keys typed into the window do not count
  x.TypeKey(w, "Return");
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 10000)) << "a key in the window ended the program";

  x.RequestClose(w);
  EXPECT_TRUE(WaitUntil([&] { return x.WaitForWindow(kTitle, p.pid(), 0) == 0; }, 2000)) << "the window closes";
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 10000)) << "closing the window does not end the program";

  p.Send("q");
  const ExitStatus status = p.Wait(5000);
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), p.InitialSettings()));
  EXPECT_EQ(p.PendingInput(), 0);
  EXPECT_EQ(p.Output(), "") << "a normal run writes nothing";

  const long pass = std::visit([&](const auto& params) { return FindInRun(params, shot, 200000); }, entry->parameters);
  EXPECT_GE(pass, 0) << "the screenshot is no state of the run";
  RecordProperty("matched_pass", static_cast<int>(pass));
}

INSTANTIATE_TEST_SUITE_P(Eight, Program, ::testing::ValuesIn(ProgramNames()), CaseName());

// The X server ends the program's connection (as "xdotool windowkill" does):
// like closing the window, the program runs on, and a key in the terminal
// ends it normally with the terminal restored.
// Screens of every depth the X server offers, and one wider than a window can
// be: the picture shows in its colours (the planar disc yellow, the space
// around it black), and a key ends the program as always.
struct OddScreen {
  const char* what;
  const char* screen;
};

class ProgramOnScreen : public ::testing::TestWithParam<OddScreen> {};

TEST_P(ProgramOnScreen, ShowsThePictureAndEndsOnAKey) {
  REQUIRE_DISPLAY();  // the machine has X servers to start
  PrivateXServer server(GetParam().screen);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start with " << GetParam().screen;
  const std::string previous = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", server.name().c_str(), 1);
  X11Session x;
  setenv("DISPLAY", previous.c_str(), 1);
  ASSERT_TRUE(x.connected());
  PtyProcess p({BuildPath("orbit2d-a")}, {"DISPLAY=" + server.name()});
  const Window w = x.WaitForWindow(kTitle, p.pid(), 10000);
  ASSERT_NE(w, 0u) << "no window; the program said: " << p.Output();
  ASSERT_TRUE(p.WaitForRawMode(5000));
  // The disc of radius 9 about (200, 175): yellow; the trail of body 2, red
  // (once the first passes have drawn it); well outside the disc, black; as
  // the screen shows them, through the colour map it has installed.
  const auto shows = [](const WindowImage& shot) {
    if (shot.width <= 210 || shot.height <= 185) return false;
    const Rgb disc = shot.At(200, 175);
    const bool red =
        std::any_of(shot.pixels.begin(), shot.pixels.end(), [](Rgb c) { return c.r > 150 && c.g < 60 && c.b < 60; });
    return disc.r > 200 && disc.g > 200 && disc.b < 150 && red;
  };
  WindowImage shot;
  EXPECT_TRUE(WaitUntil([&] { return shows(shot = x.CaptureAsSeen(w)); }, 5000))
      << "the yellow disc and the red trail are not shown";
  if (shot.width > 210 && shot.height > 185) EXPECT_EQ(shot.At(200, 190), (Rgb{0, 0, 0}));
  p.Send("q");
  const ExitStatus status = p.Wait(10000);
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(p.Output(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramOnScreen,
                         ::testing::Values(OddScreen{"8 bits", "640x480x8"}, OddScreen{"16 bits", "640x480x16"},
                                           OddScreen{"24 bits", "640x480x24"}, OddScreen{"30 bits", "640x480x30"},
                                           OddScreen{"wider than a window", "24000x400x24"}),
                         CaseName());

TEST(ProgramRun, LosingTheDisplayConnectionIsLikeClosingTheWindow) {
  REQUIRE_DISPLAY();
  X11Session x;
  ASSERT_TRUE(x.connected());
  PtyProcess p({BuildPath("orbit2d-a")});
  const Window w = x.WaitForWindow(kTitle, p.pid(), 10000);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(p.WaitForRawMode(5000));
  // Running: the scene is on the screen, so InitGraph has returned.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const WindowImage image = x.Capture(w);
        return std::any_of(image.pixels.begin(), image.pixels.end(), [](Rgb c) { return !(c == Rgb{0, 0, 0}); });
      },
      5000));
  x.KillClient(w);
  EXPECT_TRUE(WaitUntil([&] { return x.WaitForWindow(kTitle, p.pid(), 0) == 0; }, 2000));
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 10000)) << "losing the connection ended the program: " << p.Output();
  p.Send("q");
  const ExitStatus status = p.Wait(5000);
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), p.InitialSettings()));
  EXPECT_EQ(p.Output(), "") << "nothing is written";
}

// A desktop scaled by a whole number k (GDK_SCALE, or the X resources'
// Xft.dpi over 96, a fraction taken down): the surface is the screen's size
// over k and each of its pixels a k x k block, so the picture is the one the
// program shows at 100% on a screen of the logical size. A scale beyond any
// screen is as large as the screen allows (a surface of one pixel), and the
// program runs on and ends on its key.
TEST(ProgramRun, OnAScaledDesktopEachPixelIsABlock) {
  REQUIRE_DISPLAY();
  const struct {
    const char* what;
    const char* environment;
    const char* resources;
    int scale;  // 0: the surface is too small to hold the scene
  } cases[] = {
      {"GDK_SCALE=2", "GDK_SCALE=2", "", 2},
      {"Xft.dpi 192", "GDK_SCALE=", "Xft.dpi:\t192\n", 2},
      {"Xft.dpi 144, taken down to 1", "GDK_SCALE=", "Xft.dpi:\t144\n", 1},
      {"Xft.dpi 412316860416, as large as the screen allows", "GDK_SCALE=", "Xft.dpi:\t412316860416\n", 0},
  };
  for (const auto& c : cases) {
    PrivateXServer server("960x720x24");
    ASSERT_FALSE(server.name().empty());
    const std::string previous = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server.name().c_str(), 1);
    X11Session x;
    setenv("DISPLAY", previous.c_str(), 1);
    ASSERT_TRUE(x.connected());
    x.SetResources(c.resources);
    PtyProcess p({BuildPath("orbit2d-a")}, {"DISPLAY=" + server.name(), c.environment});
    const Window w = x.WaitForWindow(kTitle, p.pid(), 10000);
    ASSERT_NE(w, 0u) << c.what << ": " << p.Output();
    ASSERT_TRUE(p.WaitForRawMode(5000));
    if (c.scale > 0) {
      WindowImage shot;
      // The scene is drawn (the disc at its place, in blocks) before it is read.
      ASSERT_TRUE(WaitUntil(
          [&] {
            shot = x.Capture(w);
            return shot.width == 960 && shot.At(200 * c.scale, 175 * c.scale) == PaletteColour(14);
          },
          5000))
          << c.what;
      WindowImage logical;
      const bool blocks = LogicalPicture(shot, c.scale, logical);
      EXPECT_TRUE(blocks) << c.what << ": a block of more than one colour";
      EXPECT_GE(FindInRun(kOrbit2dA, logical, 200000), 0) << c.what << ": no state of the run at the logical size";
    }
    p.Send("q");
    const ExitStatus status = p.Wait(10000);
    EXPECT_TRUE(status.exited && status.code == 0) << c.what << ": signal " << status.signal << ": " << p.Output();
    EXPECT_TRUE(SameSettings(p.SlaveSettings(), p.InitialSettings())) << c.what;
  }
}

// Standard input at its end (< /dev/null, an ended pipe, a desktop
// launcher's), unreadable (a folder) or a terminal that has hung up (its
// other end closed, on a terminal that does not control the session, so no
// SIGHUP comes): no key can ever come, so closing the window ends the
// program, with 0. Where keys can still come (a pipe whose writer is there),
// closing the window does not end it, and a byte does.
TEST(ProgramRun, WithNoKeyToComeClosingTheWindowEndsIt) {
  REQUIRE_DISPLAY();
  X11Session x;
  ASSERT_TRUE(x.connected());
  for (const std::string input : {"/dev/null", "a folder", "a hung-up terminal", "an ended pipe", "an open pipe"}) {
    int fds[2] = {-1, -1};
    int in = -1, terminal = -1;
    if (input == "/dev/null") {
      in = open("/dev/null", O_RDONLY);
    } else if (input == "a folder") {
      in = open("/", O_RDONLY | O_DIRECTORY);
    } else if (input == "a hung-up terminal") {
      terminal = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(terminal, 0);
      ASSERT_EQ(grantpt(terminal), 0);
      ASSERT_EQ(unlockpt(terminal), 0);
      in = open(ptsname(terminal), O_RDONLY | O_NOCTTY);
    } else {
      ASSERT_EQ(pipe(fds), 0);
      in = fds[0];
      if (input == "an ended pipe") close(fds[1]), fds[1] = -1;
    }
    ASSERT_GE(in, 0) << input;
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(in, 0);
      if (fds[1] >= 0) close(fds[1]);
      if (terminal >= 0) close(terminal);
      ExecProgram({BuildPath("orbit2d-a")});
    }
    close(in);
    const Window w = x.WaitForWindow(kTitle, pid, 10000);
    ASSERT_NE(w, 0u) << input;
    // Running: the scene is on the screen, so the window is open and its
    // thread takes the close (a window manager may still be placing it
    // before that, and the opening waits for its answer).
    ASSERT_TRUE(WaitUntil(
        [&] {
          const WindowImage image = x.Capture(w);
          return std::any_of(image.pixels.begin(), image.pixels.end(), [](Rgb c) { return !(c == Rgb{0, 0, 0}); });
        },
        10000))
        << input;
    if (terminal >= 0) close(terminal);  // the terminal hangs up
    x.RequestClose(w);
    if (fds[1] < 0) {
      const ExitStatus status = WaitWithLimit(pid, 10000);
      EXPECT_TRUE(status.exited && status.code == 0)
          << input << ": signal " << status.signal << " code " << status.code;
    } else {
      EXPECT_TRUE(MakesPasses(pid, 20, 10000)) << input << ": keys can come";
      ASSERT_EQ(write(fds[1], "k", 1), 1);
      const ExitStatus status = WaitWithLimit(pid, 10000);
      EXPECT_TRUE(status.exited && status.code == 0) << input;
      close(fds[1]);
    }
  }
}

// A terminal on standard input that is not the session's controlling one
// (setsid): its keys are the program's keys all the same.
TEST(ProgramRun, AKeyOnATerminalThatDoesNotControlTheSessionEndsIt) {
  REQUIRE_DISPLAY();
  X11Session x;
  ASSERT_TRUE(x.connected());
  PtyProcess p({"/usr/bin/setsid", "--wait", BuildPath("orbit2d-a")});
  const Window w = x.WaitForWindow(kTitle, 0, 10000);
  ASSERT_NE(w, 0u) << p.Output();
  ASSERT_TRUE(p.WaitForRawMode(5000));
  p.Send("q");
  const ExitStatus status = p.Wait(10000);
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(SameSettings(p.SlaveSettings(), p.InitialSettings()));
}

TEST(ProgramStart, AKeyPressedBeforeTheLoopStillAllowsOnePass) {
  REQUIRE_DISPLAY();
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "k", 1), 1);
  const RunResult r = RunWithInput({BuildPath("orbit2d-a")}, input[0], 10000);
  close(input[0]), close(input[1]);
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.status.code, 0);
  EXPECT_EQ(r.out + r.err, "");
}

TEST(ProgramStart, WithoutADisplayTheProgramSaysSoAndEnds) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const RunResult r = RunWithInput({BuildPath("orbit3d-a")}, input[0], 10000, {"DISPLAY=", "WAYLAND_DISPLAY="});
  close(input[0]), close(input[1]);
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(r.err,
            "Window creation failed\nError: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
