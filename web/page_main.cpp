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
//   orbits_start(name, w, h)
//                           the runtime's start, then the program's on a
//                           surface of w x h, the canvas's own pixels;
//                           returns the pause in ms, 0 for no such program
//   orbits_run(passes)      up to that many passes, fewer when a key has
//                           ended the program; returns how many ran
//   orbits_ended()          1 once a key has ended the program
//   orbits_go_on()          takes up a program a key has ended where it
//                           ended: the key is spent, the next pass is the
//                           one after (the page's "Go on")
//   orbits_present()        the changed rectangles to the canvas
//   orbits_passes()         passes run so far
//   orbits_state()          the state as `orbits trace` prints it
//   orbits_values()         N, the model's step, the program's central
//                           coefficient and its couplings on body 1 and on
//                           body 2, then the state's N components (in the
//                           state vector's order): N + 5 binary64 numbers,
//                           for the page's numbers
//   orbits_row(name)        the same of a program's catalogue row, its
//                           starting state (nullptr for no such program),
//                           for the words beside the chooser
//   orbits_check(name, passes, every)
//                           the program's trajectory run here, its
//                           fingerprint (core/state_hash.h) after pass 0,
//                           every `every`-th and the last, as lines "pass
//                           hash" as orbits trace --format hash prints them;
//                           "" for no such program (the page's check of a
//                           browser against the native build's)
//   orbits_collide()        puts body 2 on body 1, so the next step faults
//                           (for the page's tests of the fault report)
//   orbits_scene(name)      "x0 y0 x1 y1": the surface pixels the program's
//                           scene takes (display/scene_box.h, on the circle
//                           kShownRadii names for the program, if any), for
//                           the page's fit; "" for no such program
//   orbits_picture()        the surface as RGBA bytes, width x height (the
//                           size orbits_start was given), for a saved PNG
// A recording, as orbits record makes it (formats/recording.h), in an
// instance of its own (a worker's), a slice at a time:
//   orbits_record_refusal(name, passes, every)
//                           "" when it can be made, else the line that says
//                           why not, as orbits record says it
//   orbits_record_plan(name, passes, every)
//                           "frames centiseconds every": the frames such a
//                           recording has, how long it plays, and the
//                           interval orbits record takes when none is asked
//                           (about a thousand frames); "" for no such program
//   orbits_record_start(name, w, h, passes, every)
//                           1 once started on a w x h surface, 0 when it
//                           cannot be
//   orbits_record_advance(most)
//                           runs at most that many passes more; the passes
//                           recorded so far, -1 once it has failed
//   orbits_record_frames()  the frames added so far
//   orbits_record_bytes()   the bytes written so far
//   orbits_record_finish()  1 when the file is whole: its bytes are then
//                           orbits_recording(), orbits_recording_size() long
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/runge_kutta.h"
#include "core/state_hash.h"
#include "core/state_text.h"
#include "crt/crt.h"
#include "display/scene_box.h"
#include "formats/recording.h"
#include "graph/canvas.h"
#include "graph/graph_hooks.h"
#include "graph/palette.h"
#include "programs/catalogue.h"
#include "programs/program_pass.h"
#include "runtime/runtime.h"

namespace {

// The circle the page fits its view on, for the planar programs whose
// bodies do not keep near their first places (in model units about the
// centre; the others' scene is the circles through those places). Each
// takes the region where the bodies spend the start of their run, so that
// what moves is seen and no more blown up than it needs:
//   orbit2d-a  body 2 leaves at once; body 1 falls from 419 to an orbit
//              within 32 of the centre by pass 200
//   orbit2d-d  body 1 keeps its circle of 80; body 2 leaves from it, seen
//              on its way out
//   orbit2d-e  body 2 starts 1001 away and leaves; body 1 stays within 250
constexpr struct {
  std::string_view program;
  double radius;
} kShownRadii[] = {{"orbit2d-a", 120}, {"orbit2d-d", 160}, {"orbit2d-e", 250}};

const CatalogueEntry* running = nullptr;
std::uint64_t passes = 0;
bool ended = false;
// The recording under way: its bytes grow in open_memstream's buffer.
recording::Recorder recorder;
FILE* recordingFile = nullptr;
char* recorded = nullptr;
std::size_t recordedSize = 0;

// The key test after a pass's pause: a key seen now ends the program. The
// page's pauses fall between its calls, so the test comes before each pass
// but the first.
bool KeyTest() {
  if (!ended && passes > 0 && KeyPressed()) ended = true;
  return ended;
}

template <typename Visit>
void WithRunning(Visit visit) {
  if (running != nullptr) std::visit(visit, running->parameters);
}

// orbits_values' numbers: N, the step, the coefficients, then the state.
constexpr int kValuesSize = 5 + ModelConstants<Model::Spatial>::N;
template <Model M>
void ValuesOf(const VariantParameters<M>& p, const ModelState<M>& s, double (&values)[kValuesSize]) {
  values[0] = ModelConstants<M>::N;
  values[1] = D(ModelConstants<M>::stepSize);
  values[2] = D(p.centralCoefficient);
  if constexpr (M == Model::Spatial) {
    values[3] = values[4] = D(p.coupling);
  } else {
    values[3] = D(p.couplingOnBody1);
    values[4] = D(p.couplingOnBody2);
  }
  for (ComponentIndex i = 1; i <= ModelConstants<M>::N; ++i) values[4 + i] = s[i];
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

EMSCRIPTEN_KEEPALIVE int orbits_start(const char* name, int width, int height) {
  running = FindProgram(name);
  if (running == nullptr) return 0;
  runtime::Start();
  SetCanvasSize(width, height);
  CrtStart();
  WithRunning([](const auto& p) { StartProgram(p); });
  return DelayMsOf(*running);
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

EMSCRIPTEN_KEEPALIVE void orbits_go_on() {
  CrtStart();  // no key waiting
  ended = false;
}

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

EMSCRIPTEN_KEEPALIVE const double* orbits_values() {
  static double values[kValuesSize];
  WithRunning([](const auto& p) {
    constexpr Model M = std::decay_t<decltype(p)>::model;
    ValuesOf(p, ProgramState<M>, values);
  });
  return values;
}

EMSCRIPTEN_KEEPALIVE const double* orbits_row(const char* name) {
  static double values[kValuesSize];
  const CatalogueEntry* program = FindProgram(name);
  if (program == nullptr) return nullptr;
  std::visit([](const auto& p) { ValuesOf(p, p.initialState, values); }, program->parameters);
  return values;
}

EMSCRIPTEN_KEEPALIVE const char* orbits_check(const char* name, double passes, double every) {
  static std::string lines;
  lines.clear();
  const CatalogueEntry* program = FindProgram(name);
  if (program == nullptr || every < 1) return lines.c_str();
  runtime::Start();
  std::visit(
      [&](const auto& p) {
        constexpr Model M = std::decay_t<decltype(p)>::model;
        ModelState<M> state = p.initialState;
        StateHash h;
        h.Add<M>(state);
        const auto line = [&](std::uint64_t pass) {
          FingerprintLine text;
          lines.append(text, WriteFingerprintLine(text, pass, h));
        };
        line(0);
        const auto n = static_cast<std::uint64_t>(passes), k = static_cast<std::uint64_t>(every);
        for (std::uint64_t pass = 1; pass <= n; ++pass) {
          RungeKuttaStep<M>(state, p);
          h.Add<M>(state);
          if (pass % k == 0 || pass == n) line(pass);
        }
      },
      program->parameters);
  return lines.c_str();
}

EMSCRIPTEN_KEEPALIVE void orbits_collide() {
  WithRunning([](const auto& p) {
    constexpr Model M = std::decay_t<decltype(p)>::model;
    constexpr int half = ModelConstants<M>::N / 2;  // body 2's components follow body 1's
    for (ComponentIndex i = 1; i <= half; i += 2) ProgramState<M>[i + half] = ProgramState<M>[i];
  });
}

EMSCRIPTEN_KEEPALIVE const char* orbits_record_refusal(const char* name, double passes, double every) {
  static std::string line;
  const CatalogueEntry* program = FindProgram(name);
  line = program == nullptr ? "there is no program called " + std::string(name)
                            : recording::Refusal(static_cast<std::uint64_t>(passes), static_cast<std::uint64_t>(every),
                                                 DelayMsOf(*program));
  return line.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* orbits_record_plan(const char* name, double passes, double every) {
  static std::string line;
  line.clear();
  if (const CatalogueEntry* program = FindProgram(name); program != nullptr && passes >= 1 && every >= 1) {
    const auto n = static_cast<std::uint64_t>(passes);
    const std::uint16_t delayMs = DelayMsOf(*program);
    line = std::to_string(recording::FrameCount(n, static_cast<std::uint64_t>(every), delayMs)) + " " +
           std::to_string(recording::PlayingTime(n, delayMs)) + " " +
           std::to_string(recording::SuggestedEvery(n, delayMs));
  }
  return line.c_str();
}

EMSCRIPTEN_KEEPALIVE int orbits_record_start(const char* name, int width, int height, double passes, double every) {
  const CatalogueEntry* program = FindProgram(name);
  if (program == nullptr || recordingFile != nullptr || passes < 1 || every < 1) return 0;
  std::free(recorded);
  recorded = nullptr;
  recordedSize = 0;
  runtime::Start();
  SetCanvasSize(width, height);
  recordingFile = open_memstream(&recorded, &recordedSize);
  if (recordingFile == nullptr) return 0;
  return recorder.Start(*program, static_cast<std::uint64_t>(passes), static_cast<std::uint64_t>(every), recordingFile)
             ? 1
             : 0;
}

EMSCRIPTEN_KEEPALIVE double orbits_record_advance(double most) {
  if (recordingFile == nullptr || !recorder.Advance(static_cast<std::uint64_t>(most))) return -1;
  return static_cast<double>(recorder.done());
}

EMSCRIPTEN_KEEPALIVE double orbits_record_frames() { return static_cast<double>(recorder.frames()); }

EMSCRIPTEN_KEEPALIVE double orbits_record_bytes() {
  if (recordingFile != nullptr) std::fflush(recordingFile);
  return static_cast<double>(recordedSize);
}

EMSCRIPTEN_KEEPALIVE int orbits_record_finish() {
  if (recordingFile == nullptr) return 0;
  const bool whole = recorder.Finish();
  std::fclose(recordingFile);
  recordingFile = nullptr;
  if (!whole) recordedSize = 0;
  return whole ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* orbits_recording() { return recorded; }
EMSCRIPTEN_KEEPALIVE double orbits_recording_size() { return static_cast<double>(recordedSize); }

EMSCRIPTEN_KEEPALIVE const char* orbits_scene(const char* name) {
  static std::string text;
  text.clear();
  if (const CatalogueEntry* e = FindProgram(name)) {
    double radius = 0;
    for (const auto& shown : kShownRadii)
      if (shown.program == e->name) radius = shown.radius;
    const SceneBox b = std::visit(
        [radius](const auto& p) {
          if constexpr (std::decay_t<decltype(p)>::model == Model::Planar)
            return SceneBoxOf(p, radius);
          else
            return SceneBoxOf(p);
        },
        e->parameters);
    // Only what lies on the surface, which starts at (0, 0).
    const auto at = [](int v) { return std::to_string(std::max(0, v)); };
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
