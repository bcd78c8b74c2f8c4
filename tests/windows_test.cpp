// The Windows build, seen from Linux: its executables run under Wine (its
// tests of their own run inside Wine, through ctest). The tool prints the
// Linux tool's bytes; a fault gives the Linux report; a program started in a
// terminal takes Wine's console, opens its window on the X server, shows a
// state of its run there, and ends with exit code 0 on a key in the terminal,
// Ctrl+C included.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <variant>

#include "graph/palette.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/display_required.h"
#include "tests/support/lines.h"
#include "tests/support/replay.h"
#include "tests/support/rows.h"
#include "tests/support/std_regex.h"
#include "tests/support/x11_window.h"

namespace {

constexpr const char* kTitle = "Graph window application";
// STATUS_CONTROL_C_EXIT, 0xC000013A, as a Unix exit status.
constexpr int kControlCExitLowByte = 0x3A;

std::string WindowsPath(const std::string& name) { return std::string(ORBITS_WINDOWS_BUILD) + "/" + name; }

// A Windows executable's command line under Wine.
std::vector<std::string> UnderWine(const std::string& exe, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {std::string(ORBITS_SOURCE_DIR) + "/scripts/wine-run.sh", WindowsPath(exe)});
  return args;
}

// Runs with standard input an empty pipe.
RunResult RunQuietly(const std::vector<std::string>& argv, int timeoutMs = 60000) {
  int input[2];
  if (pipe(input) != 0) return {};
  RunResult r = RunWithInput(argv, input[0], timeoutMs);
  close(input[0]), close(input[1]);
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowsTool : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowsTool, TracesTheLinuxToolsBytes) {
  const std::vector<std::string> args = {"trace", GetParam(), "--steps", "20000"};
  const RunResult windows = RunQuietly(UnderWine("orbits.exe", args));
  std::vector<std::string> linux = args;
  linux.insert(linux.begin(), BuildPath("orbits"));
  const RunResult native = RunQuietly(linux);
  ASSERT_EQ(native.status.code, 0);
  EXPECT_EQ(windows.status.code, 0) << windows.err;
  EXPECT_EQ(windows.out.size(), native.out.size());
  EXPECT_TRUE(windows.out == native.out) << "the traces differ";
}

INSTANTIATE_TEST_SUITE_P(Eight, WindowsTool, ::testing::ValuesIn(ProgramNames()), CaseName());

TEST(WindowsPicture, RenderWritesTheLinuxPng) {
  char folder[] = "/tmp/orbits-windows-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  struct Case {
    const char* program;
    const char* passes;
    const char* size;
  };
  for (const Case& c : {Case{"orbit3d-b", "2500", "800x450"}, Case{"orbit2d-e", "6000", "640x480"}}) {
    const std::string windowsPng = std::string(folder) + "/windows.png", linuxPng = std::string(folder) + "/linux.png";
    const RunResult w = RunQuietly(UnderWine(
        "orbits.exe", {"render", c.program, "--passes", c.passes, "--size", c.size, "--output", "Z:" + windowsPng}));
    const RunResult l = RunQuietly(
        {BuildPath("orbits"), "render", c.program, "--passes", c.passes, "--size", c.size, "--output", linuxPng});
    EXPECT_EQ(w.status.code, 0) << w.err;
    ASSERT_EQ(l.status.code, 0) << l.err;
    const std::string windowsBytes = ReadFile(windowsPng);
    EXPECT_GT(windowsBytes.size(), 100u) << c.program;
    EXPECT_TRUE(windowsBytes == ReadFile(linuxPng)) << c.program << ": the PNG files differ";
    unlink(windowsPng.c_str()), unlink(linuxPng.c_str());
  }
  rmdir(folder);
}

// The names in a folder, dot files included.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Where the picture goes, by what the path names: a device written in
// place, standard output, an existing file replaced whole, a folder refused.
TEST(WindowsPicture, OutputGoesWhereThePathSays) {
  char folder[] = "/tmp/orbits-windows-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir(folder), existing = dir + "/old.png";
  std::ofstream(existing) << "not a picture";
  auto render = [](const std::string& output) {
    return RunQuietly(
        UnderWine("orbits.exe", {"render", "orbit2d-a", "--passes", "50", "--size", "64x48", "--output", output}));
  };
  const RunResult toStdout = render("-");
  EXPECT_EQ(toStdout.status.code, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out.substr(0, 4), "\x89PNG");
  const RunResult toNul = render("NUL");
  EXPECT_EQ(toNul.status.code, 0) << toNul.err;
  EXPECT_EQ(toNul.out + toNul.err, "");
  const RunResult replaced = render("Z:" + existing);
  EXPECT_EQ(replaced.status.code, 0) << replaced.err;
  EXPECT_TRUE(ReadFile(existing) == toStdout.out) << "the existing file holds the new picture";
  const RunResult toFolder = render("Z:" + dir);
  EXPECT_EQ(toFolder.status.code, 1);
  EXPECT_EQ(toFolder.err, "orbits: cannot write 'Z:" + dir + "': Is a directory\n");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"old.png"}) << "no temporary file is left";
  unlink(existing.c_str());
  rmdir(folder);
}

// Ctrl+C in the console during a render: the exit hook removes the
// temporary file, no picture is left, and the status says it was cut short.
TEST(WindowsPicture, CtrlCDuringARenderLeavesNoFile) {
  char folder[] = "/tmp/orbits-windows-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  PtyProcess p(UnderWine("orbits.exe", {"render", "orbit3d-a", "--passes", "2000000000", "--size", "320x200", "--quiet",
                                        "--output", "Z:" + std::string(folder) + "/out.png"}));
  ASSERT_TRUE(WaitUntil([&] { return !Names(folder).empty(); }, 30000)) << "no temporary file: " << p.Output();
  p.Send("\x03");
  const ExitStatus status = p.Wait(10000);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, kControlCExitLowByte) << "Wine passes on the low byte";
  // The hook deletes the file while the render still holds it open: it goes
  // when the last handle closes, which Wine's server does just after the
  // process's end is seen.
  const bool gone = WaitUntil([&] { return Names(folder).empty(); }, 10000);
  const std::vector<std::string> left = Names(folder);
  EXPECT_TRUE(gone && left.empty()) << (left.empty() ? "" : left.front());
  for (const std::string& name : left) unlink((std::string(folder) + "/" + name).c_str());
  rmdir(folder);
}

// A recording is the Linux tool's, byte for byte.
TEST(WindowsPicture, RecordWritesTheLinuxGif) {
  char folder[] = "/tmp/orbits-windows-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string windowsGif = std::string(folder) + "/windows.gif", linuxGif = std::string(folder) + "/linux.gif";
  const std::vector<std::string> args = {"record", "orbit3d-c", "--passes", "900", "--every", "4", "--size", "200x120"};
  std::vector<std::string> w = args, l = args;
  w.insert(w.end(), {"--output", "Z:" + windowsGif});
  l.insert(l.begin(), BuildPath("orbits"));
  l.insert(l.end(), {"--output", linuxGif});
  const RunResult windows = RunQuietly(UnderWine("orbits.exe", w));
  ASSERT_EQ(RunQuietly(l).status.code, 0);
  EXPECT_EQ(windows.status.code, 0) << windows.err;
  const std::string bytes = ReadFile(windowsGif);
  EXPECT_GT(bytes.size(), 100u);
  EXPECT_TRUE(bytes == ReadFile(linuxGif)) << "the GIF files differ";
  unlink(windowsGif.c_str()), unlink(linuxGif.c_str());
  rmdir(folder);
}

// A trace whose reader has gone says the pipe is broken, as on POSIX.
TEST(WindowsTool, AReaderThatGoesIsABrokenPipe) {
  const std::vector<std::string> wine = UnderWine("orbits.exe", {"trace", "orbit2d-a", "--steps", "100000000"});
  std::string command;
  for (const std::string& word : wine) command += "'" + word + "' ";
  const RunResult r = RunQuietly({"/bin/sh", "-c", command + "| head -c 100 >/dev/null"});
  EXPECT_FALSE(r.status.timedOut);
  EXPECT_EQ(r.err, "orbits: cannot write standard output: Broken pipe\n");
}

// Ctrl+C while the trace waits on a reader that has stopped, and then reads:
// the console event's thread runs the exit hooks while the program's thread is
// held between two counted writes, so every line comes once, in order, the
// last whole, and the status says Ctrl+C ended it.
TEST(WindowsTool, CtrlCOnATraceToASlowReaderSendsEveryByteOnce) {
  const std::vector<std::string> args = {"trace", "orbit3d-b", "--steps", "100000000"};
  const std::vector<std::string> reference =
      Lines(RunQuietly({BuildPath("orbits"), "trace", "orbit3d-b", "--steps", "30000"}).out);
  ASSERT_EQ(reference.size(), 30001u);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  constexpr int kPipeSize = 16384;
  ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, kPipeSize), kPipeSize);
  // Standard output the pipe, input and error the terminal, whose Ctrl+C
  // Wine's console makes the event. Nothing else (Wine's server) keeps the
  // pipe's writing end.
  const std::string out = std::to_string(fds[1]);
  std::vector<std::string> command = {"/bin/sh", "-c", "exec 1>&" + out + " " + out + ">&-; exec \"$0\" \"$@\""};
  const std::vector<std::string> wine = UnderWine("orbits.exe", args);
  command.insert(command.end(), wine.begin(), wine.end());
  PtyProcess p(command);
  close(fds[1]);
  // Read some, then stop: the pipe fills and the tool's write waits on it.
  std::string text;
  char buffer[4096];
  while (text.size() < 5000) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0) << p.Output();
    text.append(buffer, static_cast<std::size_t>(n));
  }
  int waiting = 0;
  ASSERT_TRUE(WaitUntil([&] { return ioctl(fds[0], FIONREAD, &waiting) == 0 && waiting > kPipeSize - 4096; }, 60000));
  p.Send("\x03");
  // The reader reads again, to the end: the tool's end closes the pipe.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  const ExitStatus status = p.Wait(20000);
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, kControlCExitLowByte) << "Wine passes on the low byte";
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = Lines(text);
  ASSERT_LE(lines.size(), reference.size());
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], reference[i]) << "line " << i;
}

// A name Windows cannot hold is refused at once, before the work, saying so.
TEST(WindowsPicture, AnInvalidNameIsRefusedAtOnce) {
  for (const char* name : {"Z:/tmp/a?.png", "Z:/tmp/a*b.png", "Z:/tmp/a<b.png"}) {
    const RunResult r = RunQuietly(
        UnderWine("orbits.exe", {"render", "orbit3d-a", "--passes", "2000000000", "--size", "8x8", "--output", name}));
    EXPECT_FALSE(r.status.timedOut) << name;
    EXPECT_EQ(r.status.code, 1) << name;
    EXPECT_EQ(r.err, std::string("orbits: cannot write '") + name + "': not a valid file name here\n");
  }
}

// main's first address and the next symbol's, from the executable's symbols.
bool MainRange(const std::string& exe, std::uintptr_t& start, std::uintptr_t& end) {
  const RunResult nm = RunWithInput({ORBITS_WINDOWS_NM, "-n", "--defined-only", exe}, -1, 10000);
  std::istringstream lines(nm.out);
  bool inMain = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    const std::uintptr_t at = std::stoull(address, nullptr, 16);
    if (inMain && at > start) return end = at, true;
    if (name == "main" || name == "_main") start = at, inMain = true;  // 32-bit C names carry a "_"
  }
  return false;
}

TEST(WindowsRuntime, AFaultReportsTheInstructionThenTheCallersBackToMain) {
  const RunResult first = RunQuietly(UnderWine("tests/console_probe.exe", {"fault"}));
  EXPECT_EQ(first.status.code, 207) << first.err;
  const std::string& out = first.out;
  EXPECT_TRUE(MatchesStdRegex("^Runtime error 207 at (0x[0-9A-F]{8})\n  \\1\n(  0x[0-9A-F]{8}\n)+\n$").Matches(out))
      << out;
  EXPECT_EQ(RunQuietly(UnderWine("tests/console_probe.exe", {"fault"})).out, out) << "the same report on a second run";
  // The faulting function, ProgramMain, then main: the last return address
  // lies in main, nothing of the C runtime that called it.
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = out.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(out.substr(at, next - at));
  ASSERT_GE(lines.size(), 5u) << out;
  std::uintptr_t start = 0, end = 0;
  ASSERT_TRUE(MainRange(WindowsPath("tests/console_probe.exe"), start, end));
  const std::uintptr_t last = std::stoull(lines[lines.size() - 2].substr(4), nullptr, 16);
  EXPECT_TRUE(last > start && last < end) << std::hex << start << ".." << end << "\n" << out;
}

// An integer division by zero is a crash, not a run-time error of the x87
// arithmetic, on the program's thread or another: the process ends with the
// exception's code (STATUS_INTEGER_DIVIDE_BY_ZERO, 0xC0000094, whose low byte
// Wine passes on), and there is no report.
TEST(WindowsRuntime, AnIntegerDivisionByZeroIsACrash) {
  constexpr int kIntegerDivideByZeroLowByte = 0x94;
  for (const char* mode : {"divide", "divide-on-library-thread"}) {
    const RunResult r = RunQuietly(UnderWine("tests/console_probe.exe", {mode}));
    EXPECT_TRUE(r.status.exited) << mode << ": signal " << r.status.signal;
    EXPECT_EQ(r.status.code, kIntegerDivideByZeroLowByte) << mode;
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos) << mode << ": " << r.out;
  }
}

// Wine gives a program started in a terminal a real console.
TEST(WindowsConsole, CtrlCIsAKeyAndTheTerminalComesBack) {
  PtyProcess p(UnderWine("tests/console_probe.exe", {"announce"}));
  // Wine's console draws each character between control sequences.
  const std::string controls = "\x1b\\[[0-9;?]*[A-Za-z]";
  ASSERT_TRUE(WaitUntil([&] { return RemoveStdRegex(p.Output(), controls).find("taken") != std::string::npos; }, 30000))
      << p.Output();
  // Still waiting for a key 20 passes after the console was taken.
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 30000, "console_probe.exe"));
  p.Send("\x03");
  const ExitStatus status = p.Wait(10000);
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, 0) << "Ctrl+C ended the program instead of counting as a key";
  // Wine's console host gives the terminal back on its own, a moment after
  // the program's process has ended.
  EXPECT_TRUE(WaitUntil([&] { return SameSettings(p.SlaveSettings(), p.InitialSettings()); }, 20000));
}

// A byte in a pipe is a key (Wine's Unix pipes cannot be peeked at: a
// thread of the console library reads it).
TEST(WindowsConsole, AByteInAPipeIsAKey) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "k", 1), 1);
  RunResult r = RunWithInput(UnderWine("tests/console_probe.exe"), input[0], 20000);
  close(input[0]), close(input[1]);
  EXPECT_EQ(r.status.code, 0);
  EXPECT_EQ(r.out + r.err, "");
}

class WindowsProgram : public ::testing::TestWithParam<const char*> {};

// Under a window manager, as on a Windows desktop: without one, Wine leaves
// a maximised window's client area below its own caption, partly off screen.
TEST_P(WindowsProgram, RunsInItsWindowUntilAKeyInTheConsole) {
  REQUIRE_DISPLAY();
  X11Session x;
  ASSERT_TRUE(x.connected());
  ASSERT_TRUE(x.WindowManagerRuns()) << "the Windows program tests need a window manager on the display";
  const CatalogueEntry* entry = FindProgram(GetParam());
  ASSERT_NE(entry, nullptr);

  PtyProcess p(UnderWine(std::string(GetParam()) + ".exe"));
  const Window w = x.WaitForWindow(kTitle, 0, 30000);
  ASSERT_NE(w, 0u) << "no window: " << p.Output();
  EXPECT_TRUE(x.IsMaximised(w));
  ASSERT_TRUE(p.WaitForRawMode(10000));

  const WindowImage first = x.Capture(w);
  WindowImage shot = first;
  ASSERT_TRUE(WaitUntil([&] { return (shot = x.Capture(w)).pixels != first.pixels; }, 10000)) << "nothing moves";

  x.TypeKey(w, "a");  // keys typed into the window do not count
  x.TypeKey(w, "Return");
  const std::string program = std::string(GetParam()) + ".exe";
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 30000, program)) << "a key in the window ended the program";

  x.RequestClose(w);
  EXPECT_TRUE(WaitUntil([&] { return x.WaitForWindow(kTitle, 0, 0) == 0; }, 5000)) << "the window closes";
  EXPECT_TRUE(MakesPasses(p.pid(), 20, 30000, program)) << "closing the window does not end the program";

  p.Send("q");
  const ExitStatus status = p.Wait(10000);
  EXPECT_TRUE(status.exited) << "signal " << status.signal;
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(WaitUntil([&] { return SameSettings(p.SlaveSettings(), p.InitialSettings()); }, 20000))
      << "Wine's console host gives the terminal back";

  const long pass = std::visit([&](const auto& params) { return FindInRun(params, shot, 200000); }, entry->parameters);
  EXPECT_GE(pass, 0) << "the screenshot is no state of the run";
  RecordProperty("matched_pass", static_cast<int>(pass));
}

// The Wine prefix the Windows programs run in, for its registry.
std::vector<std::string> WinePrefix() {
  const char* prefix = std::getenv("ORBITS_WINEPREFIX");
  return {"ORBITS_WINEPREFIX=" + (prefix != nullptr ? std::string(prefix) : WindowsPath("wine"))};
}

// The desktop's scale, as Windows display scaling sets it (pixels to the
// inch, 96 at 100%), for the life of the object.
class DesktopDpi {
 public:
  explicit DesktopDpi(int dpi) { Set(std::to_string(dpi)); }
  ~DesktopDpi() { Set(""); }

 private:
  static void Set(const std::string& dpi) {
    for (const char* key : {"HKCU\\Control Panel\\Desktop", "HKCC\\Software\\Fonts"}) {
      std::vector<std::string> command = {std::string(ORBITS_SOURCE_DIR) + "/scripts/wine-run.sh", "reg"};
      if (dpi.empty())
        command.insert(command.end(), {"delete", key, "/v", "LogPixels", "/f"});
      else
        command.insert(command.end(), {"add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f"});
      RunWithInput(command, -1, 30000, WinePrefix());
    }
  }
};

// Display scaling at 200%: the surface is the client area's size over 2 and
// each of its pixels a 2x2 block, the picture of the logical size.
TEST(WindowsProgramScaled, EachPixelIsABlockOnADesktopAt200Percent) {
  REQUIRE_DISPLAY();
  X11Session x;
  ASSERT_TRUE(x.connected());
  ASSERT_TRUE(x.WindowManagerRuns()) << "the Windows program tests need a window manager on the display";
  const DesktopDpi dpi(192);
  PtyProcess p(UnderWine("orbit2d-a.exe"));
  const Window w = x.WaitForWindow(kTitle, 0, 30000);
  ASSERT_NE(w, 0u) << "no window: " << p.Output();
  ASSERT_TRUE(p.WaitForRawMode(10000));
  WindowImage shot;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = x.Capture(w);
        return shot.width > 400 && shot.height > 350 && shot.At(400, 350) == PaletteColour(14);
      },
      10000))
      << "the disc is not at twice its place";
  WindowImage logical;
  const bool blocks = LogicalPicture(shot, 2, logical);
  EXPECT_TRUE(blocks) << "a block of more than one colour";
  EXPECT_GE(FindInRun(kOrbit2dA, logical, 200000), 0) << "no state of the run at the logical size";
  p.Send("q");
  EXPECT_EQ(p.Wait(10000).code, 0);
}

INSTANTIATE_TEST_SUITE_P(SpatialAndPlanar, WindowsProgram, ::testing::Values("orbit3d-a", "orbit2d-c"), CaseName());

}  // namespace
