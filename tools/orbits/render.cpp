// orbits render: a program's picture after N passes, drawn by the programs'
// own start and pass code on the headless surface, written as a PNG.
#include <new>
#include <string>

#include "graph/graph_hooks.h"
#include "tools/orbits/picture_run.h"
#include "tools/orbits/png_writer.h"

int RenderCommand(const CatalogueEntry& program, const PictureOptions& o) {
  OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) return PictureFailure(out, error);
  try {
    WithProgram(program, o, [&](auto& passes, std::uint16_t) { passes(o.passes); });
  } catch (const std::bad_alloc&) {
    return PictureFailure(out, OutOfMemory(o));
  }
  bool encoded = false;
  ReadSurface([&](const Surface& s) { encoded = WritePng(s, out.stream()); });
  if (!encoded) return PictureFailure(out, "cannot write '" + std::string(o.output) + "'");
  if (!out.Commit(error)) return PictureFailure(out, error);
  return 0;
}
