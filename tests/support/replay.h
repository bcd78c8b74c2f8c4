// Test support: which pass of a program's run a screenshot of its window
// shows, found by replaying the run headless and comparing after every
// drawing call.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "graph/palette.h"
#include "programs/catalogue.h"
#include "programs/program_pass.h"
#include "tests/support/x11_window.h"

// Follows a headless replay call by call, counting the pixels that differ
// from the screenshot, so a match is seen at any drawing call of any pass.
struct Replay {
  static inline std::vector<std::uint8_t> shot;    // palette index per pixel; 255: no palette colour
  static inline std::vector<std::uint8_t> shadow;  // the replay's surface as last seen
  static inline long mismatches = 0;
  static inline bool matched = false;

  static void OnChange(const Surface& s, const Rect& r) {
    if (shadow.empty()) {  // the first change of the run: the surface was black
      shadow.assign(s.pixels.size(), 0);
      mismatches = 0;
      for (std::uint8_t p : shot) mismatches += p != 0;
    }
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * s.width + x;
        const std::uint8_t now = s.pixels[i], was = shadow[i];
        if (now == was) continue;
        mismatches += (was == shot[i]) - (now == shot[i]);
        shadow[i] = now;
      }
    if (mismatches == 0) matched = true;
  }
};

// The pass during which the replay showed exactly the screenshot, or -1.
template <Model M>
long FindInRun(const VariantParameters<M>& p, const WindowImage& image, long maxPasses) {
  Replay::shot.assign(static_cast<std::size_t>(image.width) * image.height, 255);
  for (std::size_t i = 0; i < Replay::shot.size(); ++i)
    for (int c = 0; c < 16; ++c)
      if (image.pixels[i] == PaletteColour(static_cast<std::uint8_t>(c)))
        Replay::shot[i] = static_cast<std::uint8_t>(c);
  Replay::shadow.clear();
  Replay::matched = false;
  SetHeadlessSize(image.width, image.height);
  SetChangeObserver(Replay::OnChange);
  StartProgram(p);
  long found = Replay::matched ? 0 : -1;
  for (long pass = 1; found < 0 && pass <= maxPasses; ++pass) {
    RunPass(p);
    if (Replay::matched) found = pass;
  }
  SetChangeObserver(nullptr);
  return found;
}
