// The x87 backend's own environment: the program's control word after the
// runtime's start, and Round under every rounding mode of the caller.
#include <gtest/gtest.h>

#include <climits>

#include "arith/x87/control_word.h"
#include "runtime/round.h"
#include "runtime/runtime.h"
#include "tests/support/round_cases.h"

namespace {

TEST(X87Environment, IsSetByStart) {
  EXPECT_EXIT(
      {
        runtime::Start();
        // Bit 6 is reserved and reads as one.
        std::_Exit((x87::ControlWord() & ~0x40) == x87::kProgramControlWord ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(X87Round, NearestTiesToEvenWhateverTheRoundingMode) {
  const std::uint16_t saved = x87::ControlWord();
  for (std::uint16_t rounding : {0x0000, 0x0400, 0x0800, 0x0C00}) {  // nearest, down, up, toward zero
    const std::uint16_t cw = static_cast<std::uint16_t>((saved & ~0x0C00) | rounding);
    __asm__ volatile("fldcw %0" : : "m"(cw));
    for (const RoundCase& c : kRoundCases) EXPECT_EQ(Round(Extended{c.value}), c.rounded) << c.value;
    EXPECT_EQ(x87::ControlWord(), cw) << "Round restores the caller's control word";
    __asm__ volatile("fldcw %0" : : "m"(saved));
  }
}

}  // namespace
