// orbits render, in a build without zlib.
#include <cstdio>

#include "tools/orbits/commands.h"

int RenderCommand(const CatalogueEntry&, const PictureOptions&) {
  std::fputs("orbits: render is not available in this build (it needs zlib)\n", stderr);
  return kFailure;
}
