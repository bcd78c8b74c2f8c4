// The window thread's handshake with InitGraph and the exit hook, shared by both
// window backends (see window_thread.h).
#include "graph/window_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "graph/graph_backend.h"
#include "runtime/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kOpenLimit = std::chrono::seconds(5);  // InitGraph's wait for an answer
constexpr int kCloseWaitMs = 500;                     // the exit hook's wait

// Waits until the previous window thread has ended, a bounded while.
bool PreviousThreadEnded() {
  const auto until = Clock::now() + kOpenLimit;
  while (windowThread.running.load() && !windowThread.connectionLost.load()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !windowThread.running.load();
}

bool CreationFailed() {
  std::fputs("Window creation failed\n", stderr);
  return false;
}

}  // namespace

WindowThread windowThread;

int ScaleToLogical(long scale, int& width, int& height) {
  const long largest = std::max(1, std::min(width, height));
  const int k = static_cast<int>(std::clamp(scale, 1L, largest));
  width /= k, height /= k;
  return k;
}

bool Answer(Opening state) {
  std::lock_guard<std::mutex> hold(windowThread.openingLock);
  if (windowThread.opening == Opening::Abandoned) return false;
  windowThread.opening = state;
  windowThread.openingDone.notify_all();
  return true;
}

void RunAsWindowThread(void (*run)()) {
  runtime::SetDefaultFpEnvironment();
  run();
  windowThread.running.store(false);
}

bool OpenThroughWindowThread(void (*start)()) {
  WindowThread& t = windowThread;
  std::unique_lock<std::mutex> hold(t.openingLock);
  if (t.opening == Opening::Open && t.running.load() && !t.connectionLost.load()) {
    // One window per process: start afresh on it.
    ResizeSurface(t.width, t.height);
    t.repaintAll.store(true);
    BackendChanged();
    return true;
  }
  hold.unlock();
  if (!PreviousThreadEnded()) return CreationFailed();
  hold.lock();
  t.opening = Opening::Pending;
  t.closeRequested.store(false);
  hold.unlock();
  t.running.store(true);
  start();
  hold.lock();
  // A display that accepts the connection and then never answers must not
  // hang the program: past the limit, the window counts as not creatable.
  if (!t.openingDone.wait_until(hold, Clock::now() + kOpenLimit, [&] { return t.opening != Opening::Pending; })) {
    t.opening = Opening::Abandoned;
    return CreationFailed();
  }
  t.openingDone.wait(hold, [&] { return t.opening != Opening::Failing; });  // the user reads why
  return t.opening == Opening::Open;
}

void SizeSurfaces(std::vector<std::uint8_t>& shown, int width, int height) {
  ResizeSurface(width, height);
  windowThread.width = width, windowThread.height = height;
  shown.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

bool TakeChangesToShow(std::vector<std::uint8_t>& shown, bool all, DirtyRegion& changed) {
  windowThread.wakePending.store(false);
  if (TryTakeChanges(shown, all, changed)) return true;
  windowThread.wakePending.store(true);
  return false;
}

void MarkChangedFor(void (*wake)()) {
  if (!windowThread.wakePending.exchange(true)) wake();
}

void CloseThroughWindowThread(void (*wake)()) {
  if (windowThread.connectionLost.load()) return;  // the thread is parked for good
  if (windowThread.shown.load()) {
    windowThread.closeRequested.store(true);
    wake();
  }
  // Asked now, or already taking the window down because the user closed it
  // (a program with no keys to come ends just then): the thread is done with
  // the window system before the process ends. Async-signal-safe: a bounded
  // poll, no lock.
  for (int i = 0; i < kCloseWaitMs && windowThread.running.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
