// The raster operations of the drawing surface.
#include "graph/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graph/font8x8.h"

namespace {

constexpr int kNear = 8;  // pixels between two rectangles that are merged

long Area(const Rect& r) { return static_cast<long>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1); }

bool Near(const Rect& a, const Rect& b) {
  return b.x0 <= a.x1 + kNear && a.x0 <= b.x1 + kNear && b.y0 <= a.y1 + kNear && a.y0 <= b.y1 + kNear;
}

}  // namespace

void DirtyRegion::Add(const Rect& r) {
  if (r.Empty()) return;
  for (int i = 0; i < count; ++i)
    if (Near(rects[i], r)) return rects[i].Add(r);
  if (count < kMaxRects) {
    rects[count++] = r;
    return;
  }
  // Full: widen the one that grows the least.
  int best = 0;
  long bestGrowth = -1;
  for (int i = 0; i < count; ++i) {
    Rect u = rects[i];
    u.Add(r);
    const long growth = Area(u) - Area(rects[i]);
    if (bestGrowth < 0 || growth < bestGrowth) best = i, bestGrowth = growth;
  }
  rects[best].Add(r);
}

void Surface::Reset(int w, int h) {
  width = w;
  height = h;
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // Release the old pixels first: the new ones must not need room for both.
  std::vector<std::uint8_t>().swap(pixels);
  std::vector<std::uint64_t>().swap(fillSeen);
  std::vector<std::uint32_t>().swap(fillStack);
  pixels.assign(n, 0);
}

void RasterLine(Surface& s, Rect& changed, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    RasterPixel(s, changed, x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * error;
    if (e2 >= dy) error += dy, x1 += sx;
    if (e2 <= dx) error += dx, y1 += sy;
  }
}

namespace {

// The pixels a..b (either order) of row y, clipped once.
inline void Row(Surface& s, Rect& changed, int y, int a, int b, std::uint8_t colour) {
  if (a > b) std::swap(a, b);
  if (y < 0 || y >= s.height || b < 0 || a >= s.width) return;
  a = std::max(a, 0), b = std::min(b, s.width - 1);
  std::uint8_t* row = &s.pixels[static_cast<std::size_t>(y) * s.width];
  for (int x = a; x <= b; ++x) row[x] = colour;
  changed.Add(a, y), changed.Add(b, y);
}

// The pixels a..b (either order) of column x, clipped once.
inline void Column(Surface& s, Rect& changed, int x, int a, int b, std::uint8_t colour) {
  if (a > b) std::swap(a, b);
  if (x < 0 || x >= s.width || b < 0 || a >= s.height) return;
  a = std::max(a, 0), b = std::min(b, s.height - 1);
  for (int y = a; y <= b; ++y) s.pixels[static_cast<std::size_t>(y) * s.width + x] = colour;
  changed.Add(x, a), changed.Add(x, b);
}

}  // namespace

void RasterRectangleClipped(Surface& s, Rect& changed, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  // The four lines are horizontal and vertical: the same pixels as RasterLine
  // gives them, drawn as clipped spans.
  Row(s, changed, y1, x1, x2 - 1, colour);     // top
  Column(s, changed, x1, y1 + 1, y2, colour);  // left
  Column(s, changed, x2, y1, y2 - 1, colour);  // right
  Row(s, changed, y2, x1 + 1, x2, colour);     // bottom
}

void RasterCircle(Surface& s, Rect& changed, int cx, int cy, int radius, std::uint8_t colour) {
  // Midpoint circle: one point per column in each octant, mirrored eight ways.
  int x = 0, y = radius, d = 1 - radius;
  while (x <= y) {
    const int px[8] = {x, y, y, x, -x, -y, -y, -x};
    const int py[8] = {y, x, -x, -y, -y, -x, x, y};
    for (int k = 0; k < 8; ++k) RasterPixel(s, changed, cx + px[k], cy + py[k], colour);
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
}

void RasterFloodFill(Surface& s, Rect& changed, int x, int y, std::uint8_t border, std::uint8_t colour) {
  if (!s.Contains(x, y) || s.At(x, y) == border) return;
  // Scan-line fill of the 4-connected region of pixels that are not of the
  // border colour. A pixel's own colour does not matter, so "done" is kept in
  // the seen bits, not read from the surface. The stack holds the start of
  // each run still to fill, one per run of a neighbouring row, so it stays
  // small for the shapes drawn here and never recurses.
  const std::size_t w = static_cast<std::size_t>(s.width);
  const std::size_t words = (s.pixels.size() + 63) / 64;
  if (s.fillSeen.size() != words)
    s.fillSeen.assign(words, 0);
  else
    std::fill(s.fillSeen.begin(), s.fillSeen.end(), 0);
  auto seen = [&](std::size_t at) { return (s.fillSeen[at / 64] >> (at % 64)) & 1; };
  auto open = [&](std::size_t at) { return s.pixels[at] != border && !seen(at); };
  s.fillStack.clear();
  s.fillStack.push_back(static_cast<std::uint32_t>(static_cast<std::size_t>(y) * w + x));
  while (!s.fillStack.empty()) {
    const std::size_t at = s.fillStack.back();
    s.fillStack.pop_back();
    if (!open(at)) continue;
    const std::size_t row = at / w * w;
    std::size_t left = at, right = at;
    while (left > row && open(left - 1)) --left;
    while (right + 1 < row + w && open(right + 1)) ++right;
    for (std::size_t p = left; p <= right; ++p) {
      s.pixels[p] = colour;
      s.fillSeen[p / 64] |= std::uint64_t{1} << (p % 64);
    }
    const int py = static_cast<int>(at / w);
    changed.Add(static_cast<int>(left - row), py), changed.Add(static_cast<int>(right - row), py);
    // One seed for each run of open pixels above and below the span.
    for (const int ny : {py - 1, py + 1}) {
      if (ny < 0 || ny >= s.height) continue;
      const std::size_t shift = static_cast<std::size_t>(ny) * w;
      bool inRun = false;
      for (std::size_t p = left - row; p <= right - row; ++p) {
        const bool o = open(shift + p);
        if (o && !inRun) s.fillStack.push_back(static_cast<std::uint32_t>(shift + p));
        inRun = o;
      }
    }
  }
}

void RasterText(Surface& s, Rect& changed, int x, int y, const char* text, std::uint8_t colour) {
  if (!s.Contains(x, y)) return;
  for (int cell = 0; text[cell] != '\0'; ++cell) {
    const std::uint8_t* rows = GlyphRows(static_cast<unsigned char>(text[cell]));
    if (rows == nullptr) continue;
    const int left = x + kFontCell * cell;
    if (left >= s.width) break;
    for (int row = 0; row < kFontCell; ++row)
      for (int col = 0; col < kFontCell; ++col)
        if (rows[row] & (0x80 >> col)) RasterPixel(s, changed, left + col, y + row, colour);
  }
}
