// orbits record: a program's picture after every K passes, as the frames of
// an animated GIF that plays at the program's own speed. Each frame is the
// rectangle that changed since the one before, learned from the Graph
// library's change observer.
#include <algorithm>
#include <new>
#include <string>

#include "graph/graph_hooks.h"
#include "tools/orbits/gif_writer.h"
#include "tools/orbits/picture_run.h"

namespace {

// The changes since the last frame, as the Graph library reports them.
Rect changedSinceFrame;
void OnChange(const Surface&, const Rect& changed) { changedSinceFrame.Add(changed); }

// Hundredths of a second that `passes` passes of the program take.
std::uint64_t Centiseconds(std::uint64_t passes, std::uint16_t delayMs) { return (passes * delayMs + 5) / 10; }

}  // namespace

int RecordCommand(const CatalogueEntry& program, const PictureOptions& o, std::uint64_t every) {
  // A GIF frame lasts at most 65535 hundredths of a second: K passes of the
  // program's pause must fit.
  if (std::min(every, o.passes) > 655350 / DelayMsOf(program))
    return UsageError("--every %llu makes frames longer than a GIF frame can last (655.35 s): at most %u here",
                      static_cast<unsigned long long>(every), 655350u / DelayMsOf(program));
  OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) return PictureFailure(out, error);
  GifWriter gif;
  int failed = 0;
  bool written = false;
  try {
    written = gif.Open(out.stream(), o.width, o.height);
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
    if (!gif.Close() || !written) failed = gif.error();
  } catch (const std::bad_alloc&) {
    failed = ENOMEM;
  }
  if (failed != 0) {
    gif.Discard();  // before the stream closes: nothing more is written to it
    return PictureFailure(out, WriteFailure(o, failed));
  }
  if (!out.Commit(error)) return PictureFailure(out, error);
  return 0;
}
