// The Graph library's front: its whole state in one place, the drawing
// settings, the not-in-graphics-mode stop, and every drawing call as one
// change of the surface.
//
// The lock is taken only when a window thread reads the surface; a headless
// surface belongs to the program's thread alone.
#include "graph/graph.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "graph/graph_backend.h"
#include "graph/graph_hooks.h"
#include "runtime/runtime.h"

namespace {

struct Settings {
  bool inGraphicsMode = false;
  std::int16_t result = grNoInitGraph;
  std::uint8_t colour = 15;
  std::uint8_t background = 0;
  std::uint16_t fillPattern = SolidFill;
  std::uint8_t fillColour = 15;
};

// The library's state. Only this file touches it.
struct GraphCore {
  std::mutex lock;       // guards surface and dirty while a window thread runs
  bool shared = false;   // a window thread reads the surface: changes take the lock
  bool drawing = false;  // inside BeginDrawing..EndDrawing: the lock is held already
  Surface surface;
  DirtyRegion dirty;  // changed since the window thread last took the changes (shared only)
  std::atomic<bool> windowGone{false};
  Settings settings;
  ChangeObserver observer = nullptr;
};
GraphCore core;

// Holds the lock for one change, unless no thread shares the surface or a
// BeginDrawing holds it already.
class ChangeLock {
 public:
  ChangeLock() : held_(core.shared && !core.drawing) {
    if (held_) core.lock.lock();
  }
  ~ChangeLock() {
    if (held_) core.lock.unlock();
  }
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

 private:
  bool held_;
};

// True when drawing may go ahead; ends the process when not in graphics mode.
bool Ready() {
  if (!core.settings.inGraphicsMode) {
    std::fputs("Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n", stderr);
    std::exit(runtime::kExitFailure);
  }
  return !core.windowGone.load(std::memory_order_relaxed);
}

// Runs one raster operation as one change and records what it changed.
template <typename Draw>
void Change(Draw draw) {
  if (!Ready()) return;
  Rect changed;
  {
    ChangeLock hold;
    draw(core.surface, changed);
    if (core.shared) core.dirty.Add(changed);
  }
  if (changed.Empty()) return;
  if (core.observer != nullptr) core.observer(core.surface, changed);
  if (core.shared && !core.drawing) BackendChanged();
}

std::uint8_t Index(std::uint16_t colour) { return static_cast<std::uint8_t>(colour); }

}  // namespace

// --- the library's calls -----------------------------------------------------

void InitGraph(std::int16_t& driver, std::int16_t& mode, const char*) {
  runtime::AddExitHookOnce(BackendClose);
  core.settings = Settings{};
  core.windowGone.store(false);
  core.shared = kBackendHasWindowThread;
  core.settings.inGraphicsMode = BackendOpen();
  core.settings.result = core.settings.inGraphicsMode ? grOk : grNotDetected;
  if (core.settings.inGraphicsMode) driver = SurfaceDriver, mode = ScreenMode;
}

// The result of the last operation that sets one; reading it resets it.
std::int16_t GraphResult() {
  const std::int16_t r = core.settings.result;
  if (core.settings.inGraphicsMode) core.settings.result = grOk;
  return r;
}

std::int16_t GetMaxX() { return static_cast<std::int16_t>(core.surface.width - 1); }
std::int16_t GetMaxY() { return static_cast<std::int16_t>(core.surface.height - 1); }

void SetBkColor(std::uint16_t colour) {
  if (Ready()) core.settings.background = Index(colour);
}
void SetColor(std::uint16_t colour) {
  if (Ready()) core.settings.colour = Index(colour);
}
void SetFillStyle(std::uint16_t pattern, std::uint16_t colour) {
  if (!Ready()) return;
  core.settings.fillPattern = pattern;
  core.settings.fillColour = Index(colour);
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t colour) {
  Change([&](Surface& s, Rect& changed) { RasterPixel(s, changed, x, y, Index(colour)); });
}

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Change([&](Surface& s, Rect& changed) { RasterLine(s, changed, x1, y1, x2, y2, core.settings.colour); });
}

void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Change([&](Surface& s, Rect& changed) { RasterRectangle(s, changed, x1, y1, x2, y2, core.settings.colour); });
}

void Circle(std::int16_t x, std::int16_t y, std::uint16_t radius) {
  Change([&](Surface& s, Rect& changed) { RasterCircle(s, changed, x, y, radius, core.settings.colour); });
}

void FloodFill(std::int16_t x, std::int16_t y, std::uint16_t border) {
  const Settings& set = core.settings;
  const std::uint8_t fill = set.fillPattern == EmptyFill ? set.background : set.fillColour;
  Change([&](Surface& s, Rect& changed) { RasterFloodFill(s, changed, x, y, Index(border), fill); });
}

void OutTextXY(std::int16_t x, std::int16_t y, const char* text) {
  Change([&](Surface& s, Rect& changed) { RasterText(s, changed, x, y, text, core.settings.colour); });
}

void BeginDrawing() {
  if (core.drawing) return;
  if (core.shared) core.lock.lock();
  core.drawing = true;
}

void EndDrawing() {
  if (!core.drawing) return;
  core.drawing = false;
  if (!core.shared) return;
  const bool changed = !core.dirty.Empty();
  core.lock.unlock();
  if (changed) BackendChanged();
}

// --- for the backend -----------------------------------------------------------

void ResizeSurface(int width, int height) {
  // Called on the window thread too, while the program waits in InitGraph.
  std::unique_lock<std::mutex> hold(core.lock, std::defer_lock);
  if (core.shared) hold.lock();
  core.surface.Reset(width, height);
  core.dirty.Clear();
}

bool TryTakeChanges(std::vector<std::uint8_t>& shown, bool all, DirtyRegion& copied) {
  std::unique_lock<std::mutex> hold(core.lock, std::try_to_lock);
  if (!hold.owns_lock()) return false;
  const Surface& s = core.surface;
  copied = core.dirty;
  if (all) copied.Clear(), copied.Add(Rect{0, 0, s.width - 1, s.height - 1});
  core.dirty.Clear();
  if (shown.size() != s.pixels.size()) return true;
  for (int i = 0; i < copied.count; ++i) {
    const Rect& r = copied.rects[i];
    for (int y = r.y0; y <= r.y1; ++y) {
      const std::size_t at =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(r.x0);
      std::memcpy(&shown[at], &s.pixels[at], static_cast<std::size_t>(r.x1) - static_cast<std::size_t>(r.x0) + 1);
    }
  }
  return true;
}

void MarkWindowGone() { core.windowGone.store(true); }

// --- for the tool and the tests --------------------------------------------------

SurfaceCopy CopySurface() {
  ChangeLock hold;
  return {core.surface.width, core.surface.height, core.surface.pixels};
}

void ReadSurface(void (*read)(const Surface&, void*), void* context) {
  ChangeLock hold;
  read(core.surface, context);
}

void SetChangeObserver(ChangeObserver o) { core.observer = o; }

bool WindowGone() { return core.windowGone.load(); }
