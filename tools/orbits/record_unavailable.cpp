// orbits record, in a build without giflib.
#include <cstdio>

#include "tools/orbits/commands.h"

int RecordCommand(const CatalogueEntry&, const PictureOptions&, std::uint64_t) {
  std::fputs("orbits: record is not available in this build (it needs giflib)\n", stderr);
  return kFailure;
}
