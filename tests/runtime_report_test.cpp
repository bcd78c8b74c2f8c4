// The run-time error report of a real program: the faulting instruction,
// then its callers back to main, each address eight digits, the same on every
// run. (The exit codes and the report's form are in runtime_test.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/std_regex.h"

namespace {

// main's address range in a binary, from its symbol table.
bool MainRange(const std::string& binary, std::uintptr_t& start, std::uintptr_t& end) {
  const RunResult nm = RunWithInput({ORBITS_NM, "-S", "--defined-only", binary}, -1, 10000);
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, size, type, name;
    if (fields >> address >> size >> type >> name && name == "main") {
      start = std::stoull(address, nullptr, 16);
      end = start + std::stoull(size, nullptr, 16);
      return true;
    }
  }
  return false;
}

TEST(RunTimeErrorStop, ReportsTheFaultingInstructionThenTheCallersBackToMain) {
  auto run = [] {
    int input[2];
    EXPECT_EQ(pipe(input), 0);
    const RunResult r = RunWithInput({BuildPath("tests/console_probe"), "fault"}, input[0], 5000);
    close(input[0]), close(input[1]);
    EXPECT_EQ(r.status.code, 207);
    return r.out;
  };
  const std::string out = run();
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = out.find('\n', at)) != std::string::npos; at = next + 1)
    lines.push_back(out.substr(at, next - at));
  ASSERT_GE(lines.size(), 4u) << out;
  const std::string first = lines[0].substr(lines[0].rfind(' ') + 1);
  EXPECT_EQ(lines[0], "Runtime error 207 at " + first);
  EXPECT_EQ(lines[1], "  " + first);
  EXPECT_EQ(lines.back(), "");
  // Every address has exactly eight digits: the program sits at a fixed
  // address below 4 GiB, so the report is the same from run to run.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(MatchesStdRegex("^  0x[0-9A-F]{8}$").Matches(lines[i])) << lines[i];
  if (std::string(ORBITS_SANITIZE).empty()) EXPECT_EQ(run(), out) << "the same report on a second run";
  // The callers end with the return address into main: nothing of the C
  // library that called main.
  std::uintptr_t start = 0, end = 0;
  ASSERT_TRUE(MainRange(BuildPath("tests/console_probe"), start, end));
  const std::uintptr_t last = std::stoull(lines[lines.size() - 2].substr(4), nullptr, 16);
  EXPECT_TRUE(last > start && last <= end) << out;
  EXPECT_GE(lines.size(), 5u) << "the fault's own function, its caller ProgramMain, then main: " << out;
}

}  // namespace
