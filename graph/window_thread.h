// What the two window backends (backend_sdl_x11.cpp: SDL2 on X11,
// backend_gdi.cpp: Windows GDI) share: the state of the one window thread
// and its handshake with InitGraph. InitGraph starts the thread and waits a
// bounded time for its answer, and for the user to dismiss a failure's
// message; the exit hook asks the thread to take the window down and waits
// a bounded time for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "graph/surface.h"

enum class Opening {
  Pending,    // the thread has not answered yet
  Failing,    // it is showing why it failed; InitGraph waits for the user
  Open,       // shown and painted
  Failed,     // no window
  Abandoned,  // InitGraph stopped waiting; the thread ends quietly
};

struct WindowThread {
  std::mutex openingLock;
  std::condition_variable openingDone;
  Opening opening = Opening::Pending;
  int width = 0, height = 0;  // the surface's size once open

  std::atomic<bool> running{false};
  std::atomic<bool> shown{false};  // between the handshake and the teardown
  std::atomic<bool> closeRequested{false};
  std::atomic<bool> connectionLost{false};  // the display went away: the thread is parked for good
  std::atomic<bool> repaintAll{false};
  // A drawing call marks a change and, when none was pending, wakes the
  // sleeping thread.
  std::atomic<bool> wakePending{false};
};
extern WindowThread windowThread;

// The surface of a window whose client area is width x height device pixels,
// on a desktop scaled by `scale` (its pixels to the inch over 96, a fraction
// taken down; any value): width and height become the logical size, each
// surface pixel a k x k block. k is returned, at least 1 and never so large
// that the surface would be less than 1x1.
int ScaleToLogical(long scale, int& width, int& height);

// The window thread's answer; false when InitGraph has stopped waiting.
bool Answer(Opening state);

// InitGraph's side (BackendOpen): on the window already open, starts afresh;
// else waits for a previous thread to end, runs `start` (which starts the
// thread) and waits for the answer. True when the window is open.
bool OpenThroughWindowThread(void (*start)());
// The window thread's body: the default floating-point environment (the
// program's own unmasks x87 faults), the backend's `run`, then the thread
// counts as ended.
void RunAsWindowThread(void (*run)());

// Once the backend has opened and painted the window: answers InitGraph,
// then runs the backend's event loop while the window counts as shown.
template <typename Loop>
void ServeOpenWindow(Loop loop) {
  if (!Answer(Opening::Open)) return;
  windowThread.shown.store(true);
  loop();
  windowThread.shown.store(false);
}

// The window's surface is width x height: sizes the library's surface and
// `shown`, the backend's copy of it, to match (both black).
void SizeSurfaces(std::vector<std::uint8_t>& shown, int width, int height);
// The start of a show: takes the changes into `shown` (all of it when
// `all`). False when the program holds the surface just now; nothing is
// lost, the changes wait for the next show.
bool TakeChangesToShow(std::vector<std::uint8_t>& shown, bool all, DirtyRegion& changed);

// BackendChanged: marks a change and calls `wake` when none was pending.
void MarkChangedFor(void (*wake)());
// BackendClose, an exit hook: asks the thread to close the window, wakes it
// and waits a bounded while for it to end (also when the user's close has
// it ending already).
void CloseThroughWindowThread(void (*wake)());

// The window thread's pace: it shows changes at most once a display frame.
// Within a frame after a show only the system's events wake it, so a running
// program costs one wake a frame; with nothing to show it sleeps until
// something happens.
class ShowPacing {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ShowPacing(std::chrono::milliseconds frame) : frame_(frame) {}

  // The next show takes the whole surface (the window was exposed, resized).
  void ShowAllNext() { all_ = true; }

  // Shows when a show is due, through show(all), which is false when the
  // program holds the surface just now (nothing is lost: it is tried again
  // soon). True when it showed.
  template <typename Show>
  bool ShowIfDue(Show show) {
    if (windowThread.repaintAll.exchange(false)) all_ = true;
    retrySoon_ = false;
    if (Clock::now() < nextShow_ || !(all_ || windowThread.wakePending.load())) return false;
    if (!show(all_)) return retrySoon_ = true, false;
    all_ = false;
    nextShow_ = Clock::now() + frame_;
    return true;
  }

  // How long the thread may sleep now (-1: until woken), and whether a
  // drawing call may wake it.
  struct Sleep {
    int timeoutMs;
    bool wakeable;
  };
  Sleep NextSleep() const {
    if (const Clock::time_point now = Clock::now(); now < nextShow_)
      return {static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(nextShow_ - now).count()), false};
    return {retrySoon_ ? 1 : -1, true};
  }

  std::chrono::milliseconds frame() const { return frame_; }

 private:
  std::chrono::milliseconds frame_;
  Clock::time_point nextShow_ = Clock::now();
  bool all_ = false;
  bool retrySoon_ = false;
};
