// The runtime: the program's floating-point environment, Round, and the
// run-time error stop with its exit codes and report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <regex>
#include <sstream>

#include "core/force_model.h"
#include "display/screen_mapping.h"
#include "core/runge_kutta.h"
#include "runtime/round.h"
#include "runtime/runtime.h"
#include "tests/support/round_cases.h"
#include "tests/support/child_process.h"
#include "tests/support/rows.h"

namespace {

// The report goes to standard output; the death test reads standard error.
void StartWithReportOnStderr() {
  dup2(2, 1);
  runtime::Start();
}

// Eight upper-case hex digits; more only for an address beyond 4 GiB (the
// test binary's callers in the C library, outside a fixed-address program).
const std::string kAddress = "0x[0-9A-F]{8,16}";

std::string ReportPattern(int error) {
  return "^Runtime error " + std::to_string(error) + " at " + kAddress + "\n  " + kAddress + "\n(  " + kAddress +
         "\n)+\n$";
}

template <typename F>
void Fault(F f) {
  StartWithReportOnStderr();
  volatile double sink = f();
  (void)sink;
  std::_Exit(0);  // not reached when the fault stops the program
}

PlanarParameters Planar(double x1, double y1, double x2, double y2, int coupling) {
  PlanarParameters p = kOrbit2dA;
  p.couplingOnBody1 = p.couplingOnBody2 = Coefficient(coupling);
  p.initialState = {{x1, 0, y1, 0, x2, 0, y2, 0}};
  return p;
}

double Acceleration2(const PlanarParameters& p) { return Derivative<Model::Planar>(2, p.initialState, p); }

struct FaultCase {
  const char* what;
  int error;
  double (*run)();
};

const FaultCase kFaults[] = {
    {"two bodies at the same point (0/0)", 207, [] { return Acceleration2(Planar(50, 7, 50, 7, 90)); }},
    {"same point with zero coupling (0*0/0)", 207, [] { return Acceleration2(Planar(50, 7, 50, 7, 0)); }},
    {"a body exactly at the origin (0/0)", 207, [] { return Acceleration2(Planar(0, 0, 50, 7, 90)); }},
    {"a distance cube that underflows to zero (x/0)", 200,
     [] { return Acceleration2(Planar(0, 7, 0x1p-370, 7, 90)); }},
    {"a distance cube too large for binary64", 205, [] { return Acceleration2(Planar(1e103, 0, 50, 7, 90)); }},
    // A step stops inside itself, at its first fault: here a trial state of
    // a later stage whose distance cube overflows. An overflow in the step's
    // very last rounding is reported by the x87 only at its next instruction,
    // which is why the step ends with RaisePendingFaults: without it a step
    // could hand back an infinite state. No starting state found reaches that
    // last rounding without faulting earlier, so that case has no test here.
    {"an overflow inside a later stage of a step", 205,
     [] {
       PlanarParameters p = Planar(1e300, 0, 50, 7, 90);
       p.initialState[2] = 1.7e308;
       p.initialState[1] = 1e10;
       RungeKuttaStep<Model::Planar>(p.initialState, p);
       return p.initialState[1];
     }},
    {"Round out of range", 207, [] { return static_cast<double>(Round(Extended{2147483647.5})); }},
    {"Round of a NaN", 207, [] { return static_cast<double>(Round(Extended{std::nan("")})); }},
    {"PixelY of a quotient out of range", 207, [] { return static_cast<double>(PixelY(3e9, 175)); }},
};

class RunTimeErrorStop : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RunTimeErrorStop, EndsWithItsCodeAndReport) {
  const FaultCase& c = GetParam();
  EXPECT_EXIT(Fault(c.run), ::testing::ExitedWithCode(c.error), ReportPattern(c.error)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Faults, RunTimeErrorStop, ::testing::ValuesIn(kFaults));

TEST(RunTimeErrorStop, RunsTheExitHooksBeforeTheReport) {
  EXPECT_EXIT(
      {
        StartWithReportOnStderr();
        runtime::AddExitHook([] { (void)!write(2, "hook\n", 5); });
        volatile double r = Acceleration2(Planar(1e103, 0, 50, 7, 90));
        (void)r;
      },
      ::testing::ExitedWithCode(205), "^hook\nRuntime error 205 at ");
}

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
    EXPECT_TRUE(std::regex_match(lines[i], std::regex("  0x[0-9A-F]{8}"))) << lines[i];
  if (std::string(ORBITS_SANITIZE).empty()) EXPECT_EQ(run(), out) << "the same report on a second run";
  // The callers end with the return address into main: nothing of the C
  // library that called main.
  std::uintptr_t start = 0, end = 0;
  ASSERT_TRUE(MainRange(BuildPath("tests/console_probe"), start, end));
  const std::uintptr_t last = std::stoull(lines[lines.size() - 2].substr(4), nullptr, 16);
  EXPECT_TRUE(last > start && last <= end) << out;
  EXPECT_GE(lines.size(), 5u) << "the fault's own function, its caller ProgramMain, then main: " << out;
}

TEST(FloatingPointEnvironment, UnderflowIsNoFault) {
  EXPECT_EXIT(
      {
        runtime::Start();
        // Underflow, denormals and inexact results are not faults.
        volatile double tiny = 0x1p-1000;
        volatile double r = D(Extended{tiny} * Extended{tiny});
        std::_Exit(r == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Round, NearestTiesToEven) {
  for (const RoundCase& c : kRoundCases) EXPECT_EQ(Round(Extended{c.value}), c.rounded) << c.value;
}

}  // namespace

namespace {

TEST(ExitHooks, MoreThanTheTableHoldsStopsLoudly) {
  EXPECT_DEATH(
      {
        for (int i = 0; i <= runtime::kMaxExitHooks; ++i) runtime::AddExitHook([] {});
      },
      "more exit hooks than the table holds");
}

}  // namespace
