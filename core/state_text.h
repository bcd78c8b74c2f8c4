// A state as text. As `orbits trace` prints it by default and the web page
// shows it to its tests: each component as C's %a of its binary64 value
// (exact), one space between, no newline. As decimals, for people and for
// other tools (a trace's CSV, the page's numbers): each value in the fewest
// significant digits (15 to 17) that read back to the same binary64 value.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/model.h"

// Enough for the longest line: 12 components of at most 24 characters.
inline constexpr int kStateTextSize = 12 * 25 + 1;

template <Model M>
int StateText(const ModelState<M>& s, char (&text)[kStateTextSize]) {
  int length = 0;
  for (ComponentIndex i = 1; i <= ModelConstants<M>::N; ++i)
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), i == 1 ? "%a" : " %a", s[i]);
  return length;
}

// Enough for one value: a sign, 17 digits, a point and an exponent.
inline constexpr int kDecimalSize = 32;

// `value` in the fewest significant digits that read back to it (C locale).
inline int Decimal(double value, char (&text)[kDecimalSize]) {
  int length = 0;
  for (int digits = 15; digits <= 17; ++digits) {
    length = std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return length;
}
