// orbits record: a program's picture after every K passes, as the frames of
// an animated GIF that plays at the program's own speed. Each frame is the
// rectangle that changed since the one before, learned from the Graph
// library's change observer.
#include <algorithm>
#include <cstdio>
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

// Viewers show a frame of 0 or 1 hundredths for about a tenth of a second,
// so no frame is shorter than this: a frame due sooner is merged into the
// next one (its changes are kept for it), and the delays still add up to
// the run's own time.
constexpr std::uint64_t kShortestFrame = 2;

// Whether the picture after `pass` passes becomes a frame, the last frame
// having been after `shown`: it lasts long enough, and so does what is left
// after it (or it is the last).
bool IsFrame(std::uint64_t pass, std::uint64_t shown, std::uint64_t total, std::uint16_t delayMs) {
  if (pass == total) return true;
  return Centiseconds(pass, delayMs) - Centiseconds(shown, delayMs) >= kShortestFrame &&
         Centiseconds(total, delayMs) - Centiseconds(pass, delayMs) >= kShortestFrame;
}

}  // namespace

int RecordCommand(const CatalogueEntry& program, const PictureOptions& o, std::uint64_t every) {
  // A GIF frame lasts at most 65535 hundredths of a second: K passes of the
  // program's pause, and a short remainder merged into them, must fit.
  const unsigned mostEvery = (65535u - kShortestFrame) * 10u / DelayMsOf(program);
  if (std::min(every, o.passes) > mostEvery)
    return UsageError("--every %llu makes frames longer than a GIF frame can last (655.35 s): at most %u here",
                      static_cast<unsigned long long>(every), mostEvery);
  OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) return PictureFailure(out, error);
  GifWriter gif;
  int failed = 0;
  bool written = false;
  std::uint64_t frames = 0;
  try {
    written = gif.Open(out.stream(), o.width, o.height);
    WithProgram(program, o, [&](auto& passes, std::uint16_t delayMs) {
      SetChangeObserver(OnChange);
      changedSinceFrame = Rect{0, 0, o.width - 1, o.height - 1};  // the first frame is the whole picture
      std::uint64_t shown = 0;                                    // the passes the last frame showed
      for (std::uint64_t pass = 0; written && pass < o.passes;) {
        pass = std::min(pass + every, o.passes);
        passes(pass);
        if (!IsFrame(pass, shown, o.passes, delayMs)) continue;
        const int delay = static_cast<int>(Centiseconds(pass, delayMs) - Centiseconds(shown, delayMs));
        ReadSurface([&](const Surface& s) { written = gif.AddFrame(s, changedSinceFrame, delay); });
        changedSinceFrame = Rect{};
        shown = pass;
        ++frames;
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
  const std::uint64_t centiseconds = Centiseconds(o.passes, DelayMsOf(program));
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%llu.%02llu s", static_cast<unsigned long long>(centiseconds / 100),
                static_cast<unsigned long long>(centiseconds % 100));
  SayWritten(o, out, Grouped(frames) + " frames of " + Grouped(o.passes) + " passes, playing " + seconds);
  return 0;
}
