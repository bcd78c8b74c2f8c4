// The display on the headless surface: the screen mapping, the dot, both
// scenes, the planar draw/erase/trail rules, the first pass of every program,
// and whole runs against what the test derives from the trajectory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <tuple>
#include <utility>
#include <variant>

#include "crt/crt.h"
#include "display/dot.h"
#include "display/planar_view.h"
#include "display/scene_box.h"
#include "display/screen_mapping.h"
#include "display/spatial_view.h"
#include "display/style.h"
#include "graph/font8x8.h"
#include "graph/graph.h"
#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "programs/driver.h"
#include "tests/support/rows.h"
#include "tests/support/standard_streams.h"

namespace {

using Pixel = std::pair<int, int>;
using Pixels = std::map<Pixel, int>;  // pixel -> colour

void OpenSurface(int width, int height) {
  SetHeadlessSize(width, height);
  std::int16_t driver = Detect, mode = 0;
  InitGraph(driver, mode, " ");
}

// The pixels whose colour differs between two copies, with their new colour.
Pixels Changed(const SurfaceCopy& before, const SurfaceCopy& after) {
  Pixels changed;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x)
      if (before.At(x, y) != after.At(x, y)) changed[{x, y}] = after.At(x, y);
  return changed;
}

Pixels Lit(const SurfaceCopy& s) {
  Pixels lit;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.At(x, y) != 0) lit[{x, y}] = s.At(x, y);
  return lit;
}

TEST(ScreenMapping, ColumnsAndRowsRoundTiesToEvenAndWrap) {
  // Columns wrap modulo 65536 into -32768..32767 both ways: 200 + 32568 is
  // 32768, read as -32768; 200 - 32969 is -32769, read as 32767 (off any
  // surface); 200 - 65736 is -65536, read as 0.
  const struct {
    double coordinate;
    int column;
  } columns[] = {{0.0, 200},        {2.5, 202},        {3.5, 204},    {-0.5, 200},   {-2.5, 198},
                 {32568.0, -32768}, {-32969.0, 32767}, {-65736.0, 0}, {65536.0, 200}};
  for (const auto& c : columns) EXPECT_EQ(PixelX(c.coordinate, 200), c.column) << c.coordinate;
  const struct {
    double coordinate;
    int row;
  } rows[] = {{100.0, 101},
              {-100.0, 249},
              {0.0, 175},
              {67.28, 125},
              // The quotient stays extended: rounded to binary64 first, or
              // divided wholly in binary64, it gives 573.
              {-534.876, 572},
              // Rows leave the signed 16-bit range and wrap: 175 - 33000 and
              // 175 + 33000, less or plus 65536.
              {44404.8, 32711},
              {-44404.8, -32361}};
  for (const auto& r : rows) EXPECT_EQ(PixelY(r.coordinate, 175), r.row) << r.coordinate;
}

// The box a program's scene takes: its discs as drawn (round), its labels'
// 8x8 cells, and the circles through the bodies' first places squeezed by
// 1.3456 (a planar body's 2x2 square reaching 2 further), worked out by hand.
TEST(SceneBox, DiscsLabelsAndTheFirstOrbits) {
  const struct {
    const char* program;
    SceneBox box;
  } cases[] = {
      // Both bodies 100 from the centre: x 320 ± 100; rows 100 − 100/1.3456
      // = 25.68 up to 320 + 74.32; the labels reach column 0.
      {"orbit3d-a", {0, 25, 420, 395}},
      // Body 1 at (415, −60): 419.31 + 2 across, 313.11 rows.
      {"orbit2d-a", {-222, -139, 622, 489}},
      // Both bodies 80 away: 149 ± 82, 175 ± 60.94.
      {"orbit2d-d", {67, 114, 231, 236}},
  };
  for (const auto& c : cases) {
    const SceneBox b = std::visit([](const auto& p) { return SceneBoxOf(p); }, FindProgram(c.program)->parameters);
    EXPECT_EQ(std::tie(b.x0, b.y0, b.x1, b.y1), std::tie(c.box.x0, c.box.y0, c.box.x1, c.box.y1)) << c.program;
  }
}

// A circle of its own in place of the first places: 120 about orbit2d-a's
// centre (200, 175), the square reaching 2 further: x 200 ± 122; rows
// 175 ± 122/1.3456 = 175 ± 90.67, out to whole pixels.
TEST(SceneBox, OnACircleOfItsOwn) {
  const SceneBox b = SceneBoxOf(Row<Model::Planar>("orbit2d-a"), 120);
  EXPECT_EQ(std::tie(b.x0, b.y0, b.x1, b.y1), std::make_tuple(78, 84, 322, 266));
}

TEST(Dot, SetsItsFourPixelsEachClippedByItself) {
  OpenSurface(20, 10);
  DrawDot(19, 4, 12);  // the last visible column: only the square's left column
  EXPECT_EQ(Lit(CopySurface()), (Pixels{{{19, 4}, 12}, {{19, 5}, 12}}));
  OpenSurface(20, 10);
  DrawDot(-1, -1, 12);
  EXPECT_EQ(Lit(CopySurface()), (Pixels{{{0, 0}, 12}}));
  // Colour 0 paints all four black, and the colour stays current.
  OpenSurface(20, 10);
  SetFillStyle(SolidFill, 9);
  FloodFill(0, 0, 15);
  DrawDot(3, 3, 0);
  Line(10, 0, 10, 0);
  const Pixels lit = Lit(CopySurface());
  EXPECT_EQ(lit.size(), 200u - 4u - 1u);
  for (const Pixel& p : {Pixel{3, 3}, Pixel{4, 3}, Pixel{3, 4}, Pixel{4, 4}, Pixel{10, 0}}) EXPECT_EQ(lit.count(p), 0u);
}

TEST(SpatialScene, TwoSolidDiscsAndTheirLabels) {
  OpenSurface(640, 400);
  DrawSpatialScene(320, 100, 320);
  const SurfaceCopy s = CopySurface();
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const int du = (x - 320) * (x - 320) + (y - 100) * (y - 100);
      const int dl = (x - 320) * (x - 320) + (y - 320) * (y - 320);
      const int nearest = std::min(du, dl);
      if (nearest <= 44 * 44)
        ASSERT_EQ(s.At(x, y), 1) << x << "," << y;
      else if (nearest > 46 * 46 && x >= 9 * 8)
        ASSERT_EQ(s.At(x, y), 0) << x << "," << y;
    }
  // The labels: exactly the glyph pixels, light grey, top on the centre rows.
  for (const auto& [row, text] : {std::pair{100, "Rovina xz"}, std::pair{320, "Rovina xy"}})
    for (int cell = 0; text[cell] != '\0'; ++cell)
      for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx)
          EXPECT_EQ(s.At(cell * 8 + gx, row + gy),
                    (GlyphRows(static_cast<unsigned char>(text[cell]))[gy] & (0x80 >> gx)) ? 7 : 0);
}

// The scenes' discs, row by row: the half-width of the solid disc on each row
// away from the centre, 0 to the radius, from the circle's outline worked
// out by hand (the widest outline pixel of each row).
const int kDiscWidths9[] = {9, 9, 9, 8, 8, 7, 7, 6, 4, 2};
const int kDiscWidths45[] = {45, 45, 45, 45, 45, 45, 45, 44, 44, 44, 44, 44, 43, 43, 43, 42, 42, 42, 41, 41, 40, 40, 39,
                             39, 38, 37, 37, 36, 35, 34, 34, 33, 32, 31, 30, 28, 27, 26, 24, 23, 21, 19, 17, 14, 11, 6};

// Every row of the disc about (cx, cy) is solid `colour` from -w to +w and
// not that colour just beyond; the rows above and below it hold none.
void ExpectDisc(const SurfaceCopy& s, int cx, int cy, const int* widths, int radius, int colour) {
  for (int dy = -radius - 1; dy <= radius + 1; ++dy) {
    const int y = cy + dy;
    if (std::abs(dy) > radius) {
      for (int x = cx - radius - 1; x <= cx + radius + 1; ++x) EXPECT_NE(s.At(x, y), colour) << x << "," << y;
      continue;
    }
    const int w = widths[std::abs(dy)];
    for (int x = cx - w; x <= cx + w; ++x) ASSERT_EQ(s.At(x, y), colour) << x << "," << y;
    EXPECT_NE(s.At(cx - w - 1, y), colour) << "left of row " << y;
    EXPECT_NE(s.At(cx + w + 1, y), colour) << "right of row " << y;
  }
}

TEST(Scenes, TheDiscsAreFilledRowByRow) {
  OpenSurface(640, 400);
  DrawSpatialScene(320, 100, 320);
  ExpectDisc(CopySurface(), 320, 100, kDiscWidths45, 45, 1);  // blue
  ExpectDisc(CopySurface(), 320, 320, kDiscWidths45, 45, 1);
  OpenSurface(400, 300);
  DrawPlanarScene(200, 175);
  ExpectDisc(CopySurface(), 200, 175, kDiscWidths9, 9, 14);  // yellow
}

// ---------------------------------------------------------------------------
// Planar plotting, pass by pass, with states made for each rule.

struct PlanarPass {
  double x1, vx1, y1, x2, vx2, y2;
};

// A view whose centre is at (10, 10) on a 30x20 surface without the disc, so
// that only the bodies draw.
PlanarParameters TestView() {
  PlanarParameters p = kOrbit2dA;
  p.centreX = 10;
  p.centreY = 10;
  return p;
}

ModelState<Model::Planar> StateOf(const PlanarPass& p) { return {{p.x1, p.vx1, p.y1, 0, p.x2, p.vx2, p.y2, 0}}; }

// Runs the passes on a fresh surface and returns what shows.
Pixels RunPlanar(std::initializer_list<PlanarPass> passes) {
  OpenSurface(30, 20);
  const PlanarParameters view = TestView();
  bool first = true;
  for (const PlanarPass& pass : passes) {
    const auto s = StateOf(pass);
    if (first) InitPlanarPositions(s, view), first = false;
    PlotPlanarStep(s, view);
  }
  return Lit(CopySurface());
}

// The planar colours by their palette indices: light cyan and light red
// bodies, blue and red trails.
constexpr int kBody1 = 11, kBody2 = 12, kTrail1 = 1, kTrail2 = 4;
constexpr double kFar = 1000;  // body 2 kept off the surface where a case is about body 1

TEST(PlanarPlot, DrawEraseAndTrailRules) {
  const struct {
    const char* what;
    std::initializer_list<PlanarPass> passes;
    Pixels shows;
  } cases[] = {
      {"first pass: drawn and erased at once, trail pixels stay",
       {{0, -1, 0, 5, 1, 0}},
       {{{11, 10}, kTrail1}, {{15, 10}, kTrail2}}},
      {"a move one pixel right: the new square's right column and the trail on the old top-left",
       {{0, 1, 0, kFar, 0, 0}, {1, 1, 0, kFar, 0, 0}},
       {{{12, 10}, kBody1}, {{12, 11}, kBody1}, {{10, 10}, kTrail1}}},
      {"no move: erased completely, only the trail pixel",
       {{0, -1, 0, kFar, 0, 0}, {0, -1, 0, kFar, 0, 0}},
       {{{11, 10}, kTrail1}}},
      {"vx exactly 0: trail on the right pixel", {{0, 0.0, 0, kFar, 0, 0}}, {{{11, 10}, kTrail1}}},
      {"vx -0: trail on the right pixel", {{0, -0.0, 0, kFar, 0, 0}}, {{{11, 10}, kTrail1}}},
      {"vx tiny positive: trail on the left pixel", {{0, 0x1p-1074, 0, kFar, 0, 0}}, {{{10, 10}, kTrail1}}},
      {"a move left and down",
       {{4, -1, 0, kFar, 0, 0}, {2, -1, -1.3456 * 2, kFar, 0, 0}},
       {{{12, 12}, kBody1}, {{13, 12}, kBody1}, {{12, 13}, kBody1}, {{13, 13}, kBody1}, {{15, 10}, kTrail1}}},
      {"overlap: body 2's erase blackens body 1's new square",
       {{0, 1, 0, 1, 1, 0}, {3, 1, 0, 2, 1, 0}},
       // body 1 new at 13..14 drawn, old at 10..11 erased, trail (10,10);
       // body 2 new at 12..13 drawn over body 1's left column, old 11..12 erased.
       {{{13, 10}, kBody2},
        {{13, 11}, kBody2},
        {{14, 10}, kBody1},
        {{14, 11}, kBody1},
        {{10, 10}, kTrail1},
        {{11, 10}, kTrail2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunPlanar(c.passes), c.shows) << c.what;
}

TEST(PlanarPlot, LeavingTheSurfaceAndComingBack) {
  // Body 1 moves right across the right edge (column 29), stays off, comes back.
  OpenSurface(30, 20);
  const PlanarParameters view = TestView();
  auto at = [](double x, double vx) { return StateOf({x, vx, 0, kFar, 0, 0}); };
  InitPlanarPositions(at(17, 1), view);
  PlotPlanarStep(at(17, 1), view);  // drawn at 27..28, erased, trail (27,10)
  PlotPlanarStep(at(19, 1), view);  // new at 29..30: only column 29 shows; old 27..28 erased; trail (27,10)
  EXPECT_EQ(Lit(CopySurface()), (Pixels{{{29, 10}, kBody1}, {{29, 11}, kBody1}, {{27, 10}, kTrail1}}));
  PlotPlanarStep(at(40, 1), view);  // off the surface: the erase at 29 blackens column 29; trail (29,10)
  EXPECT_EQ(Lit(CopySurface()), (Pixels{{{27, 10}, kTrail1}, {{29, 10}, kTrail1}}));
  PlotPlanarStep(at(60, -1), view);  // still off: nothing of it is drawn
  EXPECT_EQ(Lit(CopySurface()), (Pixels{{{27, 10}, kTrail1}, {{29, 10}, kTrail1}}));
  // Back: the new square is drawn where it lies on the surface; the erase and
  // the trail belong to the last off-surface place and are skipped.
  PlotPlanarStep(at(18, -1), view);
  EXPECT_EQ(
      Lit(CopySurface()),
      (Pixels{{{27, 10}, kTrail1}, {{28, 10}, kBody1}, {{28, 11}, kBody1}, {{29, 10}, kBody1}, {{29, 11}, kBody1}}));
  // Wrapped far away: a column 65536 off lands on the surface again.
  EXPECT_EQ(PixelX(65536.0 + 5, 10), 15);
}

// ---------------------------------------------------------------------------
// The first pass of every program: what it adds to the scene.

struct FirstPass {
  const char* program;
  Pixels added;  // pixel -> colour
};

TEST(FirstPass, PlotsTheInitialStateOfEveryProgram) {
  const FirstPass cases[] = {
      {"orbit3d-a", {{{320, 26}, kBody1}, {{320, 320}, kBody1}, {{420, 100}, kBody2}, {{420, 320}, kBody2}}},
      {"orbit3d-b", {{{220, 28}, kBody1}, {{220, 220}, kBody1}, {{320, 50}, kBody2}, {{320, 109}, kBody2}}},
      {"orbit3d-c", {{{468, 50}, kBody1}, {{468, 220}, kBody1}, {{473, 50}, kBody2}, {{473, 220}, kBody2}}},
      {"orbit2d-a", {{{616, 220}, kTrail1}, {{601, 220}, kTrail2}}},
      {"orbit2d-b", {{{300, 175}, kTrail1}, {{550, 220}, kTrail2}}},
      {"orbit2d-c", {{{485, 275}, kTrail1}, {{250, 312}, kTrail2}}},
      {"orbit2d-d", {{{230, 175}, kTrail1}, {{70, 175}, kTrail2}}},
      {"orbit2d-e", {{{400, 175}, kTrail1}, {{1150, 138}, kTrail2}}},
  };
  for (const FirstPass& c : cases) {
    const CatalogueEntry* e = FindProgram(c.program);
    ASSERT_NE(e, nullptr);
    SetHeadlessSize(1920, 1080);
    std::visit([](const auto& p) { StartProgram(p); }, e->parameters);
    const SurfaceCopy scene = CopySurface();
    std::visit([](const auto& p) { Plot(p); }, e->parameters);
    EXPECT_EQ(Changed(scene, CopySurface()), c.added) << c.program;
  }
  // orbit2d-e's body 2 is off a surface narrower than 1150 pixels.
  SetHeadlessSize(1100, 600);
  StartProgram(kOrbit2dE);
  const SurfaceCopy scene = CopySurface();
  Plot(kOrbit2dE);
  EXPECT_EQ(Changed(scene, CopySurface()), (Pixels{{{400, 175}, kTrail1}}));
}

// ---------------------------------------------------------------------------
// Every program's picture at 1280x720 after its first pass and after 3000,
// as FNV-1a hashes of the palette indices, row by row. Recorded once and
// checked by eye against pictures rendered by the tool, and by hand at a few
// pixels (the discs, the first pass's pixels above); a change to any drawing
// rule or to the trajectory changes them.
std::uint64_t PictureHash(const SurfaceCopy& s) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const std::uint8_t p : s.pixels) h = (h ^ p) * 0x100000001b3u;
  return h;
}

TEST(Pictures, EveryProgramAfterOneAndAfter3000PassesAt1280x720) {
  const struct {
    const char* program;
    std::uint64_t afterOne, after3000;
  } cases[] = {
      {"orbit3d-a", 0x09a06fa32926490f, 0x5717ca2ba1697619}, {"orbit3d-b", 0xdc4ec4bde98fd14f, 0xa45044285c6866a6},
      {"orbit3d-c", 0x8c85dac0e7dc15a2, 0x917df7e298a309a9}, {"orbit2d-a", 0x62fa08ab3e17b416, 0x51fc11c3de9110de},
      {"orbit2d-b", 0x085d491afe15e332, 0x81a8687874b7fc1f}, {"orbit2d-c", 0x808f9123fd8d9910, 0x0a63edb391afaf91},
      {"orbit2d-d", 0x1e1995a57fe89952, 0x159134bdfb6e2025}, {"orbit2d-e", 0xf54b4fcb74e9ab0a, 0xf30ebb36c122d67a},
  };
  ASSERT_EQ(std::size(cases), kCatalogue.size()) << "a hash for every program";
  for (const auto& c : cases) {
    const CatalogueEntry* e = FindProgram(c.program);
    ASSERT_NE(e, nullptr) << c.program;
    SetHeadlessSize(1280, 720);
    std::visit(
        [&](const auto& p) {
          StartProgram(p);
          RunPass(p);
          EXPECT_EQ(PictureHash(CopySurface()), c.afterOne) << c.program << " after one pass";
          for (int pass = 1; pass < 3000; ++pass) RunPass(p);
          EXPECT_EQ(PictureHash(CopySurface()), c.after3000) << c.program << " after 3000 passes";
        },
        e->parameters);
  }
}

// ---------------------------------------------------------------------------
// Whole runs: the picture after some hundreds of passes against the picture
// the test derives itself from the trajectory and the plotting rules.

struct Derived {
  int width, height;
  std::vector<std::uint8_t> pixels;
  void Set(int x, int y, int colour) {
    const std::int16_t sx = static_cast<std::int16_t>(x), sy = static_cast<std::int16_t>(y);
    if (sx >= 0 && sy >= 0 && sx < width && sy < height)
      pixels[static_cast<std::size_t>(sy) * width + sx] = static_cast<std::uint8_t>(colour);
  }
};

Derived SceneOnly(int width, int height) {
  const SurfaceCopy s = CopySurface();
  return {width, height, s.pixels};
}

TEST(WholeRun, SpatialPictureMatchesItsTrajectory) {
  constexpr int kPasses = 700;
  SetHeadlessSize(800, 500);
  StartProgram(kOrbit3dB);
  Derived expect = SceneOnly(800, 500);
  ModelState<Model::Spatial> s = kOrbit3dB.initialState;
  for (int pass = 0; pass < kPasses; ++pass) {
    RunPass(kOrbit3dB);
    const auto& v = kOrbit3dB;
    for (int body = 0; body < 2; ++body) {
      const int column = PixelX(s[static_cast<ComponentIndex>(1 + 6 * body)], v.centreX);
      const int colour = body == 0 ? kBody1 : kBody2;
      expect.Set(column, PixelY(s[static_cast<ComponentIndex>(5 + 6 * body)], v.upperCentreY), colour);
      expect.Set(column, PixelY(s[static_cast<ComponentIndex>(3 + 6 * body)], v.lowerCentreY), colour);
    }
    RungeKuttaStep<Model::Spatial>(s, v);
  }
  EXPECT_EQ(CopySurface().pixels, expect.pixels);
  EXPECT_EQ(ProgramState<Model::Spatial>, s);
}

// The driver's pass is plot-then-step on the program's own state: the same
// picture and state as plotting and stepping a second copy by hand.
TEST(WholeRun, PlanarPassIsPlotThenStep) {
  constexpr int kPasses = 900;
  SetHeadlessSize(800, 500);
  const auto& v = kOrbit2dA;
  StartProgram(v);
  ModelState<Model::Planar> s = v.initialState;
  std::vector<double> xs;
  for (int pass = 0; pass < kPasses; ++pass) {
    RunPass(v);
    xs.push_back(s[1]);
    RungeKuttaStep<Model::Planar>(s, v);
  }
  const SurfaceCopy byDriver = CopySurface();
  EXPECT_EQ(ProgramState<Model::Planar>, s);

  SetHeadlessSize(800, 500);
  std::int16_t driver = Detect, mode = 0;
  InitGraph(driver, mode, " ");
  DrawPlanarScene(v.centreX, v.centreY);
  ModelState<Model::Planar> t = v.initialState;
  InitPlanarPositions(t, v);
  for (int pass = 0; pass < kPasses; ++pass) {
    PlotPlanarStep(t, v);
    RungeKuttaStep<Model::Planar>(t, v);
  }
  EXPECT_EQ(CopySurface().pixels, byDriver.pixels);
  // The run moved: the bodies travelled across the picture.
  EXPECT_GT(*std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end()), 100);
}

// The programs' pace: a pass pauses 1 ms (spatial) or 3 ms (planar), and
// the pauses are at least that long. Only the lower bound is a test (a
// loaded machine makes them longer, never shorter); the pace itself is
// measured in bench/.
TEST(Pace, EveryPauseLastsAtLeastWhatTheModelSays) {
  const struct {
    const char* model;
    std::uint16_t delayMs, expected;
  } models[] = {{"spatial", ModelConstants<Model::Spatial>::delayMs, 1},
                {"planar", ModelConstants<Model::Planar>::delayMs, 3}};
  for (const auto& m : models) {
    EXPECT_EQ(m.delayMs, m.expected) << m.model;
    constexpr int kPauses = 40;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPauses; ++i) Delay(m.delayMs);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPauses * m.expected)) << m.model;
  }
}

// A key already waiting when the loop starts: one whole pass still runs (the
// state advanced exactly one step, the first pass drawn), then the key ends it.
TEST(Driver, AKeyWaitingBeforeTheLoopStillAllowsOnePass) {
  EXPECT_EXIT(
      {
        if (!KeyWaitingOnStandardInput('k')) std::_Exit(3);
        SetHeadlessSize(1920, 1080);
        const int code = RunProgram(kOrbit2dA);
        ModelState<Model::Planar> once = kOrbit2dA.initialState;
        RungeKuttaStep<Model::Planar>(once, kOrbit2dA);
        const SurfaceCopy s = CopySurface();
        const bool drawn = s.At(616, 220) == kTrail1 && s.At(601, 220) == kTrail2;
        std::_Exit(code == 0 && ProgramState<Model::Planar> == once && drawn ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
