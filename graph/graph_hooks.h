// What the Graph library offers beyond the programs' calls: reading the
// surface and following its changes, for the recording, the canvas and the
// tests, and whether the window is gone, for the driver.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "graph/surface.h"

// A copy of the surface as it stands.
struct SurfaceCopy {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
SurfaceCopy CopySurface();

// Calls read(surface, context) with the surface held still; no copy.
void ReadSurface(void (*read)(const Surface& surface, void* context), void* context);
template <typename Read>
void ReadSurface(Read&& read) {
  ReadSurface([](const Surface& s, void* c) { (*static_cast<std::remove_reference_t<Read>*>(c))(s); }, &read);
}

// Called after every drawing call that changed pixels, with the surface and
// the changed rectangle. One observer at a time, the last set: the canvas
// backend's (which presents what changed), a recording's (which makes each
// frame of what changed, formats/recording.h) or a test's, never two at once
// in one process (the page records in an instance of its own).
using ChangeObserver = void (*)(const Surface& surface, const Rect& changed);
void SetChangeObserver(ChangeObserver observer);

// True once the window is gone (closed by the user, or its display lost).
bool WindowGone();
