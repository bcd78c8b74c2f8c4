// orbits record: a program's picture after every K passes, as the frames of
// an animated GIF that plays at the program's own speed
// (tools/orbits/recording.h), written through the output file rules.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "graph/graph_hooks.h"
#include "tools/orbits/gif_writer.h"
#include "tools/orbits/picture_run.h"
#include "tools/orbits/recording.h"

int RecordCommand(const CatalogueEntry& program, const PictureOptions& o, std::uint64_t every) {
  // A GIF frame lasts at most 65535 hundredths of a second: K passes of the
  // program's pause, and a short remainder merged into them, must fit.
  const std::uint64_t mostEvery = recording::MostEvery(DelayMsOf(program));
  if (std::min(every, o.passes) > mostEvery)
    return UsageError("--every %llu makes frames longer than a GIF frame can last (655.35 s): at most %llu here",
                      static_cast<unsigned long long>(every), static_cast<unsigned long long>(mostEvery));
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
      written = written && recording::AddFrames(gif, o.passes, every, delayMs, passes, frames);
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
  const std::uint64_t centiseconds = recording::PlayingTime(o.passes, DelayMsOf(program));
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%llu.%02llu s", static_cast<unsigned long long>(centiseconds / 100),
                static_cast<unsigned long long>(centiseconds % 100));
  SayWritten(
      o, out,
      Counted(frames, "frame", "frames") + " of " + Counted(o.passes, "pass", "passes") + ", playing " + seconds);
  return 0;
}
