// The runtime: the program's floating-point environment, Round, and the
// run-time error stop with its exit codes and report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>

#include "core/force_model.h"
#include "core/runge_kutta.h"
#include "display/screen_mapping.h"
#include "runtime/round.h"
#include "runtime/runtime.h"
#include "tests/support/case_name.h"
#include "tests/support/round_cases.h"
#include "tests/support/rows.h"
#include "tests/support/standard_streams.h"
#include "tests/support/std_regex.h"

namespace {

// The report goes to standard output; the death test reads standard error.
void StartWithReportOnStderr() {
  StandardOutputToStandardError();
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
    {"a distance cube that underflows to zero (x/0)", 200, [] { return Acceleration2(Planar(0, 7, 0x1p-370, 7, 90)); }},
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
  EXPECT_EXIT(Fault(c.run), ::testing::ExitedWithCode(c.error), MatchesStdRegex(ReportPattern(c.error))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Faults, RunTimeErrorStop, ::testing::ValuesIn(kFaults), CaseName());

TEST(RunTimeErrorStop, RunsTheExitHooksBeforeTheReport) {
  EXPECT_EXIT(
      {
        StartWithReportOnStderr();
        runtime::AddExitHook([] { runtime::WriteAll(runtime::kStandardError, "hook\n", 5); });
        volatile double r = Acceleration2(Planar(1e103, 0, 50, 7, 90));
        (void)r;
      },
      ::testing::ExitedWithCode(205), MatchesStdRegex("^hook\nRuntime error 205 at "));
}

// A tool whose standard output carries its data (a trace, a picture) has
// the report on standard error, and nothing of it in the data.
TEST(RunTimeErrorStop, ReportsOnStandardErrorWhereOutputCarriesData) {
  EXPECT_EXIT(
      {
        runtime::Start();
        runtime::SetReportDescriptor(runtime::kStandardError);
        const int data = open("/dev/full", O_WRONLY);  // a write to standard output would fail
        if (data >= 0) dup2(data, runtime::kStandardOutput);
        volatile double r = Acceleration2(Planar(1e103, 0, 50, 7, 90));
        (void)r;
      },
      ::testing::ExitedWithCode(205), MatchesStdRegex(ReportPattern(205)));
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
