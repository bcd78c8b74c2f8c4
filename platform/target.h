// Which target this build is for, as the build chose it: the arithmetic
// backend, the processor and the operating system. Code that says so (the
// tool's version line) asks here; nothing else depends on the target.
#pragma once

#include <string_view>

namespace target {

inline constexpr std::string_view kArithmeticName = ORBITS_ARITHMETIC_SOFT ? "soft" : "x87";
inline constexpr std::string_view kProcessor = ORBITS_PROCESSOR;
inline constexpr std::string_view kSystem = ORBITS_SYSTEM;

}  // namespace target
