// The orbits tool as its users call it: list, trace's exact format, render's
// picture and record's frames, where their files go and what is left when
// they fail or are interrupted, their progress line, and the usage errors.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <signal.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <gif_lib.h>

#include <variant>

#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "graph/palette.h"
#include "programs/catalogue.h"
#include "programs/program_pass.h"
#include "tests/support/child_process.h"
#include "tests/support/colour_table.h"
#include "tests/support/lines.h"
#include "tests/support/syscall_stop.h"
#include "tests/support/tool_required.h"

namespace {

RunResult Orbits(std::vector<std::string> args) {
  args.insert(args.begin(), BuildPath("orbits"));
  return RunWithInput(args, -1, 60000);
}

// Split on single spaces; an empty field would show a doubled space.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t next; (next = line.find(' ', at)) != std::string::npos; at = next + 1)
    fields.push_back(line.substr(at, next - at));
  fields.push_back(line.substr(at));
  return fields;
}

TEST(OrbitsList, NamesTheEightProgramsAndTheirModel) {
  const RunResult r = Orbits({"list"});
  EXPECT_EQ(r.status.code, 0);
  EXPECT_EQ(r.out,
            "orbit3d-a spatial\norbit3d-b spatial\norbit3d-c spatial\norbit2d-a planar\norbit2d-b planar\n"
            "orbit2d-c planar\norbit2d-d planar\norbit2d-e planar\n");
}

TEST(OrbitsTrace, WritesEveryStateInHexFloatExactly) {
  const RunResult r = Orbits({"trace", "orbit2d-a", "--steps", "100"});
  ASSERT_EQ(r.status.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[0],
            "0x1.9fp+8 -0x1.ccccccccccccdp+0 -0x1.ep+5 -0x1.ccccccccccccdp+0 0x1.9p+8 -0x1.ccccccccccccdp+0 "
            "-0x1.ep+5 0x1.3333333333333p+0");
  const std::vector<std::string> last = Fields(lines[100]);
  ASSERT_EQ(last.size(), 8u);
  EXPECT_EQ(last[0], "0x1.b803590e71eafp+7");
  EXPECT_EQ(last[1], "-0x1.8f321de0fae4dp+1");
  EXPECT_EQ(last[2], "-0x1.61fa137a715a8p+6");
  const RunResult spatial = Orbits({"trace", "orbit3d-a", "--steps=1"});
  const std::vector<std::string> s = Lines(spatial.out);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0],
            "0x0p+0 0x0p+0 0x0p+0 0x1.9eb851eb851ecp+0 0x1.9p+6 0x0p+0 0x1.9p+6 0x0p+0 0x0p+0 "
            "-0x1.9eb851eb851ecp+0 0x0p+0 0x0p+0");
  const std::vector<std::string> step = Fields(s[1]);
  ASSERT_EQ(step.size(), 12u);
  EXPECT_EQ(step[0], "-0x1.5b8bde3e2146ap-11");
  EXPECT_EQ(step[1], "-0x1.5b891ccdb0426p-9");
  EXPECT_EQ(step[4], "0x1.8ffcd6bd82a27p+6");
  EXPECT_EQ(Lines(Orbits({"trace", "orbit2d-e", "--steps", "0"}).out).size(), 1u);
}

// As CSV: a header naming the columns, then per line the step, the time
// (steps x 0.9 planar, x 0.5 spatial) and every component in decimal that
// reads back to the very value the exact trace gives, bit for bit.
TEST(OrbitsTrace, AsCsvEveryValueReadsBackToTheSameBits) {
  const struct {
    const char* program;
    const char* header;
    const char* time;  // at step 30
  } cases[] = {
      {"orbit2d-a", "pass,time,x1,vx1,y1,vy1,x2,vx2,y2,vy2", "27"},
      {"orbit3d-b", "pass,time,x1,vx1,y1,vy1,z1,vz1,x2,vx2,y2,vy2,z2,vz2", "15"},
  };
  for (const auto& c : cases) {
    const RunResult hex = Orbits({"trace", c.program, "--steps", "3000", "--every", "30"});
    const RunResult csv = Orbits({"trace", c.program, "--steps", "3000", "--every", "30", "--format", "csv"});
    ASSERT_EQ(csv.status.code, 0) << csv.err;
    const std::vector<std::string> exact = Lines(hex.out), decimal = Lines(csv.out);
    ASSERT_EQ(decimal.size(), exact.size() + 1) << c.program;
    EXPECT_EQ(decimal[0], c.header);
    for (std::size_t line = 0; line < exact.size(); ++line) {
      std::vector<std::string> columns;
      std::istringstream in(decimal[line + 1]);
      for (std::string column; std::getline(in, column, ',');) columns.push_back(column);
      const std::vector<std::string> components = Fields(exact[line]);
      ASSERT_EQ(columns.size(), components.size() + 2) << decimal[line + 1];
      EXPECT_EQ(columns[0], std::to_string(line * 30));
      if (line == 1) EXPECT_EQ(columns[1], c.time) << c.program;
      for (std::size_t i = 0; i < components.size(); ++i) {
        const double a = std::strtod(columns[i + 2].c_str(), nullptr), b = std::strtod(components[i].c_str(), nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b))
            << c.program << " line " << line << ": " << columns[i + 2] << " is not " << components[i];
      }
    }
  }
}

// Standard output is /dev/full: every write fails with ENOSPC. The command
// reports it with status 1, and stops at the first failed write: a trace of
// 10^9 steps would take hours to compute.
TEST(OrbitsOutput, AStandardOutputThatFailsIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* command : {"trace orbit2d-a --steps 10", "trace orbit2d-a --steps 1000000000", "list", "--help"}) {
    const RunResult r = RunWithInput({"/bin/sh", "-c", ShellPath("orbits") + " " + command + " >/dev/full"}, -1, 30000);
    EXPECT_FALSE(r.status.timedOut) << command;
    EXPECT_EQ(r.status.code, 1) << command;
    EXPECT_EQ(r.err.find("orbits: cannot write standard output"), 0u) << command << ": " << r.err;
  }
}

// Standard output closed when the tool starts (>&-): its data has nowhere
// to go, which is a failure, as the shell's own tools report it.
TEST(OrbitsOutput, AClosedStandardOutputIsAFailure) {
  for (const char* command : {"list", "trace orbit2d-a --steps 5", "render orbit2d-a --passes 1 --size 8x8 --output -",
                              "record orbit2d-a --passes 2 --every 1 --size 8x8 --output /dev/stdout"}) {
    const RunResult r = RunWithInput({"/bin/sh", "-c", ShellPath("orbits") + " " + command + " >&-"}, -1, 30000);
    EXPECT_EQ(r.status.code, 1) << command;
    EXPECT_NE(r.err.find(": Bad file descriptor\n"), std::string::npos) << command << ": " << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

// What the user typed is echoed in the error line with everything that is
// not printable text in the locale written out: a lone byte 0x9B is an
// 8-bit terminal's control sequence introducer, U+009B the same in UTF-8.
TEST(OrbitsUsage, WhatIsEchoedSendsNoControlsToTheTerminal) {
  const struct {
    const char* locale;
    const char* name;
    const char* echoed;
  } cases[] = {
      {"C",
       "orbit\x9b"
       "41;37mX",
       "orbit\\x9B41;37mX"},
      {"C.UTF-8",
       "orbit\x9b"
       "41;37mX",
       "orbit\\x9B41;37mX"},
      {"C.UTF-8",
       "orbit\xc2\x9b"
       "41m",
       "orbit\\xC2\\x9B41m"},
      {"C.UTF-8", "orbit\x1b[31m\x7f", "orbit\\x1B[31m\\x7F"},
      {"C.UTF-8", "orbit\xc3\xa9", "orbit\xc3\xa9"},  // é: text in UTF-8
      {"C", "orbit\xc3\xa9", "orbit\\xC3\\xA9"},      // but not in ASCII
  };
  for (const auto& c : cases) {
    const RunResult r =
        RunWithInput({BuildPath("orbits"), "render", c.name}, -1, 30000, {std::string("LC_ALL=") + c.locale});
    EXPECT_EQ(r.status.code, 2);
    EXPECT_EQ(r.err, std::string("orbits: unknown program '") + c.echoed +
                         "' (one of orbit3d-a, orbit3d-b, orbit3d-c, "
                         "orbit2d-a, orbit2d-b, orbit2d-c, orbit2d-d, orbit2d-e)\n")
        << c.locale;
  }
}

TEST(OrbitsUsage, BadInputGetsOneLineAndStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"trace", "orbit9d-z", "--steps", "3"}, "unknown program 'orbit9d-z' (one of orbit3d-a, "},
      {{"trace", "orbit2d-a"}, "trace needs --steps N"},
      {{"trace", "orbit2d-a", "--steps"}, "--steps needs a value"},
      {{"trace", "orbit2d-a", "--steps", "-1"}, "--steps needs a whole number"},
      {{"trace", "orbit2d-a", "--steps", "12x"}, "--steps needs a whole number"},
      {{"trace", "orbit2d-a", "--steps", "99999999999999999999999"}, "--steps needs a whole number"},
      {{"trace", "orbit2d-a", "--steps", "3", "--fast"}, "unknown option '--fast'"},
      {{"trace", "orbit2d-a", "--steps", "3", "--format", "json"}, "--format is hex, csv or hash, not 'json'"},
      {{"render", "orbit2d-a", "--passes", "3", "--format", "csv", "--output", "x.png"}, "unknown option '--format'"},
      {{"trace"}, "trace needs a program name"},
      {{"trace", "--steps", "3"}, "trace needs a program name"},
      {{"render", "--passes", "3", "--output", "x.png"}, "render needs a program name"},
      {{"render", "orbit2d-a", "--passes", "3"}, "render needs --output FILE.png"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "0x10", "--output", "x.png"}, "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "640", "--output", "x.png"}, "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "10x+10", "--output", "x.png"}, "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "10x 10", "--output", "x.png"}, "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "4294967306x10", "--output", "x.png"},
       "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "10x-4294967295", "--output", "x.png"},
       "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "32768x10", "--output", "x.png"},
       "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "10x10x10", "--output", "x.png"},
       "--size needs WIDTHxHEIGHT"},
      {{"render", "orbit2d-a", "--passes", "3", "--size", "x10", "--output", "x.png"}, "--size needs WIDTHxHEIGHT"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      // What the user typed comes back with its control bytes written out.
      {{"trace", "orbit\nx\x1b[31m", "--steps", "3"}, "unknown program 'orbit\\x0Ax\\x1B[31m' (one of"},
      {{"--version", "x"}, "--version takes no arguments, not 'x'"},
      {{"--help", "x"}, "--help takes no arguments, not 'x'"},
      {{"trace", "orbit2d-a", "--steps", "1", "--steps", "2"}, "--steps given twice"},
      {{"render", "orbit2d-a", "--passes", "1", "--quiet=1", "--output", "x.png"}, "--quiet takes no value, not '1'"},
      {{"render", "orbit2d-a", "--passes", "1", "--quiet", "--quiet", "--output", "x.png"}, "--quiet given twice"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{}, "usage: orbits list"},
  };
  for (const auto& c : cases) {
    const RunResult r = Orbits(c.args);
    EXPECT_EQ(r.status.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    if (!c.args.empty()) EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
  const RunResult help = Orbits({"--help"});
  EXPECT_EQ(help.status.code, 0);
  EXPECT_NE(help.out.find("orbits trace PROGRAM --steps N"), std::string::npos);
  const RunResult version = Orbits({"--version"});
  EXPECT_EQ(version.status.code, 0);
  // The version, then which build it is: processor, system, arithmetic.
  EXPECT_EQ(version.out.rfind(std::string("orbits ") + ORBITS_VERSION + " (", 0), 0u) << version.out;
  EXPECT_NE(version.out.find(" arithmetic)\n"), std::string::npos) << version.out;
}

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(ORBITS_SOURCE_DIR) + "/" + relative);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The manual page's SYNOPSIS as plain lines: .B and .I words joined by
// spaces, the alternating macros' words joined as they are, a line per .br.
std::vector<std::string> ManualSynopsis(const std::string& page) {
  std::vector<std::string> lines(1);
  std::istringstream in(page.substr(page.find(".SH SYNOPSIS\n") + 13));
  for (std::string line; std::getline(in, line) && !line.starts_with(".SH");) {
    if (line == ".br") {
      lines.emplace_back();
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string macro = line.substr(0, space);
    std::vector<std::string> words = Fields(line.substr(space + 1));
    std::string text;
    for (const std::string& w : words) text += (macro == ".B" || macro == ".I") && !text.empty() ? " " + w : w;
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    lines.back() += (lines.back().empty() ? "" : " ") + text;
  }
  return lines;
}

// The usage text is the code's; the tool's page (docs/tool.md) shows it
// whole and the manual's synopsis has the same lines.
TEST(OrbitsUsage, TheDocsAndTheManualSayWhatHelpSays) {
  const std::string help = Orbits({"--help"}).out;
  ASSERT_FALSE(help.empty());
  EXPECT_NE(SourceFile("docs/tool.md").find("```\n" + help + "```\n"), std::string::npos)
      << "docs/tool.md's block differs from orbits --help:\n"
      << help;
  std::vector<std::string> usage;
  for (const std::string& line : Lines(help.substr(0, help.find("\n\n"))))
    usage.push_back(line.substr(line.find("orbits ")));
  EXPECT_EQ(ManualSynopsis(SourceFile("docs/orbits.1.in")), usage);
}

// Reads a PNG back: size, palette and indices.
struct Png {
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;
};

bool ReadPng(const std::string& path, Png& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i) out.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    png_read_row(png, &out.indices[static_cast<std::size_t>(y) * out.width], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// True when process pid has a file of `folder` open.
bool HoldsFileIn(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    char target[4096];
    const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(folder + "/", 0) == 0) found = true;
  }
  closedir(d);
  return found;
}

class OrbitsRender : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/orbits-render-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override { (void)!system(("rm -rf " + folder).c_str()); }
  // The folder's entries, hidden ones too, one per line, sorted.
  std::string Listing() const { return RunWithInput({"/bin/ls", "-A", folder}, -1, 5000).out; }
  static bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
  }
  std::string folder;
};

TEST_F(OrbitsRender, WritesThePictureWithThePalettesExactColours) {
  const std::string path = folder + "/first.png";
  const RunResult r = Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "700x300", "--output", path});
  ASSERT_EQ(r.status.code, 0) << r.err;
  Png png;
  ASSERT_TRUE(ReadPng(path, png));
  EXPECT_EQ(png.width, 700);
  EXPECT_EQ(png.height, 300);
  ASSERT_GE(png.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const ColourRow& c = kProgramColours[static_cast<std::size_t>(i)];
    EXPECT_EQ(png.palette[i], (Rgb{c.red, c.green, c.blue})) << i << " " << c.name;
  }
  // After one pass: the yellow disc and the two trail pixels of the first pass.
  EXPECT_EQ(png.indices[220 * 700 + 616], 1);
  EXPECT_EQ(png.indices[220 * 700 + 601], 4);
  EXPECT_EQ(png.indices[175 * 700 + 200], 14);
  EXPECT_EQ(png.indices[220 * 700 + 615], 0);
  const RunResult big = Orbits({"render", "orbit3d-a", "--passes", "10", "--output", folder + "/default.png"});
  ASSERT_EQ(big.status.code, 0);
  ASSERT_TRUE(ReadPng(folder + "/default.png", png));
  EXPECT_EQ(png.width, 1920);
  EXPECT_EQ(png.height, 1080);
}

TEST_F(OrbitsRender, AnOutputThatCannotBeWrittenLeavesNoFile) {
  const RunResult missing = Orbits({"render", "orbit2d-a", "--passes", "5", "--output", folder + "/no/such/x.png"});
  EXPECT_EQ(missing.status.code, 1);
  EXPECT_NE(missing.err.find("cannot write"), std::string::npos) << missing.err;
  // An output that is a folder: the picture is made, the rename fails, and
  // neither a file nor the temporary one is left.
  const std::string existing = folder + "/keep.png";
  ASSERT_EQ(mkdir(existing.c_str(), 0700), 0);
  const RunResult folderOut = Orbits({"render", "orbit2d-b", "--passes", "9", "--size", "64x64", "--output", existing});
  EXPECT_EQ(folderOut.status.code, 1);
  EXPECT_NE(folderOut.err.find("cannot write"), std::string::npos) << folderOut.err;
  rmdir(existing.c_str());
  ASSERT_EQ(Orbits({"render", "orbit2d-b", "--passes", "2", "--size", "64x64", "--output", existing}).status.code, 0);
  // No temporary file is left behind.
  EXPECT_EQ(Listing(), "keep.png\n");
}

// A regular file is replaced whole: same permission bits, and as root the
// same owner and group (another user's file in a folder root may write);
// through a symbolic link, the link's target is replaced and the link stays
// a link.
TEST_F(OrbitsRender, AnExistingFileIsReplacedKeepingItsModeAndLinks) {
  const std::string file = folder + "/picture.png", link = folder + "/link.png";
  ASSERT_EQ(WriteFile(file, "old"), true);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(file.c_str(), 65534, 65533), 0);
  ASSERT_EQ(symlink("picture.png", link.c_str()), 0);
  ASSERT_EQ(Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "64x48", "--output", link}).status.code, 0);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(uid_t{65534}, gid_t{65533})) << "owner and group kept";
  Png png;
  ASSERT_TRUE(ReadPng(file, png));
  EXPECT_EQ(png.width, 64);
  EXPECT_EQ(Listing(), "link.png\npicture.png\n");
}

// A new file gets the permission bits a plain write would: 0666 less the umask.
TEST_F(OrbitsRender, ANewFileHasTheModeTheUmaskLeaves) {
  for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
    const std::string file = folder + "/new" + std::to_string(mask) + ".png";
    const mode_t before = umask(mask);  // the tool inherits it
    const RunResult r = Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "8x8", "--output", file});
    umask(before);
    ASSERT_EQ(r.status.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << std::oct << mask;
  }
}

// A FIFO or a device is written in place, never replaced; "-" is standard output.
TEST_F(OrbitsRender, AFifoADeviceAndStandardOutputAreWrittenInPlace) {
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), {});
  });
  const RunResult toFifo = Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "32x32", "--output", fifo});
  reader.join();
  EXPECT_EQ(toFifo.status.code, 0) << toFifo.err;
  EXPECT_EQ(received.substr(1, 3), "PNG");
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A character device of our own, the same as /dev/null (needs root).
  const std::string device = folder + "/null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "32x32", "--output", device}).status.code, 0);
    ASSERT_EQ(stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a file";
  }

  const RunResult toStdout = Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "32x32", "--output", "-"});
  EXPECT_EQ(toStdout.status.code, 0);
  EXPECT_EQ(toStdout.out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(Listing(), "fifo\n" + std::string(access(device.c_str(), F_OK) == 0 ? "null\n" : ""));
}

// The descriptor folders reach the descriptor already open, as it is: a pipe
// stays a pipe, a file opened for appending is appended to. A socket is
// connected to and written.
TEST_F(OrbitsRender, OpenDescriptorsAndSocketsAreWrittenAsTheyAre) {
  const std::string tool = ShellPath("orbits") + " render orbit2d-a --passes 1 --size 8x8 --output ";
  for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    const RunResult piped = RunWithInput({"/bin/sh", "-c", tool + path + " | wc -c"}, -1, 30000);
    EXPECT_EQ(piped.status.code, 0) << path << ": " << piped.err;
    EXPECT_EQ(piped.out, "849\n") << path << ": " << piped.err;
  }
  const RunResult toError = RunWithInput({"/bin/sh", "-c", tool + "/dev/stderr 2>&1 >/dev/null | wc -c"}, -1, 30000);
  EXPECT_EQ(toError.out, "849\n") << toError.err;
  const std::string log = folder + "/log";
  ASSERT_TRUE(WriteFile(log, "kept\n"));
  const RunResult appended = RunWithInput({"/bin/sh", "-c", tool + "/dev/stdout >> " + log}, -1, 30000);
  EXPECT_EQ(appended.status.code, 0) << appended.err;
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.size(), 5u + 849u);
  EXPECT_EQ(text.substr(0, 9), "kept\n\x89PNG");

  const std::string path = folder + "/socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::string received;
  std::thread reader([&] {
    const int c = accept(listener, nullptr, nullptr);
    char buffer[4096];
    for (ssize_t n; (n = read(c, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    close(c);
  });
  const RunResult toSocket = Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "8x8", "--output", path});
  reader.join();
  close(listener);
  EXPECT_EQ(toSocket.status.code, 0) << toSocket.err;
  EXPECT_EQ(received.size(), 849u);
}

// What a plain write would refuse is refused: a read-only file (for anyone
// but root), the running program itself, and a terminal as standard output.
TEST_F(OrbitsRender, WhatAPlainWriteWouldRefuseIsRefused) {
  const std::string file = folder + "/read-only.png";
  ASSERT_TRUE(WriteFile(file, "old"));
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  // As an ordinary user (the test may run as root, who may write anything).
  const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const RunResult readOnly = RunWithInput(
      {"/bin/sh", "-c", asUser + ShellPath("orbits") + " render orbit2d-a --passes 1 --size 8x8 --output " + file}, -1,
      30000);
  EXPECT_EQ(readOnly.status.code, 1);
  EXPECT_EQ(readOnly.err, "orbits: cannot write '" + file + "': Permission denied\n");
  std::ifstream in(file);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old");

  // (Under an emulator the running program is the emulator.)
  if (std::string(ORBITS_EMULATOR).empty()) {
    const std::string copy = folder + "/orbits-copy";
    ASSERT_EQ(RunWithInput({"/bin/cp", BuildPath("orbits"), copy}, -1, 10000).status.code, 0);
    const RunResult itself =
        RunWithInput({copy, "render", "orbit2d-a", "--passes", "1", "--size", "8x8", "--output", copy}, -1, 30000);
    EXPECT_EQ(itself.status.code, 1);
    EXPECT_EQ(itself.err, "orbits: cannot write '" + copy + "': Text file busy\n");
  }

  // A terminal takes no picture, whatever name it goes by.
  for (const char* name : {"-", "/dev/stdout", "/dev/tty"}) {
    PtyProcess terminal(
        {BuildPath("orbits"), "render", "orbit2d-a", "--passes", "1", "--size", "8x8", "--output", name});
    EXPECT_EQ(terminal.Wait(30000).code, 1) << name;
    EXPECT_NE(terminal.Output().find("terminal"), std::string::npos) << terminal.Output();
    EXPECT_EQ(terminal.Output().find("PNG"), std::string::npos) << name << ": no picture on the terminal";
  }
  // A descriptor open for reading only is said to be so, at once.
  const RunResult readOnlyFd = RunWithInput(
      {"/bin/sh", "-c", ShellPath("orbits") + " render orbit2d-a --passes 1 --size 8x8 --output /dev/fd/3 3</dev/null"},
      -1, 30000);
  EXPECT_EQ(readOnlyFd.status.code, 1);
  EXPECT_EQ(readOnlyFd.err, "orbits: cannot write '/dev/fd/3': it is open for reading only\n");
}

// Whether and how the output can be put in place is decided before the
// work, as a plain write would find it: a file that cannot be replaced but
// may be written (its folder not the user's to change, or sticky and the file
// someone else's) is written over in place; an append-only one is refused at
// once; without /proc the temporary file has a name from the start.
TEST_F(OrbitsRender, TheOutputIsDecidedBeforeTheWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the other user's files";
  const std::string asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const std::string reference = folder + "/reference.png";
  ASSERT_EQ(Orbits({"render", "orbit2d-a", "--passes", "20", "--size", "32x24", "--output", reference}).status.code, 0);
  for (const mode_t folderMode : {mode_t{01777}, mode_t{0755}}) {
    const std::string dir = folder + (folderMode == 01777 ? "/sticky" : "/closed");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), folderMode), 0);
    const std::string file = dir + "/theirs.png";
    ASSERT_TRUE(WriteFile(file, std::string(5000, 'x')));  // longer than the picture: cut at the end
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::string command = asUser;
    command += ShellPath("orbits") + " render orbit2d-a --passes 20 --size 32x24 --output ";
    command += file;
    const RunResult r = RunWithInput({"/bin/sh", "-c", command}, -1, 30000);
    EXPECT_EQ(r.status.code, 0) << std::oct << folderMode << ": " << r.err;
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_uid, 0u);
    std::ifstream a(file), b(reference);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) ==
                std::string(std::istreambuf_iterator<char>(b), {}))
        << std::oct << folderMode << ": the picture, and nothing of the old file after it";
  }
  const std::string appendOnly = folder + "/append-only.png";
  ASSERT_TRUE(WriteFile(appendOnly, "old"));
  if (RunWithInput({"/usr/bin/chattr", "+a", appendOnly}, -1, 10000).status.code == 0) {
    const RunResult r =
        Orbits({"render", "orbit3d-a", "--passes", "100000000", "--size", "8x8", "--output", appendOnly});
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(r.err, "orbits: cannot write '" + appendOnly + "': Operation not permitted\n")
        << "at once, not after the work";
    RunWithInput({"/usr/bin/chattr", "-a", appendOnly}, -1, 10000);
  }
  const std::string withoutProc = folder + "/without-proc.png";
  const RunResult noProc = RunWithInput({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                         "umount -l /proc || exit 77; " + ShellPath("orbits") +
                                             " render orbit2d-a --passes 20 --size 32x24 --output " + withoutProc},
                                        -1, 30000);
  // (The sanitizers' runtime needs /proc itself.)
  if (noProc.status.code != 77 && noProc.err.find("unshare:") == std::string::npos &&
      std::string(ORBITS_SANITIZE).empty()) {
    EXPECT_EQ(noProc.status.code, 0) << noProc.out << noProc.err;
    std::ifstream a(withoutProc), b(reference);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) ==
                std::string(std::istreambuf_iterator<char>(b), {}));
  }
  EXPECT_EQ(Listing(), "append-only.png\nclosed\nreference.png\nsticky\nwithout-proc.png\n")
      << "no temporary file left";
}

// A file that can only be written over (its folder not the user's to change)
// is whole or not at all: the new one is made elsewhere first ($TMPDIR), and
// a run that fails (no room on the disk for the new file) or is ended by a
// signal leaves the old file as it was, and the disk with the room it had.
TEST_F(OrbitsRender, AFileWrittenOverIsWholeOrNotAtAll) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the other user's folder and a small file system";
  const std::string asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const std::string staging = folder + "/staging";
  ASSERT_EQ(mkdir(staging.c_str(), 0700), 0);
  ASSERT_EQ(chmod(staging.c_str(), 01777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);

  // Ended by a signal once it works (it holds its staged file): as it was.
  const std::string closed = folder + "/closed", old = closed + "/old.gif";
  ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
  const std::string oldBytes(100000, 'o');
  ASSERT_TRUE(WriteFile(old, oldBytes));
  ASSERT_EQ(chown(old.c_str(), 65534, 65534), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1), dup2(null, 2);
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& word : ProgramWords("orbits")) argv.push_back(word);
    argv.insert(argv.end(), {"record", "orbit3d-a", "--passes", "600000000", "--every", "1000", "--size", "80x60",
                             "--output", old});
    ExecProgram(argv, {"TMPDIR=" + staging});
  }
  const auto contents = [&] {
    std::ifstream in(old, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // (Or, were it written where it is, once its first bytes are.)
  const bool working = WaitUntil([&] { return HoldsFileIn(pid, staging) || contents() != oldBytes; }, 20000);
  kill(pid, SIGTERM);
  const ExitStatus ended = WaitWithLimit(pid, 20000);
  ASSERT_TRUE(working) << "no staged file";
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_TRUE(contents() == oldBytes) << "the old file as it was";
  EXPECT_EQ(RunWithInput({"/bin/ls", "-A", staging}, -1, 5000).out, "");

  // No room for the new file on a 1 MiB file system holding a 600,000-byte
  // one (the recording takes about 1.3 MB): refused before a byte changes.
  const std::string small = folder + "/small",
                    script = "mount -t tmpfs -o size=1m tmpfs " + small + " || exit 77; cd " + small +
                             " && mkdir closed && head -c 600000 /dev/urandom >closed/old.gif && cp closed/old.gif " +
                             folder +
                             "/copy.gif && chown 65534 closed/old.gif && free=$(stat -f -c %a .) && TMPDIR=" + staging +
                             " " + asUser + ShellPath("orbits") +
                             " record orbit2d-a --passes 300000 --every 7 --size 800x600 --output " + small +
                             "/closed/old.gif; echo \"status $?\"; cmp -s closed/old.gif " + folder +
                             "/copy.gif && echo same; [ \"$(stat -f -c %a .)\" = \"$free\" ] && echo room";
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  const RunResult full = RunWithInput({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script}, -1, 120000);
  if (full.status.code == 77) GTEST_SKIP() << "no tmpfs to mount: " << full.err;
  EXPECT_EQ(full.out, "status 1\nsame\nroom\n") << full.err;
  EXPECT_EQ(full.err, "orbits: cannot write '" + small + "/closed/old.gif': No space left on device\n");
}

// Allocations that fail anywhere in render and record (the surface, the
// encoders' own) give the memory line and status 1, and nothing touches a
// stream after it is closed (freed memory filled with a pattern shows it).
TEST_F(OrbitsRender, FailedAllocationsGiveTheMemoryLine) {
  std::vector<std::string> env = {"MALLOC_PERTURB_=165"};
#ifdef ORBITS_FAIL_ALLOCATIONS
  env.push_back("LD_PRELOAD=" ORBITS_FAIL_ALLOCATIONS);
  env.push_back("ORBITS_FAIL_ALLOCATIONS_OVER=" + std::to_string(512u << 20));
#else
  // AddressSanitizer's own operator new reports a failed allocation instead
  // of throwing, and its allocator must come before any preloaded one; the
  // writer's side is tested under it on its own (gif_writer_test).
  GTEST_SKIP() << "no way to make allocations fail in this build";
#endif
  const struct {
    std::vector<std::string> args;
    const char* size;
  } cases[] = {
      {{"record", "orbit2d-a", "--passes", "1", "--every", "1", "--size", "32767x32767"}, "32767x32767"},
      {{"render", "orbit2d-a", "--passes", "1", "--size", "32767x32767"}, "32767x32767"},
  };
  for (const auto& c : cases)
    for (int run = 0; run < 3; ++run) {
      std::vector<std::string> argv = {BuildPath("orbits")};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      argv.insert(argv.end(), {"--output", folder + "/x"});
      const RunResult r = RunWithInput(argv, -1, 60000, env);
      EXPECT_EQ(r.status.code, 1) << c.args[0] << " signal " << r.status.signal << ": " << r.err;
      EXPECT_EQ(r.err, "orbits: not enough memory for a " + std::string(c.size) + " picture\n") << c.args[0];
      EXPECT_EQ(Listing(), "");
    }
}

// Every failed write says why.
TEST_F(OrbitsRender, AFailedWriteSaysWhy) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* command : {"render", "record"}) {
    std::vector<std::string> args = {command, "orbit2d-a", "--passes", "3", "--size", "64x64", "--output", "/dev/full"};
    if (std::string(command) == "record") args.insert(args.end(), {"--every", "1"});
    const RunResult r = Orbits(args);
    EXPECT_EQ(r.status.code, 1) << command;
    EXPECT_EQ(r.err, "orbits: cannot write '/dev/full': No space left on device\n") << command;
  }
}

// A long but valid name works: the temporary file has a short name of its own.
TEST_F(OrbitsRender, ALongValidNameWorks) {
  const std::string name = std::string(250, 'n') + ".png";
  EXPECT_EQ(
      Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "8x8", "--output", folder + "/" + name}).status.code,
      0);
  EXPECT_EQ(Listing(), name + "\n");
}

// Ended by a signal while it writes, the tool leaves no temporary file: an
// interrupt runs its exit hook; a SIGKILL, which nothing can catch, finds a
// temporary file that has no name until it is finished. Either way the
// process ends by the signal.
TEST_F(OrbitsRender, ASignalWhileItWritesLeavesNoTemporaryFile) {
  for (const int sig : {SIGINT, SIGKILL}) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1), dup2(null, 2);
      ExecProgram({BuildPath("orbits"), "render", "orbit2d-a", "--passes", "0", "--size", "20000x20000", "--output",
                   folder + "/big.png"});
    }
    // Writing once the tool holds a file in the folder (unnamed, where the
    // system makes it so, and then no name shows in the listing).
    const bool writing =
        WaitUntil([&] { return HoldsFileIn(pid, folder) || Listing().find(".orbits-") != std::string::npos; }, 20000);
    kill(pid, sig);
    const ExitStatus s = WaitWithLimit(pid, 20000);
    ASSERT_TRUE(writing) << "the temporary file never appeared";
    EXPECT_EQ(s.signal, sig);
    EXPECT_EQ(Listing(), "") << strsignal(sig);
  }
}

// The exit hook removes only a temporary file the tool made: a signal that
// comes just as a name turns out to be taken (strace makes the link fail
// with EEXIST and sends SIGTERM as it returns) leaves that name alone.
TEST_F(OrbitsRender, ASignalAfterANameWasTakenLeavesThatFileAlone) {
  REQUIRE_TOOL("/usr/bin/strace");
  if (!std::string(ORBITS_EMULATOR).empty()) GTEST_SKIP() << "strace would follow the emulator";
  const std::string log = folder + "/strace.log";
  const RunResult r =
      RunWithInput({"/usr/bin/strace", "-f", "-qq", "-o", log, "-e", "trace=linkat,unlink,unlinkat", "-e",
                    "inject=linkat:error=EEXIST:signal=SIGTERM:when=1", BuildPath("orbits"), "render", "orbit2d-a",
                    "--passes", "1", "--size", "8x8", "--output", folder + "/x.png"},
                   -1, 30000);
  std::ifstream in(log);
  const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t taken = calls.find("= -1 EEXIST");
  if (taken == std::string::npos) GTEST_SKIP() << "no temporary file was linked (no /proc?): " << calls;
  const std::size_t name = calls.rfind(folder + "/.orbits-", taken);
  ASSERT_NE(name, std::string::npos) << calls;
  const std::string path = calls.substr(name, calls.find('"', name) - name);
  EXPECT_EQ(calls.find("unlink(\"" + path + "\")"), std::string::npos) << calls;
  EXPECT_EQ(r.status.signal, SIGTERM) << calls;
}

// A picture too large for the memory the process may have: one line, status 1.
TEST_F(OrbitsRender, APictureThatCannotBeAllocatedIsAFailure) {
  if (!std::string(ORBITS_SANITIZE).empty()) GTEST_SKIP() << "sanitizers need the address space a limit takes";
  if (!std::string(ORBITS_EMULATOR).empty()) GTEST_SKIP() << "the emulator needs the address space a limit takes";
  const std::string command = "ulimit -v 400000; " + ShellPath("orbits") +
                              " render orbit2d-a --passes 1 --size 32767x32767 --output " + folder + "/huge.png";
  const RunResult r = RunWithInput({"/bin/sh", "-c", command}, -1, 30000);
  EXPECT_EQ(r.status.code, 1) << r.err;
  EXPECT_EQ(r.err, "orbits: not enough memory for a 32767x32767 picture\n");
  EXPECT_EQ(Listing(), "");
}

}  // namespace

namespace {

// An animated GIF read back with giflib, each frame composed over the ones
// before it as a viewer shows it (its transparent pixels leave what was there).
struct Animation {
  int width = 0, height = 0;
  std::vector<Rgb> colours;
  int loopCount = -1;  // the NETSCAPE2.0 block's count (0: for ever); -1 when it has none
  std::vector<int> delays;
  std::vector<int> disposals;
  std::vector<std::vector<std::uint8_t>> pictures;
};

bool ReadGif(const std::string& path, Animation& a) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return false;
  }
  a.width = gif->SWidth, a.height = gif->SHeight;
  if (gif->SColorMap != nullptr)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType c = gif->SColorMap->Colors[i];
      a.colours.push_back({c.Red, c.Green, c.Blue});
    }
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(a.width) * a.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // The application block's name, then a sub-block: 1, the count (LSB first).
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& name = image.ExtensionBlocks[e];
      const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
      if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(name.Bytes), 11) == "NETSCAPE2.0" && data.ByteCount == 3 &&
          data.Bytes[0] == 1)
        a.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
    }
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    a.delays.push_back(control.DelayTime);
    a.disposals.push_back(control.DisposalMode);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x)
        if (const int v = image.RasterBits[y * d.Width + x]; v != control.TransparentColor)
          canvas[static_cast<std::size_t>(d.Top + y) * a.width + d.Left + x] = static_cast<std::uint8_t>(v);
    a.pictures.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return true;
}

// The program's picture after each of the pass counts, drawn here by the
// same start and passes on the headless surface.
std::vector<std::vector<std::uint8_t>> Pictures(const CatalogueEntry& e, int width, int height,
                                                const std::vector<std::uint64_t>& counts) {
  std::vector<std::vector<std::uint8_t>> pictures;
  SetHeadlessSize(width, height);
  std::visit(
      [&](const auto& p) {
        StartProgram(p);
        std::uint64_t done = 0;
        for (std::uint64_t count : counts) {
          for (; done < count; ++done) RunPass(p);
          pictures.push_back(CopySurface().pixels);
        }
      },
      e.parameters);
  return pictures;
}

TEST_F(OrbitsRender, RecordsEveryKthPassAsFramesAtTheProgramsSpeed) {
  const struct {
    const char* program;
    int width, height;
    std::uint64_t passes, every;
    std::vector<std::uint64_t> frames;  // the passes after which each frame is
    std::vector<int> delays;            // hundredths of a second, none below 2
  } cases[] = {
      // 3 ms passes: 30, 60, ... 270, 285 ms.
      {"orbit2d-a", 300, 200, 95, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 95}, {3, 3, 3, 3, 3, 3, 3, 3, 3, 2}},
      // 1 ms passes: 25 ms (rounded to 3 hundredths), 50 and 60: the 1 left
      // at the end is merged with the 2 before it.
      {"orbit3d-b", 640, 360, 60, 25, {25, 60}, {3, 3}},
      // Every pass of 1 ms: a frame each time 2 hundredths have passed
      // (15 ms rounds to 2), 10 in all.
      {"orbit3d-a", 320, 180, 100, 1, {15, 35, 55, 75, 100}, {2, 2, 2, 2, 2}},
      {"orbit2d-e", 1200, 300, 30, 30, {30}, {9}},
      // A run shorter than 2 hundredths (3 ms, and 14 ms, which rounds to 1)
      // is one frame of 2.
      {"orbit3d-a", 64, 48, 3, 1, {3}, {2}},
      {"orbit3d-c", 64, 48, 14, 1, {14}, {2}},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.program + ".gif";
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const RunResult r = Orbits({"record", c.program, "--passes", std::to_string(c.passes), "--every",
                                std::to_string(c.every), "--size", size, "--output", path});
    ASSERT_EQ(r.status.code, 0) << c.program << ": " << r.err;
    Animation a;
    ASSERT_TRUE(ReadGif(path, a)) << c.program;
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(a.loopCount, 0) << c.program << ": loops for ever";
    // The sixteen colours, then the transparent index and black to 32.
    std::vector<Rgb> colours(32, Rgb{0, 0, 0});
    for (std::size_t i = 0; i < kProgramColours.size(); ++i)
      colours[i] = {kProgramColours[i].red, kProgramColours[i].green, kProgramColours[i].blue};
    EXPECT_EQ(a.colours, colours) << c.program;
    EXPECT_EQ(a.delays, c.delays) << c.program;
    // Each frame drawn over the ones before, none taken away.
    EXPECT_EQ(a.disposals, std::vector<int>(a.delays.size(), DISPOSE_DO_NOT)) << c.program;
    const std::vector<std::uint64_t>& counts = c.frames;
    const auto expected = Pictures(*FindProgram(c.program), c.width, c.height, counts);
    ASSERT_EQ(a.pictures.size(), expected.size()) << c.program;
    for (std::size_t j = 0; j < expected.size(); ++j)
      EXPECT_TRUE(a.pictures[j] == expected[j]) << c.program << ": frame " << j + 1 << " after " << counts[j];
    // The last frame is the picture render makes of the same passes.
    const std::string png = folder + "/" + c.program + ".png";
    ASSERT_EQ(Orbits({"render", c.program, "--passes", std::to_string(c.passes), "--size", size, "--output", png})
                  .status.code,
              0);
    Png picture;
    ASSERT_TRUE(ReadPng(png, picture));
    EXPECT_TRUE(picture.indices == a.pictures.back()) << c.program;
  }
}

// Without --every a recording has about a thousand frames: 3000 passes take
// a frame every 3, the same bytes as asking for it.
TEST_F(OrbitsRender, WithoutAnIntervalARecordingHasAboutAThousandFrames) {
  const std::string asked = folder + "/asked.gif", chosen = folder + "/chosen.gif";
  ASSERT_EQ(Orbits({"record", "orbit2d-a", "--passes", "3000", "--every", "3", "--size", "64x48", "--output", asked})
                .status.code,
            0);
  const RunResult r = Orbits({"record", "orbit2d-a", "--passes", "3000", "--size", "64x48", "--output", chosen});
  ASSERT_EQ(r.status.code, 0) << r.err;
  std::ifstream a(asked, std::ios::binary), b(chosen, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) == std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST(OrbitsUsage, RecordAndTraceEveryAreCheckedToo) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"record", "orbit2d-a", "--passes", "10", "--every", "0", "--output", "x.gif"}, "--every needs a whole number"},
      {{"record", "orbit2d-a", "--passes", "0", "--every", "1", "--output", "x.gif"}, "--passes needs a whole number"},
      {{"record", "orbit2d-a", "--passes", "10", "--every", "2"}, "record needs --output FILE.gif"},
      // A GIF frame lasts 655.35 s at most, with room for a merged 2 hundredths:
      // 218443 passes of 3 ms.
      {{"record", "orbit2d-a", "--passes", "600000", "--every", "218451", "--output", "x.gif"},
       "--every 218451 makes frames longer than a GIF frame can last (655.35 s): at most 218443 here"},
      {{"render", "orbit2d-a", "--passes", "10", "--every", "2", "--output", "x.png"}, "unknown option '--every'"},
      {{"trace", "orbit2d-a", "--steps", "10", "--every", "-1"}, "--every needs a whole number"},
      {{"trace", "orbit2d-a", "--steps", "10", "--every", "x"}, "--every needs a whole number"},
  };
  for (const auto& c : cases) {
    const RunResult r = Orbits(c.args);
    EXPECT_EQ(r.status.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

// A trace cut short by a signal ends with a whole line, wherever the signal
// falls.
TEST(OrbitsTrace, ASignalLeavesWholeLines) {
  char path[] = "/tmp/orbits-trace-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  for (int run = 0; run < 5; ++run) {
    ASSERT_EQ(ftruncate(fd, 0), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fd, 1);
      ExecProgram({BuildPath("orbits"), "trace", "orbit3d-a", "--steps", "1000000000"});
    }
    // Some output has been written (the buffer filled at least once); a few
    // runs later the signal falls elsewhere in a line.
    struct stat st;
    ASSERT_TRUE(WaitUntil([&] { return fstat(fd, &st) == 0 && st.st_size > 100000L * (run + 1); }, 60000));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitWithLimit(pid, 20000).signal, SIGTERM);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "run " << run;
    for (const std::string& line : Lines(text)) ASSERT_EQ(Fields(line).size(), 12u) << "run " << run << ": " << line;
  }
  close(fd);
  unlink(path);
}

// A long trace into a small pipe whose reader reads only when the test says:
// the tool fills it and then waits on it, which the test learns from the
// pipe (full) and the process (asleep), never from a sleep. With `prefilled`,
// the pipe is full of the test's own bytes before the tool starts, so that
// its very first write would wait; `inChild` runs in the tool's process
// before it starts.
class SmallPipeTrace {
 public:
  static constexpr int kPipeSize = 16384;

  explicit SmallPipeTrace(bool prefilled = false, void (*inChild)() = nullptr) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    readEnd_ = fds[0];
    EXPECT_EQ(fcntl(fds[1], F_SETPIPE_SZ, kPipeSize), kPipeSize);
    if (prefilled) EXPECT_EQ(write(fds[1], std::string(kPipeSize, 'x').data(), kPipeSize), kPipeSize);
    const int out = fds[1];
    tool_ = std::make_unique<ProcessGroup>([out, inChild] {
      dup2(out, 1);
      if (inChild != nullptr) inChild();
      ExecProgram({BuildPath("orbits"), "trace", "orbit3d-b", "--steps", "100000000"});
    });
    close(fds[1]);
  }
  ~SmallPipeTrace() { close(readEnd_); }

  ProcessGroup& tool() { return *tool_; }
  int Waiting() const {
    int n = 0;
    return ioctl(readEnd_, FIONREAD, &n) == 0 ? n : 0;
  }
  // Every page of the pipe taken (one the reader has partly read included),
  // and the tool asleep: nothing else puts it to sleep.
  bool ToolWaits() {
    return WaitUntil([&] { return Waiting() > kPipeSize - 4096 && ProcessState(tool_->pid()) == 'S'; }, 60000);
  }
  std::string Read(std::size_t n) {
    std::string text(n, '\0');
    for (std::size_t got = 0; got < n;) {
      const ssize_t r = read(readEnd_, &text[got], n - got);
      if (r <= 0) return text.substr(0, got);
      got += static_cast<std::size_t>(r);
    }
    return text;
  }
  std::string ReadToTheEnd() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(readEnd_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  // Room for all the tool could still write: its buffer, and more.
  bool MakeRoom() { return fcntl(readEnd_, F_SETPIPE_SZ, 1 << 18) >= (1 << 18); }

 private:
  int readEnd_ = -1;
  std::unique_ptr<ProcessGroup> tool_;
};

// Stops pid (SIGSTOP), waited for until it is stopped.
bool Stop(pid_t pid) {
  return kill(pid, SIGSTOP) == 0 && WaitUntil([&] { return ProcessState(pid) == 'T'; }, 20000);
}

// A reader that stops reading, then a signal: the tool's write waits on the
// full pipe, the signal cuts it short after some of its bytes went out, and
// the rest of the trace must follow those bytes, not repeat them: every line
// once, in order, the last whole. Then the reader reads: here, the pipe grows
// while the tool is stopped with the signal pending, so the rest fits
// whatever the test's own pace.
TEST(OrbitsTrace, ASignalWhileTheReaderWaitsSendsEveryByteOnce) {
  const std::vector<std::string> reference = Lines(Orbits({"trace", "orbit3d-b", "--steps", "3000"}).out);
  ASSERT_EQ(reference.size(), 3001u);
  for (int run = 0; run < 3; ++run) {
    SmallPipeTrace trace;
    // Read a little, a different amount each run, then stop: the pipe fills
    // (but for the page the reader left part read) and the tool's write
    // waits on it.
    std::string text = trace.Read(1000 + 1500 * run);
    ASSERT_TRUE(trace.ToolWaits()) << "run " << run;
    const pid_t pid = trace.tool().pid();
    ASSERT_TRUE(Stop(pid));
    kill(pid, SIGTERM);
    ASSERT_TRUE(trace.MakeRoom());
    kill(pid, SIGCONT);
    EXPECT_EQ(trace.tool().Wait(20000).signal, SIGTERM) << "run " << run;
    text += trace.ReadToTheEnd();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "run " << run;
    const std::vector<std::string> lines = Lines(text);
    ASSERT_LE(lines.size(), reference.size()) << "run " << run;
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], reference[i]) << "run " << run << ", line " << i;
  }
}

// A reader that never reads holds no signal: the tool waits for it about a
// second after the first, and a second signal ends the tool at once, by that
// signal. `stopped`: the signals are sent while the tool is stopped, so that
// both wait when it goes on; the lower number is taken first (Linux's order),
// its hooks wait on the reader, and the second ends the tool there. (Held
// until the first's wait is over, the tool would end by the first.)
TEST(OrbitsTrace, AReaderThatNeverReadsHoldsNoSignal) {
  const struct {
    const char* what;
    std::vector<int> signals;
    bool stopped;
    std::vector<int> endedBy;  // any of these
  } cases[] = {
      {"one signal", {SIGTERM}, false, {SIGTERM}},
      {"a service manager's and a user's signals one after another",
       {SIGTERM, SIGINT, SIGHUP, SIGQUIT},
       false,
       {SIGTERM, SIGINT, SIGHUP, SIGQUIT}},
      {"a second signal while the first one's hooks wait", {SIGINT, SIGTERM}, true, {SIGTERM}},
  };
  for (const auto& c : cases) {
    SmallPipeTrace trace;
    ASSERT_TRUE(trace.ToolWaits()) << c.what;
    const pid_t pid = trace.tool().pid();
    if (c.stopped) ASSERT_TRUE(Stop(pid)) << c.what;
    for (const int sig : c.signals) kill(pid, sig);
    if (c.stopped) kill(pid, SIGCONT);
    const ExitStatus s = trace.tool().Wait(20000);
    EXPECT_FALSE(s.timedOut) << c.what << ": still running";
    EXPECT_NE(std::find(c.endedBy.begin(), c.endedBy.end(), s.signal), c.endedBy.end())
        << c.what << ": ended by signal " << s.signal << ", exit code " << s.code;
  }
}

// A signal that comes just as a write is about to wait on a full pipe (after
// the tool has begun the write, before the system call): caught at the call's
// entry and taken before it. The tool must end by it all the same, not hold
// it and then wait in the call for a reader that never reads.
TEST(OrbitsTrace, ASignalJustBeforeAWriteWaitsIsTaken) {
  if (!CanStopAtCalls()) GTEST_SKIP() << "no ptrace of the tool's own system calls here";
  SmallPipeTrace trace(true, BeginTraced);
  ASSERT_TRUE(SignalJustBeforeAWrite(trace.tool().pid(), SIGTERM, 60000));
  const ExitStatus s = trace.tool().Wait(20000);
  EXPECT_FALSE(s.timedOut) << "still running";
  EXPECT_EQ(s.signal, SIGTERM);
}

TEST(OrbitsTrace, EveryKthStepAndTheLast) {
  const std::vector<std::string> all = Lines(Orbits({"trace", "orbit3d-c", "--steps", "10"}).out);
  const std::vector<std::string> some = Lines(Orbits({"trace", "orbit3d-c", "--steps", "10", "--every", "4"}).out);
  ASSERT_EQ(all.size(), 11u);
  EXPECT_EQ(some, (std::vector<std::string>{all[0], all[4], all[8], all[10]}));
}

// Seconds of processor time that pid has used so far (user and system).
double ProcessorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t afterName = text.rfind(')');
  if (afterName == std::string::npos) return 0;
  std::istringstream fields(text.substr(afterName + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Long work on a terminal shows one progress line on standard error; with
// --quiet nothing. The work is far longer than any test waits: the line is
// waited for, and "nothing" is checked once the tool has certainly worked
// past the half second (its processor time never runs ahead of its clock).
// When and how the line is drawn is tested on its own clock (progress_test).
TEST_F(OrbitsRender, ProgressIsShownOnATerminalUnlessQuiet) {
  const std::vector<std::string> command = {BuildPath("orbits"), "render", "orbit3d-a", "--passes",
                                            "1000000000",        "--size", "64x64",     "--output",
                                            folder + "/p.png"};
  PtyProcess shown(command, {"TERM=xterm"});
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string text = shown.Output();
        return text.find(" passes/s, ") != std::string::npos && text.find(" left") != std::string::npos;
      },
      120000))
      << shown.Output();
  kill(shown.pid(), SIGINT);
  EXPECT_EQ(shown.Wait(20000).signal, SIGINT);
  const std::string text = shown.Output();
  EXPECT_EQ(text.size() >= 4 ? text.substr(text.size() - 4) : text, "\r\x1b[K") << "the line is cleared at the end";

  std::vector<std::string> quiet = command;
  quiet.push_back("--quiet");
  PtyProcess silent(quiet, {"TERM=xterm"});
  EXPECT_TRUE(WaitUntil([&] { return ProcessorSeconds(silent.pid()) >= 1.0; }, 120000));
  kill(silent.pid(), SIGINT);
  EXPECT_EQ(silent.Wait(20000).signal, SIGINT);
  EXPECT_EQ(silent.Output(), "");
  EXPECT_EQ(Listing(), "") << "no picture, no temporary file";
}

// On a terminal a finished file is named in one line with what it holds;
// with --quiet, or when standard error is no terminal, nothing is said.
TEST_F(OrbitsRender, AFinishedFileIsNamedOnATerminal) {
  const std::string png = folder + "/p.png", gif = folder + "/r.gif";
  PtyProcess render(
      {BuildPath("orbits"), "render", "orbit2d-a", "--passes", "1200", "--size", "64x48", "--output", png},
      {"LC_ALL=C"});
  ASSERT_EQ(render.Wait(30000).code, 0);
  struct stat st;
  ASSERT_EQ(stat(png.c_str(), &st), 0);
  const auto bytes = [](long long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<std::size_t>(at), " ");
    return digits;
  };
  EXPECT_EQ(render.Output(),
            "orbits: wrote '" + png + "': 64x48, after 1 200 passes, " + bytes(st.st_size) + " bytes\r\n");
  PtyProcess record({BuildPath("orbits"), "record", "orbit3d-a", "--passes", "100", "--every", "1", "--size", "64x48",
                     "--output", gif},
                    {"LC_ALL=C"});
  ASSERT_EQ(record.Wait(30000).code, 0);
  ASSERT_EQ(stat(gif.c_str(), &st), 0);
  EXPECT_EQ(record.Output(), "orbits: wrote '" + gif + "': 64x48, 5 frames of 100 passes, playing 0.10 s, " +
                                 bytes(st.st_size) + " bytes\r\n");
  // The bytes it wrote, not the length of the file they went to; 1 pass.
  const std::string log = folder + "/log";
  ASSERT_TRUE(WriteFile(log, std::string(100000, 'x')));
  PtyProcess appended(
      {"/bin/sh", "-c", ShellPath("orbits") + " render orbit2d-a --passes 1 --size 8x8 --output /dev/stdout >> " + log},
      {"LC_ALL=C"});
  ASSERT_EQ(appended.Wait(30000).code, 0);
  EXPECT_EQ(appended.Output(), "orbits: wrote '/dev/stdout': 8x8, after 1 pass, 849 bytes\r\n");
  PtyProcess brief(
      {BuildPath("orbits"), "record", "orbit3d-a", "--passes", "1", "--every", "1", "--size", "8x8", "--output", gif},
      {"LC_ALL=C"});
  ASSERT_EQ(brief.Wait(30000).code, 0);
  EXPECT_EQ(brief.Output().find("orbits: wrote '" + gif + "': 8x8, 1 frame of 1 pass, playing 0.02 s, "), 0u)
      << brief.Output();
  PtyProcess quiet(
      {BuildPath("orbits"), "render", "orbit2d-a", "--passes", "1", "--size", "8x8", "--quiet", "--output", png});
  EXPECT_EQ(quiet.Wait(30000).code, 0);
  EXPECT_EQ(quiet.Output(), "");
  const RunResult piped = Orbits({"render", "orbit2d-a", "--passes", "1", "--size", "8x8", "--output", png});
  EXPECT_EQ(piped.err, "");
}

// A background job draws no progress: it would stop on a terminal that stops
// background output (stty tostop), and draw over the shell's line on one
// that does not.
TEST_F(OrbitsRender, InTheBackgroundNoProgressAndNoStop) {
  PtyProcess p({BuildPath("orbits"), "render", "orbit3d-a", "--passes", "1000000000", "--size", "64x64", "--output",
                folder + "/p.png"},
               {"TERM=xterm"}, PtyProcess::Job::Background, TOSTOP);
  pid_t job = -1;
  // Past the half second, by its own processor time (never ahead of its clock).
  ASSERT_TRUE(WaitUntil([&] { return (job = p.JobPid()) > 0 && ProcessorSeconds(job) >= 1.0; }, 120000));
  std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
  std::string fields;
  std::getline(stat, fields);
  EXPECT_EQ(fields.substr(fields.rfind(')') + 2, 1), "R") << "stopped by its own output?";
  kill(job, SIGINT);
  EXPECT_EQ(p.Wait(20000).exited, false);
  EXPECT_EQ(p.Output(), "") << "no progress from the background";
}

// Ctrl+C is an ordinary signal for the tool: the work ends at once, the line
// is cleared, no temporary file is left, and the tool ends by the signal.
TEST_F(OrbitsRender, AnInterruptClearsTheLineAndLeavesNothing) {
  PtyProcess p({BuildPath("orbits"), "record", "orbit2d-a", "--passes", "100000000", "--every", "200000", "--size",
                "64x64", "--output", folder + "/long.gif"},
               {"TERM=xterm"});
  ASSERT_TRUE(WaitUntil([&] { return p.Output().find(" passes/s, ") != std::string::npos; }, 20000));
  kill(p.pid(), SIGINT);
  const ExitStatus s = p.Wait(10000);
  EXPECT_EQ(s.signal, SIGINT);
  const std::string text = p.Output();
  EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K");
  EXPECT_EQ(Listing(), "");
}

}  // namespace
