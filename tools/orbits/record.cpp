// orbits record: a program's picture after every K passes, as the frames of
// an animated GIF that plays at the program's own speed, made by the
// recording's Recorder (formats/recording.h) on the headless surface and
// written through the output file rules.
#include <cstdio>
#include <new>
#include <string>

#include "formats/recording.h"
#include "graph/headless.h"
#include "tools/orbits/picture_run.h"
#include "tools/orbits/progress.h"

namespace {

// Passes run between two looks at the progress line (its Update draws on
// multiples of 256).
constexpr std::uint64_t kSlice = 256;

}  // namespace

int RecordCommand(const CatalogueEntry& program, const PictureOptions& o, std::uint64_t every) {
  const std::uint16_t delayMs = DelayMsOf(program);
  if (const std::string refusal = recording::Refusal(o.passes, every, delayMs); !refusal.empty())
    return UsageError("%s", refusal.c_str());
  OutputFile out;
  std::string error;
  if (!out.Open(o.output, error)) return PictureFailure(out, error);
  recording::Recorder recorder;
  int failed = 0;
  try {
    SetHeadlessSize(o.width, o.height);
    if (recorder.Start(program, o.passes, every, out.stream())) {
      Progress progress(program.name.data(), o.passes, o.quiet);
      while (recorder.done() < o.passes && recorder.Advance(kSlice)) progress.Update(recorder.done());
    }
    if (!recorder.Finish()) failed = recorder.error();
  } catch (const std::bad_alloc&) {
    failed = ENOMEM;
  }
  if (failed != 0) {
    recorder.Discard();  // before the stream closes: nothing more is written to it
    return PictureFailure(out, WriteFailure(o, failed));
  }
  if (!out.Commit(error)) return PictureFailure(out, error);
  const std::uint64_t centiseconds = recording::PlayingTime(o.passes, delayMs);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%llu.%02llu s", static_cast<unsigned long long>(centiseconds / 100),
                static_cast<unsigned long long>(centiseconds % 100));
  SayWritten(o, out,
             Counted(recorder.frames(), "frame", "frames") + " of " + Counted(o.passes, "pass", "passes") +
                 ", playing " + seconds);
  return 0;
}
