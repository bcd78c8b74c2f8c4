// The x87 control word, for the x87 backend's own tests.
#pragma once

#include <cstdint>

namespace x87 {

// The program's: 64-bit significand, round to nearest, invalid operation,
// division by zero and overflow unmasked (faults); denormal operand, underflow
// and inexact result masked.
inline constexpr std::uint16_t kProgramControlWord = 0x1332;

std::uint16_t ControlWord();

}  // namespace x87
