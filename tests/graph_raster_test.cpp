// The Graph library on the headless surface, pixel for pixel.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/font8x8.h"
#include "graph/graph.h"
#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "graph/palette.h"
#include "tests/support/colour_table.h"

namespace {

using Pixel = std::pair<int, int>;

// A fresh small surface for every test; Fresh() opens a new one within a
// test: black, default settings, nothing drawn.
class Raster : public ::testing::Test {
 protected:
  static constexpr int kWidth = 40, kHeight = 30;
  void SetUp() override { Fresh(); }
  static void Fresh() {
    SetHeadlessSize(kWidth, kHeight);
    std::int16_t driver = Detect, mode = 0;
    InitGraph(driver, mode, " ");
    ASSERT_EQ(GraphResult(), grOk);
  }
  // The pixels that are not black.
  static std::set<Pixel> Lit() {
    const SurfaceCopy s = CopySurface();
    std::set<Pixel> lit;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (s.At(x, y) != 0) lit.insert({x, y});
    return lit;
  }
  static int At(int x, int y) { return CopySurface().At(x, y); }
};

TEST_F(Raster, StartsBlackWithTheDefaults) {
  EXPECT_EQ(GetMaxX(), kWidth - 1);
  EXPECT_EQ(GetMaxY(), kHeight - 1);
  EXPECT_TRUE(Lit().empty());
  Line(0, 0, 3, 0);  // default colour, solid, one pixel wide
  EXPECT_EQ(Lit(), (std::set<Pixel>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
}

// The palette: the sixteen colours of the programs' table, black beyond.
TEST(Palette, IsTheProgramsColourTable) {
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb c = PaletteColour(static_cast<std::uint8_t>(i));
    const ColourRow expected = i < 16 ? kProgramColours[static_cast<std::size_t>(i)] : ColourRow{"black", 0, 0, 0};
    EXPECT_TRUE(c.r == expected.red && c.g == expected.green && c.b == expected.blue) << i << " " << expected.name;
  }
}

// Lines in every octant, from the pixels' own rule: along the longer axis
// one pixel per step, on the other axis the pixel nearest the true line,
// and where the line passes exactly half-way, the one toward the end point
// (so a line and its reverse differ only at their ties). Worked out apart
// from the code, with exact fractions.
TEST_F(Raster, LinesTakeTheNearestPixelsTiesTowardTheEnd) {
  const struct {
    int x1, y1, x2, y2;
    std::vector<Pixel> pixels;
  } cases[] = {
      {10, 10, 16, 13, {{10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}, {15, 13}, {16, 13}}},
      {10, 10, 13, 16, {{10, 10}, {11, 11}, {11, 12}, {12, 13}, {12, 14}, {13, 15}, {13, 16}}},
      {10, 10, 7, 16, {{10, 10}, {9, 11}, {9, 12}, {8, 13}, {8, 14}, {7, 15}, {7, 16}}},
      {10, 10, 4, 13, {{10, 10}, {9, 11}, {8, 11}, {7, 12}, {6, 12}, {5, 13}, {4, 13}}},
      {10, 10, 4, 7, {{10, 10}, {9, 9}, {8, 9}, {7, 8}, {6, 8}, {5, 7}, {4, 7}}},
      {10, 10, 7, 4, {{10, 10}, {9, 9}, {9, 8}, {8, 7}, {8, 6}, {7, 5}, {7, 4}}},
      {10, 10, 13, 4, {{10, 10}, {11, 9}, {11, 8}, {12, 7}, {12, 6}, {13, 5}, {13, 4}}},
      {10, 10, 16, 7, {{10, 10}, {11, 9}, {12, 9}, {13, 8}, {14, 8}, {15, 7}, {16, 7}}},
      {10, 10, 14, 11, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 11}}},
      {14, 11, 10, 10, {{14, 11}, {13, 11}, {12, 10}, {11, 10}, {10, 10}}},
      {10, 10, 13, 13, {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
      {10, 10, 10, 6, {{10, 10}, {10, 9}, {10, 8}, {10, 7}, {10, 6}}},
      {3, 5, 3, 5, {{3, 5}}},
  };
  for (const auto& c : cases) {
    Fresh();
    SetColor(14);
    Line(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1), static_cast<std::int16_t>(c.x2),
         static_cast<std::int16_t>(c.y2));
    EXPECT_EQ(Lit(), std::set<Pixel>(c.pixels.begin(), c.pixels.end()))
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  }
}

TEST_F(Raster, PutPixelClipsAtEveryEdgeAndReadsSigned16Bit) {
  const struct {
    int x, y;
    bool shown;
  } cases[] = {
      {0, 0, true},         {kWidth - 1, kHeight - 1, true},
      {-1, 5, false},       {kWidth, 5, false},
      {5, -1, false},       {5, kHeight, false},
      {-32768, 0, false},   {32767, 32767, false},
      {65536 + 7, 3, true},  // wraps to column 7
  };
  for (const auto& c : cases) {
    Fresh();
    PutPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 12);
    const std::set<Pixel> lit = Lit();
    EXPECT_EQ(lit.size(), c.shown ? 1u : 0u) << c.x << "," << c.y;
    if (c.shown) EXPECT_EQ(At(static_cast<std::int16_t>(c.x), c.y), 12);
  }
}

TEST_F(Raster, PutPixelLeavesTheDrawingColourAlone) {
  SetColor(4);
  PutPixel(1, 1, 14);
  Line(2, 2, 2, 2);
  EXPECT_EQ(At(1, 1), 14);
  EXPECT_EQ(At(2, 2), 4);
}

// What an observer (a recording, a window) is told: a pixel drawn in the
// colour it already has is no change, so a trail drawn over itself is none.
TEST_F(Raster, APixelSetToItsOwnColourIsNoChange) {
  static std::vector<Rect> seen;
  seen.clear();
  SetChangeObserver([](const Surface&, const Rect& changed) { seen.push_back(changed); });
  PutPixel(3, 4, 12);
  PutPixel(3, 4, 12);  // the same colour again
  PutPixel(3, 4, 0);   // back to black
  SetColor(0);
  Line(5, 5, 6, 5);  // black over black
  SetChangeObserver(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  for (const Rect& r : seen) EXPECT_TRUE(r.x0 == 3 && r.y0 == 4 && r.x1 == 3 && r.y1 == 4);
}

// Rectangle is four lines, top, left, right, bottom, sharing no end point: a
// 2x2 one sets exactly its four pixels, each clipped by itself.
TEST_F(Raster, RectangleIsFourLinesAndMakesTheDot) {
  const struct {
    const char* what;
    int x1, y1, x2, y2;
    std::set<Pixel> lit;
  } cases[] = {
      {"the 2x2 dot", 5, 6, 6, 7, {{5, 6}, {6, 6}, {5, 7}, {6, 7}}},
      {"a larger outline",
       2,
       2,
       5,
       4,
       {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {2, 3}, {5, 3}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
      {"across the top-left corner", -1, -1, 0, 0, {{0, 0}}},
      {"across the right edge", kWidth - 1, 3, kWidth, 4, {{kWidth - 1, 3}, {kWidth - 1, 4}}},
      {"across the bottom edge", 3, kHeight - 1, 4, kHeight, {{3, kHeight - 1}, {4, kHeight - 1}}},
      {"just off the left", -2, 3, -1, 4, {}},
      {"just off the top", 3, -2, 4, -1, {}},
      {"just off the right", kWidth, 3, kWidth + 1, 4, {}},
      {"just off the bottom", 3, kHeight, 4, kHeight + 1, {}},
      {"far off, wrapped", -32768, -32768, -32767, -32767, {}},
  };
  for (const auto& c : cases) {
    Fresh();
    SetColor(11);
    Rectangle(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1), static_cast<std::int16_t>(c.x2),
              static_cast<std::int16_t>(c.y2));
    EXPECT_EQ(Lit(), c.lit) << c.what;
  }
}

TEST_F(Raster, FilledCircleIsRoundAndSolid) {
  SetColor(1);
  SetFillStyle(SolidFill, 1);
  Circle(20, 15, 9);
  FloodFill(20, 15, 1);
  const SurfaceCopy s = CopySurface();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - 20, dy = y - 15, d2 = dx * dx + dy * dy;
      if (d2 <= 8 * 8) EXPECT_EQ(s.At(x, y), 1) << x << "," << y;    // inside
      if (d2 >= 10 * 10) EXPECT_EQ(s.At(x, y), 0) << x << "," << y;  // outside
    }
  // Equally round across and up, and symmetric in all eight directions.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int mx = 40 - x, ty = 15 + (x - 20), tx = 20 + (y - 15);
      if (mx >= 0 && mx < kWidth) EXPECT_EQ(s.At(x, y), s.At(mx, y));
      if (ty >= 0 && ty < kHeight && tx >= 0 && tx < kWidth) EXPECT_EQ(s.At(x, y), s.At(tx, ty));
    }
  EXPECT_EQ(s.At(20, 6), 1);
  EXPECT_EQ(s.At(29, 15), 1);
  EXPECT_EQ(s.At(20, 5), 0);
}

TEST_F(Raster, CircleOutlineIsOnePixelWide) {
  SetColor(14);
  Circle(20, 15, 9);
  const std::set<Pixel> lit = Lit();
  for (const Pixel& p : lit) {
    const int dx = p.first - 20, dy = p.second - 15;
    const int d2 = dx * dx + dy * dy;
    EXPECT_GE(d2, 8 * 8 + 1);
    EXPECT_LE(d2, 9 * 9 + 9);
  }
  // Every column of the upper half holds one outline pixel at most away from the ends.
  EXPECT_EQ(lit.count({20, 6}) + lit.count({20, 7}), 1u);
}

// The outline of a circle, exactly: for each radius the first octant's row
// offset per column (x = 0, 1, ... while x <= y), worked out by hand from the
// midpoint rule (a column steps down a row when the midpoint between the two
// candidate pixels lies outside the circle) and checked against the distance
// from the centre (every pixel within half a pixel of the radius). The other
// seven octants are its mirror images.
struct CircleCase {
  int radius;
  std::vector<int> octant;
};

const CircleCase kCircles[] = {
    {0, {0}},
    {1, {1}},
    {2, {2, 2}},
    {9, {9, 9, 9, 8, 8, 7, 7}},
    {45, {45, 45, 45, 45, 45, 45, 45, 44, 44, 44, 44, 44, 43, 43, 43, 42, 42,
          42, 41, 41, 40, 40, 39, 39, 38, 37, 37, 36, 35, 34, 34, 33, 32}},
};

std::set<Pixel> CircleAt(int cx, int cy, const CircleCase& c, int width, int height) {
  std::set<Pixel> points;
  for (int x = 0; x < static_cast<int>(c.octant.size()); ++x) {
    const int y = c.octant[static_cast<std::size_t>(x)];
    for (const auto& [px, py] : {Pixel{x, y}, Pixel{y, x}, Pixel{y, -x}, Pixel{x, -y}, Pixel{-x, -y}, Pixel{-y, -x},
                                 Pixel{-y, x}, Pixel{-x, y}})
      if (cx + px >= 0 && cx + px < width && cy + py >= 0 && cy + py < height) points.insert({cx + px, cy + py});
  }
  return points;
}

TEST(CircleOutline, IsExactlyTheMidpointPixelsForEveryRadius) {
  constexpr int kSide = 100;
  for (const CircleCase& c : kCircles) {
    SetHeadlessSize(kSide, kSide);
    std::int16_t driver = Detect, mode = 0;
    InitGraph(driver, mode, " ");
    SetColor(14);
    Circle(50, 50, static_cast<std::uint16_t>(c.radius));
    const SurfaceCopy s = CopySurface();
    std::set<Pixel> lit;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (s.At(x, y) != 0) lit.insert({x, y});
    EXPECT_EQ(lit, CircleAt(50, 50, c, kSide, kSide)) << "radius " << c.radius;
  }
  // The radius-9 outline has 52 pixels.
  EXPECT_EQ(CircleAt(50, 50, kCircles[3], kSide, kSide).size(), 52u);
}

TEST_F(Raster, CircleOutlineIsClippedPixelByPixel) {
  SetColor(14);
  Circle(2, 27, 9);  // near the bottom-left corner: most of it is off the surface
  EXPECT_EQ(Lit(), CircleAt(2, 27, kCircles[3], kWidth, kHeight));
}

TEST_F(Raster, FloodFillBoundaries) {
  SetColor(1);
  Rectangle(2, 2, 8, 8);
  SetFillStyle(SolidFill, 4);
  FloodFill(0, 0, 1);  // outside: everything up to the border
  const SurfaceCopy outside = CopySurface();
  EXPECT_EQ(outside.At(0, 0), 4);
  EXPECT_EQ(outside.At(kWidth - 1, kHeight - 1), 4);
  EXPECT_EQ(outside.At(5, 5), 0);  // the inside is not reached
  EXPECT_EQ(outside.At(2, 2), 1);  // the border keeps its colour

  Fresh();
  SetColor(1);
  Rectangle(2, 2, 8, 8);
  SetFillStyle(SolidFill, 4);
  FloodFill(2, 2, 1);  // starts on its border: nothing
  EXPECT_EQ(Lit().size(), 24u);
  FloodFill(-1, 5, 1);  // off the surface: nothing
  FloodFill(5, kHeight, 1);
  EXPECT_EQ(Lit().size(), 24u);

  // Only the border colour bounds the region: pixels that already have the
  // fill colour (a wall of it across the inside) or another colour are
  // painted through, not taken as a boundary.
  SetColor(4);
  Line(5, 3, 5, 7);
  PutPixel(6, 6, 9);
  FloodFill(3, 3, 1);
  const SurfaceCopy inside = CopySurface();
  for (int y = 3; y <= 7; ++y)
    for (int x = 3; x <= 7; ++x) EXPECT_EQ(inside.At(x, y), 4) << x << "," << y;
  EXPECT_EQ(inside.At(0, 0), 0) << "the outside is not reached";
}

TEST_F(Raster, FloodFillOfTheWholeLargeSurfaceNeedsNoDeepStack) {
  SetHeadlessSize(1920, 1080);
  std::int16_t driver = Detect, mode = 0;
  InitGraph(driver, mode, " ");
  SetFillStyle(SolidFill, 2);
  FloodFill(960, 540, 15);
  const SurfaceCopy s = CopySurface();
  EXPECT_EQ(s.At(0, 0), 2);
  EXPECT_EQ(s.At(1919, 1079), 2);
}

TEST_F(Raster, TextSetsOnlyGlyphPixelsAndClips) {
  PutPixel(0, 0, 9);  // a pixel inside the first cell that the glyph leaves alone
  ASSERT_EQ(GlyphRows('A')[0] & 0x80, 0);
  SetColor(7);
  OutTextXY(0, 0, "A");
  const SurfaceCopy s = CopySurface();
  EXPECT_EQ(s.At(0, 0), 9);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      if (row + col > 0) EXPECT_EQ(s.At(col, row), (GlyphRows('A')[row] & (0x80 >> col)) ? 7 : 0);

  // Across the right and bottom edges: the part on the surface.
  Fresh();
  SetColor(7);
  OutTextXY(kWidth - 4, kHeight - 3, "MM");
  for (const Pixel& p : Lit()) {
    EXPECT_GE(p.first, kWidth - 4);
    EXPECT_GE(p.second, kHeight - 3);
    EXPECT_TRUE(GlyphRows('M')[p.second - (kHeight - 3)] & (0x80 >> (p.first - (kWidth - 4))));
  }
  EXPECT_FALSE(Lit().empty());

  // A start point off the surface draws nothing, even where the text would reach it.
  Fresh();
  SetColor(7);
  OutTextXY(-3, 2, "WWWW");
  OutTextXY(2, -1, "WWWW");
  EXPECT_TRUE(Lit().empty());
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::vector<std::uint8_t>> seen;
  for (int c = 0x21; c < 0x7F; ++c) {
    const std::uint8_t* rows = GlyphRows(static_cast<unsigned char>(c));
    ASSERT_NE(rows, nullptr);
    std::vector<std::uint8_t> g(rows, rows + 8);
    EXPECT_TRUE(seen.insert(g).second) << "glyph of '" << static_cast<char>(c) << "' repeats another";
    EXPECT_NE(g, std::vector<std::uint8_t>(8, 0)) << static_cast<char>(c);
    for (std::uint8_t r : g) EXPECT_EQ(r & 0x01, 0) << "column 7 is the gap";  // cells keep a gap
  }
  EXPECT_EQ(GlyphRows(0x7F), nullptr);
  EXPECT_EQ(GlyphRows('\n'), nullptr);
}

TEST(GraphMode, DrawingBeforeInitGraphEndsTheProgram) {
  // A fresh process, in which InitGraph was never called. (An emulated build
  // cannot start its own binary again; there each test has a process of its
  // own anyway.)
  if (std::string(ORBITS_EMULATOR).empty()) GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A fresh process has never called InitGraph.
        SetColor(1);
      },
      ::testing::ExitedWithCode(1), "Error: Not in graphics mode \\(use InitGraph and test GraphResult afterwards\\)");
}

}  // namespace
