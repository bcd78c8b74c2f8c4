// The headless backend: the surface alone, no window and no thread, so the
// front takes no lock.
#include "graph/graph_backend.h"
#include "graph/headless.h"

namespace {
int headlessWidth = 1920;
int headlessHeight = 1080;
}  // namespace

extern const bool kBackendHasWindowThread = false;

void SetHeadlessSize(int width, int height) {
  headlessWidth = width;
  headlessHeight = height;
}

bool BackendOpen() {
  ResizeSurface(headlessWidth, headlessHeight);
  return true;
}

void BackendClose() {}
void BackendChanged() {}
