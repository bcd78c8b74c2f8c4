// Round's table: ties to the even neighbour, and the ends of the 32-bit range.
#pragma once

#include <climits>
#include <cstdint>

struct RoundCase {
  double value;
  std::int32_t rounded;
};

inline constexpr RoundCase kRoundCases[] = {
    {0.5, 0},
    {1.5, 2},
    {2.5, 2},
    {-0.5, 0},
    {-1.5, -2},
    {-2.5, -2},
    {2.4, 2},
    {-2.6, -3},
    {2147483647.4, INT_MAX},
    {-2147483648.5, INT_MIN},
};
