// The constants of the two display styles: colours, disc radii and labels.
#pragma once

#include <cstdint>

#include "graph/palette.h"

// SceneBoxOf reads discRadius and both labels too, so changing them moves the box the web page
// fits its view to.
struct SpatialStyle {
  static constexpr std::uint16_t backgroundColour = colour::Black;
  // In pixels; a circle of this radius is drawn at each view's centre and flood-filled with
  // discColour.
  static constexpr std::uint16_t discRadius = 45;
  static constexpr std::uint16_t discColour = colour::Blue;
  static constexpr std::uint16_t labelColour = colour::LightGrey;
  static constexpr std::uint16_t bodyColour1 = colour::LightCyan;
  static constexpr std::uint16_t bodyColour2 = colour::LightRed;
  // Drawn from column 0 at the upper centre's row; lowerLabel likewise at the lower one.
  static constexpr const char* upperLabel = "Rovina xz";
  static constexpr const char* lowerLabel = "Rovina xy";
};

struct PlanarStyle {
  static constexpr std::uint16_t backgroundColour = colour::Black;
  static constexpr std::uint16_t discRadius = 9;
  static constexpr std::uint16_t discColour = colour::Yellow;
  static constexpr std::uint16_t bodyColour1 = colour::LightCyan;
  static constexpr std::uint16_t bodyColour2 = colour::LightRed;
  // Same as backgroundColour, so a body's erased square shows background again.
  static constexpr std::uint16_t eraseColour = colour::Black;
  // One pixel, set on the old square's top row each pass.
  static constexpr std::uint16_t trailColour1 = colour::Blue;
  static constexpr std::uint16_t trailColour2 = colour::Red;
};
