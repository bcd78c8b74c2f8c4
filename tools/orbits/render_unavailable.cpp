// orbits render and record, in a build without libpng or giflib.
#include <cstdio>

#include "tools/orbits/commands.h"

namespace {
int Unavailable() {
  std::fputs("orbits: pictures are not available in this build (they need libpng and giflib)\n", stderr);
  return 1;
}
}  // namespace

int RenderCommand(const CatalogueEntry&, const PictureOptions&) { return Unavailable(); }
int RecordCommand(const CatalogueEntry&, const PictureOptions&, std::uint64_t) { return Unavailable(); }
