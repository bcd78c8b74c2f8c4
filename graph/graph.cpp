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
struct GraphFront {
  std::mutex lock;       // guards surface and dirty while a window thread runs
  bool shared = false;   // a window thread reads the surface: changes take the lock
  bool drawing = false;  // inside BeginDrawing..EndDrawing: the lock is held already
  Surface surface;
  DirtyRegion dirty;  // changed since the window thread last took the changes (shared only)
  std::atomic<bool> windowGone{false};
  Settings settings;
  ChangeObserver observer = nullptr;
};
GraphFront front;

// Holds the lock for one change, unless no thread shares the surface or a
// BeginDrawing holds it already.
class LockUnlessHeld {
 public:
  LockUnlessHeld() : held_(front.shared && !front.drawing) {
    if (held_) front.lock.lock();
  }
  ~LockUnlessHeld() {
    if (held_) front.lock.unlock();
  }
  LockUnlessHeld(const LockUnlessHeld&) = delete;
  LockUnlessHeld& operator=(const LockUnlessHeld&) = delete;

 private:
  bool held_;
};

// Ends the process when not in graphics mode (a programming error); otherwise
// whether drawing goes ahead (false once the window is gone).
bool MayDrawOrStop() {
  if (!front.settings.inGraphicsMode) {
    std::fputs("Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n", stderr);
    std::exit(runtime::kExitFailure);
  }
  return !front.windowGone.load(std::memory_order_relaxed);
}

// Runs one raster operation as one change and records what it changed.
template <typename Draw>
void Change(Draw draw) {
  if (!MayDrawOrStop()) return;
  Rect changed;
  if (!front.shared && front.observer == nullptr) {  // headless, unobserved: no one to tell
    draw(front.surface, changed);
    return;
  }
  {
    LockUnlessHeld hold;
    draw(front.surface, changed);
    if (front.shared) front.dirty.Add(changed);
  }
  if (changed.Empty()) return;
  if (front.observer != nullptr) front.observer(front.surface, changed);
  if (front.shared && !front.drawing) BackendChanged();
}

std::uint8_t Index(std::uint16_t colour) { return static_cast<std::uint8_t>(colour); }

}  // namespace

// --- the library's calls -----------------------------------------------------

void InitGraph(std::int16_t& driver, std::int16_t& mode, const char*) {
  runtime::AddExitHookOnce(BackendClose);
  front.settings = Settings{};
  front.windowGone.store(false);
  front.shared = kBackendHasWindowThread;
  front.settings.inGraphicsMode = BackendOpen();
  front.settings.result = front.settings.inGraphicsMode ? grOk : grNotDetected;
  if (front.settings.inGraphicsMode) driver = SurfaceDriver, mode = ScreenMode;
}

// The result of the last operation that sets one; reading it resets it.
std::int16_t GraphResult() {
  const std::int16_t r = front.settings.result;
  if (front.settings.inGraphicsMode) front.settings.result = grOk;
  return r;
}

std::int16_t GetMaxX() { return static_cast<std::int16_t>(front.surface.width - 1); }
std::int16_t GetMaxY() { return static_cast<std::int16_t>(front.surface.height - 1); }

void SetBkColor(std::uint16_t colour) {
  if (MayDrawOrStop()) front.settings.background = Index(colour);
}
// SetColor, PutPixel and Rectangle are the calls of every planar pass (ten
// of them): each is compiled whole, its checks and raster work in one body.
[[gnu::flatten]] void SetColor(std::uint16_t colour) {
  if (MayDrawOrStop()) front.settings.colour = Index(colour);
}
void SetFillStyle(std::uint16_t pattern, std::uint16_t colour) {
  if (!MayDrawOrStop()) return;
  front.settings.fillPattern = pattern;
  front.settings.fillColour = Index(colour);
}

[[gnu::flatten]] void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t colour) {
  Change([&](Surface& s, Rect& changed) { RasterPixel(s, changed, x, y, Index(colour)); });
}

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Change([&](Surface& s, Rect& changed) { RasterLine(s, changed, x1, y1, x2, y2, front.settings.colour); });
}

[[gnu::flatten]] void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Change([&](Surface& s, Rect& changed) { RasterRectangle(s, changed, x1, y1, x2, y2, front.settings.colour); });
}

void Circle(std::int16_t x, std::int16_t y, std::uint16_t radius) {
  Change([&](Surface& s, Rect& changed) { RasterCircle(s, changed, x, y, radius, front.settings.colour); });
}

void FloodFill(std::int16_t x, std::int16_t y, std::uint16_t border) {
  const Settings& set = front.settings;
  const std::uint8_t fill = set.fillPattern == EmptyFill ? set.background : set.fillColour;
  Change([&](Surface& s, Rect& changed) { RasterFloodFill(s, changed, x, y, Index(border), fill); });
}

void OutTextXY(std::int16_t x, std::int16_t y, const char* text) {
  Change([&](Surface& s, Rect& changed) { RasterText(s, changed, x, y, text, front.settings.colour); });
}

void BeginDrawing() {
  if (front.drawing) return;
  if (front.shared) front.lock.lock();
  front.drawing = true;
}

void EndDrawing() {
  if (!front.drawing) return;
  front.drawing = false;
  if (!front.shared) return;
  const bool changed = !front.dirty.Empty();
  front.lock.unlock();
  if (changed) BackendChanged();
}

// --- for the backend -----------------------------------------------------------

void ResizeSurface(int width, int height) {
  // Called on the window thread too, while the program waits in InitGraph.
  std::unique_lock<std::mutex> hold(front.lock, std::defer_lock);
  if (front.shared) hold.lock();
  front.surface.Reset(width, height);
  front.dirty.Clear();
}

bool TryTakeChanges(std::vector<std::uint8_t>& shown, bool all, DirtyRegion& copied) {
  std::unique_lock<std::mutex> hold(front.lock, std::try_to_lock);
  if (!hold.owns_lock()) return false;
  const Surface& s = front.surface;
  copied = front.dirty;
  if (all) copied.Clear(), copied.Add(Rect{0, 0, s.width - 1, s.height - 1});
  front.dirty.Clear();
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

void MarkWindowGone() { front.windowGone.store(true); }

// --- for the tool and the tests --------------------------------------------------

SurfaceCopy CopySurface() {
  LockUnlessHeld hold;
  return {front.surface.width, front.surface.height, front.surface.pixels};
}

void ReadSurface(void (*read)(const Surface&, void*), void* context) {
  LockUnlessHeld hold;
  read(front.surface, context);
}

void SetChangeObserver(ChangeObserver o) { front.observer = o; }

bool WindowGone() { return front.windowGone.load(); }
