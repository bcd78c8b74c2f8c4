// The box of surface pixels a program's picture takes at its start and keeps
// near: its discs as they are drawn (round), its views' labels, and about
// each view's centre the circles through the bodies' first places, which
// their first orbits keep near (squeezed up and down as the screen mapping
// squeezes the model). The web page fits its view to it.
#pragma once

#include "core/model.h"

struct SceneBox {
  int x0, y0, x1, y1;  // inclusive; not clipped to the surface
};

SceneBox SceneBoxOf(const VariantParameters<Model::Spatial>& p);
SceneBox SceneBoxOf(const VariantParameters<Model::Planar>& p);
