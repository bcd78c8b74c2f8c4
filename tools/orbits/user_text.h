// Text the tool shows a person on their terminal, in their locale: numbers
// with the locale's digit grouping (a thin space where it has none), and
// what the user typed echoed safely (every byte that is not printable text
// in the locale's encoding written out as \xNN, so that nothing reaches the
// terminal as a control sequence).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 1234567 as "1,234,567" (or "1.234.567", "1 234 567", ... as the locale
// groups digits).
std::string Grouped(std::uint64_t value);

// A count and what it counts, grouped: "1 pass", "1,200 passes".
std::string Counted(std::uint64_t value, std::string_view one, std::string_view many);

// The text with every byte that is not printable escaped as \xNN. In a
// UTF-8 locale whole UTF-8 characters pass, but not the C1 controls
// (U+0080 to U+009F); elsewhere only printable ASCII does.
std::string Printable(std::string_view text);
