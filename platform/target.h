// Which target this build is for, as the build chose it: the arithmetic
// backend, the processor and the operating system. Code that needs to say
// so (a version line, a test that knows what to expect) asks here; nothing
// else depends on the target.
#pragma once

#include <string_view>

namespace target {

enum class Arithmetic { X87, Soft };

inline constexpr Arithmetic kArithmetic = ORBITS_ARITHMETIC_SOFT ? Arithmetic::Soft : Arithmetic::X87;
inline constexpr std::string_view kArithmeticName = ORBITS_ARITHMETIC_SOFT ? "soft" : "x87";
inline constexpr std::string_view kProcessor = ORBITS_PROCESSOR;
inline constexpr std::string_view kSystem = ORBITS_SYSTEM;

}  // namespace target
