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
  int written = 0;
  try {
    WithProgram(program, o, [&](auto& passes, std::uint16_t) { passes(o.passes); });
    ReadSurface([&](const Surface& s) { written = WritePng(s, out.stream()); });
  } catch (const std::bad_alloc&) {
    written = ENOMEM;
  }
  if (written != 0) return PictureFailure(out, WriteFailure(o, written));
  if (!out.Commit(error)) return PictureFailure(out, error);
  SayWritten(o, out, "after " + Counted(o.passes, "pass", "passes"));
  return 0;
}
