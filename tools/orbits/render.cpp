// orbits render: the picture a program's surface holds after N loop passes,
// drawn by the programs' own start and pass code on the headless surface.
#include <cstdio>
#include <new>
#include <string>
#include <variant>

#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "programs/program_pass.h"
#include "tools/orbits/commands.h"
#include "tools/orbits/output_file.h"
#include "tools/orbits/png_writer.h"

namespace {

struct Encoding {
  FILE* file;
  bool ok;
};

void Encode(const Surface& surface, void* context) {
  auto* e = static_cast<Encoding*>(context);
  e->ok = WritePng(surface, e->file);
}

}  // namespace

int RenderCommand(const CatalogueEntry& program, const RenderOptions& options) {
  OutputFile out;
  std::string error;
  if (!out.Open(options.output, error)) {
    std::fprintf(stderr, "orbits: %s\n", error.c_str());
    return 1;
  }
  try {
    SetHeadlessSize(options.width, options.height);
    std::visit(
        [&](const auto& p) {
          StartProgram(p);
          for (std::uint64_t pass = 0; pass < options.passes; ++pass) RunPass(p);
        },
        program.parameters);
  } catch (const std::bad_alloc&) {
    out.Abandon();
    std::fprintf(stderr, "orbits: not enough memory for a %dx%d picture\n", options.width, options.height);
    return 1;
  }
  Encoding encoding{out.stream(), false};
  ReadSurface(Encode, &encoding);
  if (!encoding.ok || !out.Commit(error)) {
    if (error.empty()) error = "cannot write '" + std::string(options.output) + "'";
    out.Abandon();
    std::fprintf(stderr, "orbits: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
