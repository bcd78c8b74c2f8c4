// Test support: the sixteen colours the programs are defined with (red,
// green, blue on a scale of 0 to 255), written out here from the programs'
// colour table, not taken from the code: a picture, a PNG and a GIF must
// show exactly these.
#pragma once

#include <array>
#include <cstdint>

struct ColourRow {
  const char* name;
  std::uint8_t red, green, blue;
};

inline constexpr std::array<ColourRow, 16> kProgramColours{{
    {"black", 0, 0, 0},
    {"blue", 0, 0, 168},
    {"green", 0, 168, 0},
    {"cyan", 0, 168, 168},
    {"red", 168, 0, 0},
    {"magenta", 168, 0, 168},
    {"brown", 168, 84, 0},
    {"light grey", 168, 168, 168},
    {"dark grey", 84, 84, 84},
    {"light blue", 84, 84, 252},
    {"light green", 84, 252, 84},
    {"light cyan", 84, 252, 252},
    {"light red", 252, 84, 84},
    {"light magenta", 252, 84, 252},
    {"yellow", 252, 252, 84},
    {"white", 252, 252, 252},
}};
