// The software extended type against results the x87 recorded
// (tests/golden/x87_operations.txt, written by soft_vs_x87_test): the check
// that runs on processors without an x87 of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/soft_cases.h"

namespace {

using namespace soft_cases;

TEST(SoftExtendedGolden, GivesTheX87sRecordedResults) {
  std::ifstream in(std::string(ORBITS_SOURCE_DIR) + "/tests/golden/x87_operations.txt");
  ASSERT_TRUE(in.good());
  long cases = 0, bad = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    unsigned a0, b0, r0, faults;
    unsigned long long a1, b1, r1;
    fields >> name >> std::hex >> a0 >> a1 >> b0 >> b1 >> r0 >> r1 >> std::dec >> faults;
    ASSERT_FALSE(fields.fail()) << line;
    int op = 0;
    while (op < kOpCount && name != kOpNames[op]) ++op;
    ASSERT_LT(op, kOpCount) << line;
    const Result expected{{static_cast<std::uint16_t>(r0), r1}, faults};
    const Result actual =
        Soft(static_cast<Op>(op), {static_cast<std::uint16_t>(a0), a1}, {static_cast<std::uint16_t>(b0), b1});
    ++cases;
    if (!(actual == expected) && ++bad <= 20) ADD_FAILURE() << line;
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(cases, 6000);
}

}  // namespace
