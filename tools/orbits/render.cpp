// orbits render and orbits record: a program's pictures, drawn by the
// programs' own start and pass code on the headless surface. render writes
// the picture after N passes as a PNG; record the picture after every K
// passes as the frames of an animated GIF.
#include <cstdio>
#include <new>
#include <string>
#include <variant>

#include "graph/graph_hooks.h"
#include "graph/headless.h"
#include "programs/program_pass.h"
#include "tools/orbits/commands.h"
#include "tools/orbits/gif_writer.h"
#include "tools/orbits/output_file.h"
#include "tools/orbits/png_writer.h"
#include "tools/orbits/progress.h"

namespace {

int Failure(OutputFile& out, const std::string& message) {
  out.Abandon();
  std::fprintf(stderr, "orbits: %s\n", message.c_str());
  return 1;
}

std::string OutOfMemory(const PictureOptions& o) {
  return "not enough memory for a " + std::to_string(o.width) + "x" + std::to_string(o.height) + " picture";
}

// Starts the program on a headless surface of the asked size and returns a
// function that runs its next passes, showing progress.
template <typename Run>
void WithProgram(const CatalogueEntry& program, const PictureOptions& o, Run run) {
  SetHeadlessSize(o.width, o.height);
  std::visit(
      [&](const auto& p) {
        StartProgram(p);
        Progress progress(program.name.data(), o.passes, o.quiet);
        std::uint64_t done = 0;
        auto passes = [&](std::uint64_t until) {
          for (; done < until; ++done) {
            RunPass(p);
            progress.Update(done);
          }
        };
        run(passes, ModelConstants<std::decay_t<decltype(p)>::model>::delayMs);
      },
      program.parameters);
}

// The changes since the last frame, as the Graph library reports them.
Rect changedSinceFrame;
void OnChange(const Surface&, const Rect& changed) { changedSinceFrame.Add(changed); }

// Hundredths of a second that `passes` passes of the program take.
std::uint64_t Centiseconds(std::uint64_t passes, std::uint16_t delayMs) { return (passes * delayMs + 5) / 10; }

}  // namespace

int RenderCommand(const CatalogueEntry& program, const PictureOptions& o) {
  OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) return Failure(out, error);
  try {
    WithProgram(program, o, [&](auto& passes, std::uint16_t) { passes(o.passes); });
  } catch (const std::bad_alloc&) {
    return Failure(out, OutOfMemory(o));
  }
  bool encoded = false;
  ReadSurface([&](const Surface& s) { encoded = WritePng(s, out.stream()); });
  if (!encoded) return Failure(out, "cannot write '" + std::string(o.output) + "'");
  if (!out.Commit(error)) return Failure(out, error);
  return 0;
}

int RecordCommand(const CatalogueEntry& program, const PictureOptions& o, std::uint64_t every) {
  OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) return Failure(out, error);
  GifWriter gif;
  bool written = gif.Open(out.stream(), o.width, o.height);
  try {
    WithProgram(program, o, [&](auto& passes, std::uint16_t delayMs) {
      SetChangeObserver(OnChange);
      changedSinceFrame = Rect{0, 0, o.width - 1, o.height - 1};  // the first frame is the whole picture
      for (std::uint64_t shown = 0; written && shown < o.passes;) {
        const std::uint64_t next = std::min(shown + every, o.passes);
        passes(next);
        const int delay = static_cast<int>(Centiseconds(next, delayMs) - Centiseconds(shown, delayMs));
        ReadSurface([&](const Surface& s) { written = gif.AddFrame(s, changedSinceFrame, delay); });
        changedSinceFrame = Rect{};
        shown = next;
      }
      SetChangeObserver(nullptr);
    });
  } catch (const std::bad_alloc&) {
    return Failure(out, OutOfMemory(o));
  }
  if (!gif.Close() || !written) return Failure(out, "cannot write '" + std::string(o.output) + "'");
  if (!out.Commit(error)) return Failure(out, error);
  return 0;
}
