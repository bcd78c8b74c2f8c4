// The canvas backend: the surface shown on a web page's <canvas>, on the
// page's one thread, so the front takes no lock.
//
// The change observer collects the rectangles each drawing call changes;
// PresentToCanvas, once an animation frame, turns them into RGBA and hands
// them to the page (web/page.js: Module.orbitsCanvas.put), which copies just
// those rectangles. Closing takes the canvas off the page, as a window
// closes.
#include <emscripten.h>

#include <algorithm>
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
  int scale = 1;
  DirtyRegion pending;                // changed since the last present
  std::uint32_t rgba[kPaletteSize];   // the palette as canvas pixels (R, G, B, A bytes in memory)
  std::vector<std::uint32_t> pixels;  // the canvas's backing store, width * scale by height * scale
};
Canvas canvas;

void Collect(const Surface&, const Rect& changed) { canvas.pending.Add(changed); }

void Put(const Surface& s) {
  const int scale = canvas.scale;
  const int stride = s.width * scale;
  for (int i = 0; i < canvas.pending.count; ++i) {
    const Rect& r = canvas.pending.rects[i];
    for (int y = r.y0; y <= r.y1; ++y) {
      std::uint32_t* row = &canvas.pixels[static_cast<std::size_t>(y) * scale * stride];
      for (int x = r.x0; x <= r.x1; ++x) {
        const std::uint32_t c = canvas.rgba[s.At(x, y)];
        for (int k = 0; k < scale; ++k) row[x * scale + k] = c;
      }
      for (int k = 1; k < scale; ++k)
        std::copy(row + r.x0 * scale, row + (r.x1 + 1) * scale, row + k * stride + r.x0 * scale);
    }
    EM_ASM({ Module.orbitsCanvas.put($0, $1, $2, $3, $4, $5, $6); }, canvas.pixels.data(), stride, s.height * scale,
           r.x0 * scale, r.y0 * scale, (r.x1 - r.x0 + 1) * scale, (r.y1 - r.y0 + 1) * scale);
  }
  canvas.pending.Clear();
}

}  // namespace

extern const bool kBackendHasWindowThread = false;

void SetCanvasSize(int width, int height, int scale) {
  canvas.width = width;
  canvas.height = height;
  canvas.scale = scale;
}

bool BackendOpen() {
  ResizeSurface(canvas.width, canvas.height);
  ConvertPalette(canvas.rgba, [](Rgb c) { return 0xFF000000u | c.b << 16 | c.g << 8 | c.r; });
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height * canvas.scale * canvas.scale,
                       canvas.rgba[0]);
  canvas.pending.Clear();
  canvas.pending.Add(Rect{0, 0, canvas.width - 1, canvas.height - 1});
  SetChangeObserver(Collect);
  EM_ASM({ Module.orbitsCanvas.open($0, $1); }, canvas.width * canvas.scale, canvas.height * canvas.scale);
  return true;
}

void BackendClose() {
  EM_ASM({ Module.orbitsCanvas.close(); });
}

void BackendChanged() {}

void PresentToCanvas() {
  ReadSurface([](const Surface& s) { Put(s); });
}
