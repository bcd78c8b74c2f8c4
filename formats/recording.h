// A recording: a running program's picture every K passes, as the frames of
// an animated GIF that plays at the program's own speed. orbits record (on
// the headless surface) and the web page's saved recordings (in a worker, on
// its canvas) both make it through Recorder, so both make the same bytes and
// refuse the same recordings.
//
// Each frame is the rectangle that changed since the one before, learned
// from the Graph library's change observer. Viewers show a frame of 0 or 1
// hundredths of a second for about a tenth, so no frame is shorter than
// kShortestFrame: a picture due sooner is merged into the next frame (its
// changes kept for it), a short remainder at the end into the last, and the
// delays still add up to the run's own time rounded to a hundredth; a run
// shorter than kShortestFrame is one frame of kShortestFrame. A GIF frame
// lasts at most kLongestFrame: a recording whose frames would be longer is
// refused before anything runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/gif_writer.h"
#include "programs/catalogue.h"

namespace recording {

inline constexpr std::uint64_t kShortestFrame = 2;     // hundredths of a second
inline constexpr std::uint64_t kLongestFrame = 65535;  // what a GIF frame's delay holds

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

// The frames a recording of `passes` passes (1 or more), a picture every
// `every` (1 or more), has: each picture that IsFrame takes, as Recorder
// adds them.
constexpr std::uint64_t FrameCount(std::uint64_t passes, std::uint64_t every, std::uint16_t delayMs) {
  std::uint64_t frames = 0, shown = 0;
  for (std::uint64_t pass = std::min(every, passes);; pass = std::min(pass + every, passes)) {
    if (IsFrame(pass, shown, passes, delayMs)) ++frames, shown = pass;
    if (pass == passes) return frames;
  }
}

// The longest frame interval (in passes) whose frames, with a merged
// remainder, a GIF frame can hold.
constexpr std::uint64_t MostEvery(std::uint16_t delayMs) { return (kLongestFrame - kShortestFrame) * 10u / delayMs; }

// The frame interval a recording takes when none is asked for: about
// kSuggestedFrames frames in all, and never more passes than a frame holds.
inline constexpr std::uint64_t kSuggestedFrames = 1000;
constexpr std::uint64_t SuggestedEvery(std::uint64_t passes, std::uint16_t delayMs) {
  return std::clamp<std::uint64_t>((passes + kSuggestedFrames - 1) / kSuggestedFrames, 1, MostEvery(delayMs));
}

// "" when a recording of `passes` passes (1 or more), a frame every `every`
// (1 or more), of a program that pauses `delayMs` a pass can be made; else
// the line that says why not.
std::string Refusal(std::uint64_t passes, std::uint64_t every, std::uint16_t delayMs);

// Records one program. Start runs the program's start on the Graph surface
// as the build's backend opens it (the caller sizes it first) and begins the
// GIF; Advance runs its passes, a slice at a time, adding each frame as it
// falls due; Finish ends the file. While it records it is the Graph
// library's change observer, so one recorder runs at a time.
class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  // False when the recording is refused (Refusal) or the file could not be
  // begun (error() says why).
  bool Start(const CatalogueEntry& program, std::uint64_t passes, std::uint64_t every, FILE* out);
  // Runs at most `most` passes more. False once anything has failed.
  bool Advance(std::uint64_t most);
  // Ends the file once every pass has run. False when anything failed.
  bool Finish();
  // Drops the file unfinished: nothing more reaches its stream.
  void Discard();

  std::uint64_t done() const { return done_; }
  std::uint64_t total() const { return total_; }
  std::uint64_t frames() const { return frames_; }
  // What failed, as an errno value (EINVAL for a refused recording).
  int error() const { return error_ != 0 ? error_ : gif_.error(); }

 private:
  void AddFrameIfDue();

  const CatalogueEntry* program_ = nullptr;
  std::uint64_t total_ = 0, every_ = 1, done_ = 0;
  std::uint64_t shown_ = 0;  // the passes the last frame showed
  std::uint64_t frames_ = 0;
  std::uint16_t delayMs_ = 0;
  bool failed_ = false;
  int error_ = 0;
  GifWriter gif_;
};

}  // namespace recording
