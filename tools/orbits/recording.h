// A recording's frames: a running program's picture every K passes, as the
// frames of an animated GIF that plays at the program's own speed. Shared by
// orbits record (on the headless surface) and the web page's saved
// recordings (on its canvas), so both make the same bytes.
//
// Each frame is the rectangle that changed since the one before, learned
// from the Graph library's change observer. Viewers show a frame of 0 or 1
// hundredths of a second for about a tenth, so no frame is shorter than
// kShortestFrame: a picture due sooner is merged into the next frame (its
// changes kept for it), a short remainder at the end into the last, and the
// delays still add up to the run's own time rounded to a hundredth; a run
// shorter than kShortestFrame is one frame of kShortestFrame.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graph/graph_hooks.h"
#include "tools/orbits/gif_writer.h"

namespace recording {

inline constexpr std::uint64_t kShortestFrame = 2;  // hundredths of a second

// Hundredths of a second that `passes` passes of the program take.
constexpr std::uint64_t Centiseconds(std::uint64_t passes, std::uint16_t delayMs) {
  return (passes * delayMs + 5) / 10;
}

// How long a recording of `passes` passes plays, in hundredths of a second.
constexpr std::uint64_t PlayingTime(std::uint64_t passes, std::uint16_t delayMs) {
  return std::max(kShortestFrame, Centiseconds(passes, delayMs));
}

// Whether the picture after `pass` passes becomes a frame, the last frame
// having been after `shown`: it lasts long enough, and so does what is left
// after it (or it is the last).
constexpr bool IsFrame(std::uint64_t pass, std::uint64_t shown, std::uint64_t total, std::uint16_t delayMs) {
  if (pass == total) return true;
  return Centiseconds(pass, delayMs) - Centiseconds(shown, delayMs) >= kShortestFrame &&
         Centiseconds(total, delayMs) - Centiseconds(pass, delayMs) >= kShortestFrame;
}

// The longest --every whose frames (with a merged remainder) a GIF frame's
// 65535 hundredths can hold.
constexpr std::uint64_t MostEvery(std::uint16_t delayMs) { return (65535u - kShortestFrame) * 10u / delayMs; }

// The changes since the last frame, as the Graph library reports them.
inline Rect changedSinceFrame;
inline void OnChange(const Surface&, const Rect& changed) { changedSinceFrame.Add(changed); }

// Adds the frames of `total` passes, every `every`, to `gif` (open, of the
// surface's size), the program started on that surface and at pass 0;
// runTo(n) runs its passes up to the n-th. False when the writer failed;
// `frames` counts the frames written.
template <typename RunTo>
bool AddFrames(GifWriter& gif, std::uint64_t total, std::uint64_t every, std::uint16_t delayMs, RunTo runTo,
               std::uint64_t& frames) {
  bool written = true;
  SetChangeObserver(OnChange);
  ReadSurface([&](const Surface& s) { changedSinceFrame = Rect{0, 0, s.width - 1, s.height - 1}; });
  std::uint64_t shown = 0;  // the passes the last frame showed
  for (std::uint64_t pass = 0; written && pass < total;) {
    pass = std::min(pass + every, total);
    runTo(pass);
    if (!IsFrame(pass, shown, total, delayMs)) continue;
    // Only a lone frame can be shorter than kShortestFrame: it is made that long.
    const int delay =
        static_cast<int>(std::max(kShortestFrame, Centiseconds(pass, delayMs) - Centiseconds(shown, delayMs)));
    ReadSurface([&](const Surface& s) { written = gif.AddFrame(s, changedSinceFrame, delay); });
    changedSinceFrame = Rect{};
    shown = pass;
    ++frames;
  }
  SetChangeObserver(nullptr);
  return written;
}

}  // namespace recording
