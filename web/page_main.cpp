// The programs on a web page: the WebAssembly side of web/page.js.
//
// One module holds all eight programs; the page makes a fresh instance for
// each run, as a fresh process. A run is the programs' own start and pass
// (programs/program_pass.h) and their key test, in the order of the
// console loop (programs/driver.h): pass, pause, key test. The browser owns
// the loop: each animation frame the page asks for the passes the elapsed
// time owes at the program's pace and presents the changes, since a page
// that sleeps shows nothing and sees no key.
//
//   orbits_catalogue()      "name model" lines, one per program
//   orbits_start(name, w, h, scale)
//                           the runtime's start, then the program's: the
//                           surface w x h, each pixel scale x scale canvas
//                           pixels; returns the pause in ms, 0 for no such
//                           program
//   orbits_run(passes)      up to that many passes, fewer when a key has
//                           ended the program; returns how many ran
//   orbits_ended()          1 once a key has ended the program
//   orbits_present()        the changed rectangles to the canvas
//   orbits_passes()         passes run so far
//   orbits_state()          the state as `orbits trace` prints it
//   orbits_collide()        puts body 2 on body 1, so the next step faults
//                           (for the page's tests of the fault report)
//   orbits_scene(name)      "x0 y0 x1 y1": the surface pixels the program's
//                           scene takes (discs, labels, and about the centre
//                           the circles through the bodies' first places,
//                           which their first orbits keep near), for the
//                           page's fit; "" for no such program
//   orbits_picture()        the surface as RGBA bytes, width x height (the
//                           size orbits_start was given), for a saved PNG
//   orbits_record(name, w, h, passes, every)
//                           in a fresh instance: the program's recording, as
//                           orbits record makes it (tools/orbits/recording.h);
//                           orbits_recording() and orbits_recording_size()
//                           are its bytes, 0 bytes when it could not be made
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "core/state_text.h"
#include "crt/crt.h"
#include "display/style.h"
#include "graph/canvas.h"
#include "graph/graph_hooks.h"
#include "graph/palette.h"
#include "programs/catalogue.h"
#include "programs/program_pass.h"
#include "runtime/runtime.h"
#include "tools/orbits/gif_writer.h"
#include "tools/orbits/recording.h"

namespace {

const CatalogueEntry* running = nullptr;
std::uint64_t passes = 0;
bool ended = false;
char* recorded = nullptr;  // the last recording's bytes (open_memstream's)
std::size_t recordedSize = 0;

// The key test after a pass's pause: a key seen now ends the program. The
// page's pauses fall between its calls, so the test comes before each pass
// but the first.
bool KeyTest() {
  if (!ended && passes > 0 && KeyPressed()) ended = true;
  return ended;
}

// The box of surface pixels a scene takes, as it grows.
struct Box {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  void Add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  // A disc (or a circle through a body) about a view's centre; the model's
  // rows are squeezed by the aspect divisor, as the mapping does.
  void AddRound(double cx, double cy, double radius) {
    constexpr double kAspect = 1.3456;
    Add(cx - radius, cy - radius / kAspect);
    Add(cx + radius, cy + radius / kAspect);
  }
};

Box SceneBox(const VariantParameters<Model::Spatial>& p) {
  using S = SpatialStyle;
  Box b;
  const auto& s = p.initialState;
  for (const int row : {p.upperCentreY, p.lowerCentreY}) {
    b.AddRound(p.centreX, row, S::discRadius);
    b.Add(0, row), b.Add(8.0 * 9, row + 8);  // the view's label, nine 8x8 cells
    for (const int body : {0, 6}) b.AddRound(p.centreX, row, std::hypot(s[1 + body], s[3 + body], s[5 + body]));
  }
  return b;
}

Box SceneBox(const VariantParameters<Model::Planar>& p) {
  Box b;
  const auto& s = p.initialState;
  b.AddRound(p.centreX, p.centreY, PlanarStyle::discRadius);
  for (const int body : {0, 4}) b.AddRound(p.centreX, p.centreY, std::hypot(s[1 + body], s[3 + body]) + 2);
  return b;
}

template <typename Visit>
void WithRunning(Visit visit) {
  if (running != nullptr) std::visit(visit, running->parameters);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* orbits_catalogue() {
  static std::string lines;
  if (lines.empty())
    for (const CatalogueEntry& e : kCatalogue)
      lines.append(e.name).append(" ").append(ModelName(ModelOf(e))).append("\n");
  return lines.c_str();
}

EMSCRIPTEN_KEEPALIVE int orbits_start(const char* name, int width, int height, int scale) {
  running = FindProgram(name);
  if (running == nullptr) return 0;
  runtime::Start();
  SetCanvasSize(width, height, scale);
  CrtStart();
  int delayMs = 0;
  WithRunning([&](const auto& p) {
    StartProgram(p);
    delayMs = ModelConstants<std::decay_t<decltype(p)>::model>::delayMs;
  });
  return delayMs;
}

EMSCRIPTEN_KEEPALIVE int orbits_run(int count) {
  int ran = 0;
  WithRunning([&](const auto& p) {
    while (ran < count && !KeyTest()) {
      RunPass(p);
      ++ran;
      ++passes;
    }
  });
  return ran;
}

EMSCRIPTEN_KEEPALIVE int orbits_ended() { return KeyTest() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void orbits_present() { PresentToCanvas(); }

EMSCRIPTEN_KEEPALIVE double orbits_passes() { return static_cast<double>(passes); }

EMSCRIPTEN_KEEPALIVE const char* orbits_state() {
  static char text[kStateTextSize];
  text[0] = '\0';
  WithRunning([](const auto& p) {
    constexpr Model M = std::decay_t<decltype(p)>::model;
    StateText<M>(ProgramState<M>, text);
  });
  return text;
}

EMSCRIPTEN_KEEPALIVE void orbits_collide() {
  WithRunning([](const auto& p) {
    constexpr Model M = std::decay_t<decltype(p)>::model;
    constexpr int half = ModelConstants<M>::N / 2;  // body 2's components follow body 1's
    for (ComponentIndex i = 1; i <= half; i += 2) ProgramState<M>[i + half] = ProgramState<M>[i];
  });
}

EMSCRIPTEN_KEEPALIVE int orbits_record(const char* name, int width, int height, double totalPasses, double every) {
  std::free(recorded);
  recorded = nullptr;
  recordedSize = 0;
  running = FindProgram(name);
  if (running == nullptr || every < 1 || totalPasses < 1) return 0;
  runtime::Start();
  SetCanvasSize(width, height, 1);
  FILE* file = open_memstream(&recorded, &recordedSize);
  if (file == nullptr) return 0;
  GifWriter gif;
  bool written = gif.Open(file, width, height);
  std::uint64_t frames = 0;
  WithRunning([&](const auto& p) {
    StartProgram(p);
    const auto runTo = [&](std::uint64_t until) {
      for (; passes < until; ++passes) RunPass(p);
    };
    constexpr std::uint16_t delayMs = ModelConstants<std::decay_t<decltype(p)>::model>::delayMs;
    written = written && recording::AddFrames(gif, static_cast<std::uint64_t>(totalPasses),
                                              static_cast<std::uint64_t>(every), delayMs, runTo, frames);
  });
  written = gif.Close() && written;
  std::fclose(file);
  if (!written) recordedSize = 0;
  return written ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* orbits_recording() { return recorded; }
EMSCRIPTEN_KEEPALIVE double orbits_recording_size() { return static_cast<double>(recordedSize); }

EMSCRIPTEN_KEEPALIVE const char* orbits_scene(const char* name) {
  static std::string text;
  text.clear();
  if (const CatalogueEntry* e = FindProgram(name)) {
    const Box b = std::visit([](const auto& p) { return SceneBox(p); }, e->parameters);
    // Only what lies on the surface, which starts at (0, 0).
    const auto at = [](double v) { return std::to_string(static_cast<long>(std::max(0.0, std::floor(v)))); };
    text = at(b.x0) + " " + at(b.y0) + " " + at(b.x1) + " " + at(b.y1);
  }
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* orbits_picture() {
  static std::vector<std::uint8_t> rgba;
  ReadSurface([](const Surface& s) {
    rgba.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 4);
    for (std::size_t i = 0; i < s.pixels.size(); ++i) {
      const Rgb c = PaletteColour(s.pixels[i]);
      rgba[4 * i] = c.r, rgba[4 * i + 1] = c.g, rgba[4 * i + 2] = c.b, rgba[4 * i + 3] = 255;
    }
  });
  return rgba.data();
}

}  // extern "C"
