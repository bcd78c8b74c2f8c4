// The recording's limits and its Recorder (formats/recording.h).
#include "formats/recording.h"

#include <cerrno>
#include <variant>

#include "graph/graph_hooks.h"
#include "programs/program_pass.h"

namespace recording {
namespace {

// The changes since the last frame, as the Graph library reports them.
Rect changedSinceFrame;
void OnChange(const Surface&, const Rect& changed) { changedSinceFrame.Add(changed); }

}  // namespace

std::string Refusal(std::uint64_t passes, std::uint64_t every, std::uint16_t delayMs) {
  // Frames of `every` passes, and a short remainder merged into one of them,
  // must each fit a GIF frame: only an interval no longer than the run counts.
  const std::uint64_t most = MostEvery(delayMs);
  if (std::min(every, passes) <= most) return "";
  char line[160];
  std::snprintf(line, sizeof line,
                "--every %llu makes frames longer than a GIF frame can last (655.35 s): at most %llu here",
                static_cast<unsigned long long>(every), static_cast<unsigned long long>(most));
  return line;
}

Recorder::~Recorder() { Discard(); }

bool Recorder::Start(const CatalogueEntry& program, std::uint64_t passes, std::uint64_t every, FILE* out) {
  program_ = &program;
  total_ = passes, every_ = every, done_ = shown_ = frames_ = 0;
  delayMs_ = DelayMsOf(program);
  failed_ = false, error_ = 0;
  if (passes == 0 || every == 0 || !Refusal(passes, every, delayMs_).empty()) {
    error_ = EINVAL;
    failed_ = true;
    return false;
  }
  std::visit([](const auto& p) { StartProgram(p); }, program.parameters);
  // The first frame is the whole surface, the scene and all.
  ReadSurface([&](const Surface& s) {
    failed_ = !gif_.Open(out, s.width, s.height);
    changedSinceFrame = Rect{0, 0, s.width - 1, s.height - 1};
  });
  SetChangeObserver(OnChange);
  return !failed_;
}

void Recorder::AddFrameIfDue() {
  if (done_ % every_ != 0 && done_ != total_) return;
  if (!IsFrame(done_, shown_, total_, delayMs_)) return;
  // Only a lone frame can be shorter than kShortestFrame: it is made that long.
  const std::uint64_t delay = std::max(kShortestFrame, Centiseconds(done_, delayMs_) - Centiseconds(shown_, delayMs_));
  ReadSurface([&](const Surface& s) { failed_ = !gif_.AddFrame(s, changedSinceFrame, static_cast<int>(delay)); });
  changedSinceFrame = Rect{};
  shown_ = done_;
  ++frames_;
}

bool Recorder::Advance(std::uint64_t most) {
  if (failed_ || program_ == nullptr) return false;
  std::visit(
      [&](const auto& p) {
        for (; most > 0 && done_ < total_ && !failed_; --most) {
          RunPass(p);
          ++done_;
          AddFrameIfDue();
        }
      },
      program_->parameters);
  return !failed_;
}

bool Recorder::Finish() {
  SetChangeObserver(nullptr);
  if (program_ == nullptr || done_ != total_) failed_ = true;
  const bool closed = gif_.Close();
  return closed && !failed_;
}

void Recorder::Discard() {
  if (program_ != nullptr) SetChangeObserver(nullptr);
  gif_.Discard();
  program_ = nullptr;
}

}  // namespace recording
