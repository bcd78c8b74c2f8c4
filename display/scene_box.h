// The box of surface pixels a program's picture takes at its start and keeps
// near: its discs as they are drawn (round), its views' labels, and about
// each view's centre the circles through the bodies' first places, which
// their first orbits keep near (squeezed up and down as the screen mapping
// squeezes the model). The web page fits its view to it.
//
// A planar program whose bodies do not keep near their first places (one
// leaves, the other falls to a small orbit) is better seen on a circle of
// its own: `shownRadius` (model units about the centre), when it is more than
// zero, takes the place of the circles through the first places.
#pragma once

#include "core/model.h"

struct SceneBox {
  int x0, y0, x1, y1;  // inclusive; not clipped to the surface
};

SceneBox SceneBoxOf(const VariantParameters<Model::Spatial>& p);
SceneBox SceneBoxOf(const VariantParameters<Model::Planar>& p, double shownRadius = 0);
