// orbits: the companion tool of the eight programs. Its commands and options
// are in kUsage below (what `orbits --help` prints; the README and the manual
// page show the same).
//
// Bad input: one line on standard error and exit status 2.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/recording.h"
#include "platform/target.h"
#include "runtime/runtime.h"
#include "tools/orbits/commands.h"
#include "tools/orbits/output.h"
#include "tools/orbits/user_text.h"

namespace {

// Printed to standard output for --help, -h and help, and to standard error with exit status
// kUsageError when no command is given at all.
constexpr const char* kUsage =
    "usage: orbits list\n"
    "       orbits trace PROGRAM --steps N [--every K] [--format hex|csv|hash]\n"
    "       orbits render PROGRAM --passes N [--size WxH] [--quiet] --output FILE.png\n"
    "       orbits record PROGRAM --passes N [--every K] [--size WxH] [--quiet] --output FILE.gif\n"
    "       orbits --version\n"
    "       orbits --help | -h | help\n"
    "\n"
    "  list    the eight programs and their model, one per line\n"
    "  trace   the state after 0..N steps, one line each: line k is the state\n"
    "          after k steps, its components as %a in the model's order\n"
    "          (spatial: x1 vx1 y1 vy1 z1 vz1 x2 vx2 y2 vy2 z2 vz2;\n"
    "          planar: x1 vx1 y1 vy1 x2 vx2 y2 vy2)\n"
    "          (with --every K: line 0, every K-th state and the last;\n"
    "          with --format csv: a header, then the step, the time and the\n"
    "          components in decimal, each reading back to the same value;\n"
    "          with --format hash: the step and the FNV-1a of the binary64\n"
    "          bits of every state up to it, in hexadecimal)\n"
    "  render  the program's picture after N loop passes, as a PNG\n"
    "  record  the picture after every K passes up to N, as an animated GIF\n"
    "          playing at the program's own speed (a frame shorter than\n"
    "          2/100 s is merged into the next: viewers slow such frames);\n"
    "          without --every, K makes about 1,000 frames (N / 1000)\n"
    "\n"
    "  Pictures are 1920x1080 unless --size says otherwise. An existing file\n"
    "  is replaced whole, a device or FIFO is written in place, and - is\n"
    "  standard output. On a terminal, long work shows its progress on\n"
    "  standard error, and a finished file is named there, unless --quiet.\n";

// Joins the catalogue's names in catalogue order with ", " between them, for error messages:
// entries a, b and c give "a, b, c".
std::string ProgramNames() {
  std::string names;
  for (const CatalogueEntry& e : kCatalogue) {
    if (!names.empty()) names += ", ";
    names += e.name;
  }
  return names;
}

// A whole decimal number, no sign, no spaces.
bool ParseCount(const char* text, std::uint64_t& value) {
  // A leading digit is required because strtoull would otherwise skip leading spaces and accept a
  // sign, so " 5", "+5" and "-5" are all refused here.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  // strtoull sets errno only when it fails, so it is cleared first: a number above the largest
  // unsigned long long then shows up as ERANGE and is refused.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The whole text must be consumed: "10k" or "5 " stops early at a character other than the
  // terminator and is refused.
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

// One side of a size: decimal digits only, 1 to 32767.
bool ParseSide(std::string_view text, int& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // The limit is checked after every digit, so the int never overflows: "40000" fails at its
    // fifth digit, while "0007" reads as 7.
    value = value * 10 + (c - '0');
    if (value > 32767) return false;
  }
  // All zeros, such as "0" or "00", are refused here.
  return value >= 1;
}

// WIDTHxHEIGHT, nothing else.
bool ParseSize(std::string_view text, int& width, int& height) {
  // The first 'x' splits the text: "1920x1080" gives 1920 and 1080, "x1080" fails on its empty
  // width, and "1920x10x80" fails because the height side still holds an 'x'.
  const std::size_t x = text.find('x');
  return x != std::string_view::npos && ParseSide(text.substr(0, x), width) && ParseSide(text.substr(x + 1), height);
}

// The options after the program name: "--name value", "--name=value", or a
// flag. Each command names the ones it takes.
struct Options {
  // Each field points into argv, or stays null when the option was not given; ParseOptions uses
  // null to tell a first use from a repeat.
  const char* steps = nullptr;
  const char* passes = nullptr;
  const char* every = nullptr;
  const char* size = nullptr;
  const char* output = nullptr;
  const char* format = nullptr;
  bool quiet = false;
};

// Starts at argv[3] because argv[1] is the command and argv[2] the program. `accepted` lists the
// names each followed by a space. Returns 0, or kUsageError after reporting the first bad
// argument.
int ParseOptions(int argc, char** argv, std::string_view accepted, Options& o) {
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    const char* value = nullptr;
    std::string_view name = arg;
    // Only "--" arguments are split, at their first '=': "--size=640x480" gives the name "--size"
    // and the value "640x480", and any later '=' stays in the value.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = argv[i] + eq + 1;
    }
    // Searching for the name plus a space keeps a prefix such as "--pass" from matching "--passes
    // ". An option this command does not list, such as --every for render, counts as unknown.
    const bool known = name.starts_with("--") && accepted.find(std::string(name) + " ") != std::string_view::npos;
    if (known && name == "--quiet") {
      if (value != nullptr) return UsageError("--quiet takes no value, not '%s'", value);
      if (o.quiet) return UsageError("--quiet given twice");
      o.quiet = true;
      continue;
    }
    const char** slot = !known               ? nullptr
                        : name == "--steps"  ? &o.steps
                        : name == "--passes" ? &o.passes
                        : name == "--every"  ? &o.every
                        : name == "--size"   ? &o.size
                        : name == "--output" ? &o.output
                        : name == "--format" ? &o.format
                                             : nullptr;
    if (slot == nullptr) {
      // Anything starting with '-' is reported as an option, and any other stray word as an
      // argument.
      if (arg.starts_with("-")) return UsageError("unknown option '%s' (see orbits --help)", argv[i]);
      return UsageError("unexpected argument '%s' (see orbits --help)", argv[i]);
    }
    // Repeats are refused before a value is taken, so "--steps 5 --steps 6" fails at the second
    // --steps.
    if (*slot != nullptr)
      return UsageError("%.*s given twice (once is enough)", static_cast<int>(name.size()), name.data());
    // In the "--name value" form the next argument is taken whatever it holds, so "--output -"
    // names standard output.
    if (value == nullptr) {
      if (i + 1 >= argc) return UsageError("%.*s needs a value", static_cast<int>(name.size()), name.data());
      value = argv[++i];
    }
    *slot = value;
  }
  return 0;
}

const CatalogueEntry* ProgramArgument(int argc, char** argv) {
  // An option in the program's place, as in "trace --steps 5", is reported as a missing program
  // name. This function reports the error itself; its callers only return kUsageError.
  if (argc < 3 || argv[2][0] == '-') {
    UsageError("%s needs a program name (one of %s)", argv[1], ProgramNames().c_str());
    return nullptr;
  }
  const CatalogueEntry* e = FindProgram(argv[2]);
  if (e == nullptr) UsageError("unknown program '%s' (one of %s)", argv[2], ProgramNames().c_str());
  return e;
}

// --every K: a whole number, 1 or more.
bool ParseEvery(const char* text, std::uint64_t& every) { return ParseCount(text, every) && every >= 1; }

int Trace(int argc, char** argv) {
  const CatalogueEntry* program = ProgramArgument(argc, argv);
  if (program == nullptr) return kUsageError;
  Options o;
  if (ParseOptions(argc, argv, "--steps --every --format ", o) != 0) return kUsageError;
  std::uint64_t steps = 0, every = 1;
  if (o.steps == nullptr) return UsageError("trace needs --steps N");
  if (!ParseCount(o.steps, steps))
    return UsageError("--steps needs a whole number of steps, 0 or more, not '%s'", o.steps);
  if (o.every != nullptr && !ParseEvery(o.every, every))
    return UsageError("--every needs a whole number of steps, 1 or more, not '%s'", o.every);
  // When --format is absent the default is hex, so the error below is reached only with a value
  // that was actually given.
  const std::string_view format = o.format != nullptr ? o.format : "hex";
  if (format != "hex" && format != "csv" && format != "hash")
    return UsageError("--format is hex, csv or hash, not '%s'", o.format);
  return TraceCommand(*program, steps, every,
                      format == "csv"    ? TraceFormat::Csv
                      : format == "hash" ? TraceFormat::Hash
                                         : TraceFormat::Hex);
}

// render and record: the options they share.
int Picture(int argc, char** argv, bool record) {
  const CatalogueEntry* program = ProgramArgument(argc, argv);
  if (program == nullptr) return kUsageError;
  Options o;
  // render's list leaves out --every, so giving it --every is reported as an unknown option.
  if (ParseOptions(argc, argv,
                   record ? "--passes --every --size --output --quiet " : "--passes --size --output --quiet ", o) != 0)
    return kUsageError;
  // The 1920x1080 default stands unless --size replaces it below.
  PictureOptions p{0, 1920, 1080, o.output, o.quiet};
  std::uint64_t every = 0;
  if (o.passes == nullptr) return UsageError("%s needs --passes N", argv[1]);
  // render accepts 0 passes, but record needs at least 1.
  if (!ParseCount(o.passes, p.passes) || (record && p.passes == 0))
    return UsageError("--passes needs a whole number of passes, %s or more, not '%s'", record ? "1" : "0", o.passes);
  if (record && o.every != nullptr && !ParseEvery(o.every, every))
    return UsageError("--every needs a whole number of passes, 1 or more, not '%s'", o.every);
  // Without --every, recording::SuggestedEvery picks the interval from the pass count and the
  // program's delay.
  if (record && o.every == nullptr) every = recording::SuggestedEvery(p.passes, DelayMsOf(*program));
  if (o.size != nullptr && !ParseSize(o.size, p.width, p.height))
    return UsageError("--size needs WIDTHxHEIGHT, each 1 to 32767, not '%s'", o.size);
  // An empty value such as "--output=" is refused just as an absent one is.
  if (o.output == nullptr || *o.output == '\0')
    return UsageError("%s needs --output %s", argv[1], record ? "FILE.gif" : "FILE.png");
  return record ? RecordCommand(*program, p, every) : RenderCommand(*program, p);
}

// Writes text to standard output; the exit status.
int Print(std::string_view text) {
  output::Write(text.data(), text.size());
  // Finish flushes the buffer, so a failed write to standard output, such as a closed pipe,
  // becomes the exit status instead of being lost.
  return output::Finish();
}

}  // namespace

int UsageError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char message[512];
  // A message longer than the buffer is cut at 511 characters.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  SayError(message);
  // Returning kUsageError lets a caller write `return UsageError(...)` in one line.
  return kUsageError;
}

void SayError(std::string_view message) {
  // What the user typed is echoed with anything but printable text written
  // out, so that the message stays one line and sends nothing to the terminal.
  const std::string line = "orbits: " + Printable(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

int ProgramMain(int argc, char** argv) {
  // Registers the exit hook before anything is written, so buffered lines reach standard output
  // even on an early stop.
  output::Start();
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  const std::string_view command = argv[1];
  const bool alone = command == "--help" || command == "-h" || command == "help" || command == "--version";
  // Checked before any dispatch: "orbits --help x" is an error rather than help.
  if (alone && argc > 2) return UsageError("%s takes no arguments, not '%s'", argv[1], argv[2]);
  if (command == "--help" || command == "-h" || command == "help") return Print(kUsage);
  if (command == "--version")
    return Print(std::string("orbits ") + ORBITS_VERSION + " (" + std::string(target::kProcessor) + ", " +
                 std::string(target::kSystem) + ", " + std::string(target::kArithmeticName) + " arithmetic)\n");
  if (command == "list") {
    if (argc > 2) return UsageError("list takes no arguments, not '%s'", argv[2]);
    return ListCommand();
  }
  if (command == "trace") return Trace(argc, argv);
  if (command == "render") return Picture(argc, argv, false);
  if (command == "record") return Picture(argc, argv, true);
  // An unknown word starting with '-' is worded as an option, and any other as a command.
  if (command.starts_with("-")) return UsageError("unknown option '%s' (see orbits --help)", argv[1]);
  return UsageError("unknown command '%s' (one of list, trace, render, record)", argv[1]);
}
