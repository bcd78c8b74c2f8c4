// The scene's box (display/scene_box.h), from the styles' own constants, the
// font's cells and the screen mapping's aspect divisor.
#include "display/scene_box.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/screen_mapping.h"
#include "display/style.h"
#include "graph/font8x8.h"

namespace {

// A box of real-valued extents, taken out to whole pixels at the end.
struct Extent {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  void Add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  // A disc as the raster draws it: as wide as it is high.
  void AddDisc(int cx, int cy, int radius) {
    Add(cx - radius, cy - radius);
    Add(cx + radius, cy + radius);
  }
  // A circle of `radius` model units about a view's centre, as the screen
  // mapping shows it: its rows divided by the aspect divisor.
  void AddOrbit(int cx, int cy, double radius) {
    const double rows = radius / D(AspectDivisor);
    Add(cx - radius, cy - rows);
    Add(cx + radius, cy + rows);
  }
  // A label's cells, its first cell's top-left corner at (x, y).
  void AddLabel(int x, int y, const char* text) {
    Add(x, y);
    Add(x + kFontCell * static_cast<double>(std::strlen(text)) - 1, y + kFontCell - 1);
  }
  SceneBox Pixels() const {
    return {static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
            static_cast<int>(std::ceil(y1))};
  }
};

}  // namespace

SceneBox SceneBoxOf(const VariantParameters<Model::Spatial>& p) {
  using S = SpatialStyle;
  const auto& s = p.initialState;
  Extent e;
  for (const int row : {p.upperCentreY, p.lowerCentreY}) {
    e.AddDisc(p.centreX, row, S::discRadius);
    e.AddLabel(0, row, row == p.upperCentreY ? S::upperLabel : S::lowerLabel);
    e.AddOrbit(p.centreX, row, std::hypot(s[1], s[3], s[5]));
    e.AddOrbit(p.centreX, row, std::hypot(s[7], s[9], s[11]));
  }
  return e.Pixels();
}

SceneBox SceneBoxOf(const VariantParameters<Model::Planar>& p, double shownRadius) {
  const auto& s = p.initialState;
  Extent e;
  e.AddDisc(p.centreX, p.centreY, PlanarStyle::discRadius);
  // A body is a square of 2x2 pixels from its place: its circle reaches 2 further.
  if (shownRadius > 0) {
    e.AddOrbit(p.centreX, p.centreY, shownRadius + 2);
  } else {
    e.AddOrbit(p.centreX, p.centreY, std::hypot(s[1], s[3]) + 2);
    e.AddOrbit(p.centreX, p.centreY, std::hypot(s[5], s[7]) + 2);
  }
  return e.Pixels();
}
