// The palette of the 256-colour surface. It never changes while a program
// runs. Indices 0-15 are the standard sixteen colours; the rest are black.
#pragma once

#include <array>
#include <cstdint>

struct Rgb {
  std::uint8_t r, g, b;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr int kPaletteSize = 256;

// The standard sixteen colours by name: their palette indices.
namespace colour {
// clang-format off
enum Colour : std::uint16_t {
  Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};
}  // namespace colour

// Red, green, blue of each standard colour, in the order of Colour.
inline constexpr std::array<Rgb, 16> kStandardColours{{
    {0, 0, 0},      {0, 0, 168},    {0, 168, 0},    {0, 168, 168},  {168, 0, 0},    {168, 0, 168},
    {168, 84, 0},   {168, 168, 168}, {84, 84, 84},  {84, 84, 252},  {84, 252, 84},  {84, 252, 252},
    {252, 84, 84},  {252, 84, 252}, {252, 252, 84}, {252, 252, 252},
}};
// clang-format on

constexpr Rgb PaletteColour(std::uint8_t index) {
  return index < kStandardColours.size() ? kStandardColours[index] : Rgb{0, 0, 0};
}

// The whole palette in a window system's own colour type: out[i] =
// convert(PaletteColour(i)).
template <typename Colour, typename Convert>
void ConvertPalette(Colour (&out)[kPaletteSize], Convert convert) {
  for (int i = 0; i < kPaletteSize; ++i) out[i] = convert(PaletteColour(static_cast<std::uint8_t>(i)));
}
