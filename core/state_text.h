// A state as one line of text, as `orbits trace` prints it and the web page
// shows it to its tests: each component as C's %a of its binary64 value,
// one space between, no newline.
#pragma once

#include <cstdio>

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
