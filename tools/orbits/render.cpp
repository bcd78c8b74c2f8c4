// orbits render: a program's picture after N passes, drawn by the programs'
// own start and pass code on the headless surface, written as a PNG.
#include <new>
#include <string>
#include <variant>

#include "formats/png_writer.h"
#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "programs/program_pass.h"
#include "tools/orbits/picture_run.h"
#include "tools/orbits/progress.h"

int RenderCommand(const CatalogueEntry& program, const PictureOptions& o) {
  OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) return PictureFailure(out, error);
  int written = 0;
  try {
    SetHeadlessSize(o.width, o.height);
    std::visit(
        [&](const auto& p) {
          StartProgram(p);
          Progress progress(program.name.data(), o.passes, o.quiet);
          for (std::uint64_t done = 0; done < o.passes; ++done) {
            RunPass(p);
            progress.Update(done);
          }
        },
        program.parameters);
    ReadSurface([&](const Surface& s) { written = WritePng(s, out.stream()); });
  } catch (const std::bad_alloc&) {
    written = ENOMEM;
  }
  if (written != 0) return PictureFailure(out, WriteFailure(o, written));
  if (!out.Commit(error)) return PictureFailure(out, error);
  SayWritten(o, out, "after " + Counted(o.passes, "pass", "passes"));
  return 0;
}
