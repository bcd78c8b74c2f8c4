// What the two window backends (backend_window.cpp: SDL2 on X11,
// backend_gdi.cpp: Windows GDI) share: the state of the one window thread
// and its handshake with InitGraph. InitGraph starts the thread and waits a
// bounded time for its answer, and for the user to dismiss a failure's
// message; the exit hook asks the thread to take the window down and waits
// a bounded time for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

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

// The window thread's answer; false when InitGraph has stopped waiting.
bool Answer(Opening state);

// InitGraph's side (BackendOpen): on the window already open, starts afresh;
// else waits for a previous thread to end, runs `start` (which starts the
// thread) and waits for the answer. True when the window is open.
bool OpenThroughWindowThread(void (*start)());
// BackendChanged: marks a change and calls `wake` when none was pending.
void MarkChangedFor(void (*wake)());
// BackendClose, an exit hook: asks the thread to close the window, wakes it
// and waits a bounded while for it to end.
void CloseThroughWindowThread(void (*wake)());
