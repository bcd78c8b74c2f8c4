// The contract between the Graph front (graph/graph.cpp) and its backend.
// One backend is linked into each build: a desktop window with a thread of
// its own, backend_sdl_x11.cpp (SDL2 on X11) or backend_gdi.cpp (Windows
// GDI), which share that thread's life in window_thread.cpp; or
// backend_headless.cpp (the surface alone).
#pragma once

#include <vector>

#include "graph/surface.h"

// --- provided by the backend -----------------------------------------------

// True when a thread of the backend reads the surface while the program
// draws; the front then takes its lock around every change.
extern const bool kBackendHasWindowThread;

// Opens the surface: sizes it (ResizeSurface) and, for a window, shows it.
// False, after saying why, when it cannot.
bool BackendOpen();
// Takes the window down, if any. An exit hook: async-signal-safe, bounded.
void BackendClose();
// The surface changed (window backend: wake the thread that shows it).
void BackendChanged();

// --- offered by the front to the backend -------------------------------------

// Sizes the surface and clears it to colour 0. Throws std::bad_alloc when the
// pixels cannot be had.
void ResizeSurface(int width, int height);
// Copies what changed since the last call (everything when `all`) into
// `shown`, a copy of the surface's size, and returns the rectangles copied.
// Never waits for the lock: false when the program holds it.
bool TryTakeChanges(std::vector<std::uint8_t>& shown, bool all, DirtyRegion& copied);
// The window is gone: every later drawing call does nothing.
void MarkWindowGone();
