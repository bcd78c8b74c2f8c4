// The canvas backend: the surface shown on a web page's <canvas>, on the
// page's one thread, so the front takes no lock.
//
// The change observer collects the rectangles each drawing call changes;
// PresentToCanvas, once an animation frame, turns them into RGBA and hands
// them to the page (web/page.js: Module.orbitsCanvas.put), which copies just
// those rectangles. Closing takes the canvas off the page, as a window
// closes.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "graph/canvas.h"
#include "graph/graph_backend.h"
#include "graph/graph_hooks.h"
#include "graph/palette.h"

namespace {

struct Canvas {
  int width = 640;
  int height = 480;
  DirtyRegion pending;                // changed since the last present
  std::uint32_t rgba[kPaletteSize];   // the palette as canvas pixels (R, G, B, A bytes in memory)
  std::vector<std::uint32_t> pixels;  // the canvas's backing store, width by height
};
Canvas canvas;

void Collect(const Surface&, const Rect& changed) { canvas.pending.Add(changed); }

void Put(const Surface& s) {
  for (int i = 0; i < canvas.pending.count; ++i) {
    const Rect& r = canvas.pending.rects[i];
    for (int y = r.y0; y <= r.y1; ++y) {
      std::uint32_t* row = &canvas.pixels[static_cast<std::size_t>(y) * s.width];
      for (int x = r.x0; x <= r.x1; ++x) row[x] = canvas.rgba[s.At(x, y)];
    }
    EM_ASM({ Module.orbitsCanvas.put($0, $1, $2, $3, $4, $5, $6); }, canvas.pixels.data(), s.width, s.height, r.x0,
           r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
  }
  canvas.pending.Clear();
}

}  // namespace

extern const bool kBackendHasWindowThread = false;

void SetCanvasSize(int width, int height) {
  canvas.width = width;
  canvas.height = height;
}

bool BackendOpen() {
  ResizeSurface(canvas.width, canvas.height);
  ConvertPalette(canvas.rgba, [](Rgb c) { return 0xFF000000u | c.b << 16 | c.g << 8 | c.r; });
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, canvas.rgba[0]);
  canvas.pending.Clear();
  canvas.pending.Add(Rect{0, 0, canvas.width - 1, canvas.height - 1});
  SetChangeObserver(Collect);
  EM_ASM({ Module.orbitsCanvas.open($0, $1); }, canvas.width, canvas.height);
  return true;
}

void BackendClose() {
  EM_ASM({ Module.orbitsCanvas.close(); });
}

void BackendChanged() {}

void PresentToCanvas() {
  ReadSurface([](const Surface& s) { Put(s); });
}
