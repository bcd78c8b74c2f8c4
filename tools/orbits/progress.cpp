#include "tools/orbits/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "runtime/runtime.h"

namespace {

constexpr double kShowAfter = 0.5;  // seconds of work before the line appears
constexpr double kRedrawEvery = 0.25;
constexpr std::size_t kLongest = 159;  // the longest line drawn
constexpr char kEraseToEnd[] = "\033[K";

// What is on the terminal now, for the exit hook: how long the line is, and
// whether the terminal erases with a control sequence or needs spaces.
std::atomic<int> shownLength{0};
std::atomic<bool> shownWithControls{false};

// Takes the line off: "\r" and the erase sequence, or "\r", spaces over it
// and "\r" again where control sequences are not understood.
// Async-signal-safe (an exit hook).
void ClearShownLine() {
  const int length = shownLength.exchange(0);
  if (length == 0) return;
  char text[kLongest + 8];
  std::size_t n = 0;
  text[n++] = '\r';
  if (shownWithControls.load()) {
    for (const char* c = kEraseToEnd; *c != '\0'; ++c) text[n++] = *c;
  } else {
    for (int i = 0; i < length; ++i) text[n++] = ' ';
    text[n++] = '\r';
  }
  runtime::WriteAll(runtime::kStandardError, text, n);
}

void FormatTime(char* text, std::size_t size, double seconds) {
  const long s = std::lround(seconds);
  std::snprintf(text, size, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

double Progress::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Progress::Progress(const char* what, std::uint64_t total, bool quiet, Clock now)
    : what_(what),
      total_(total),
      now_(now),
      enabled_(!quiet && runtime::ViewTerminal(runtime::kStandardError).present) {
  runtime::AddExitHookOnce(ClearShownLine);
  start_ = lastDrawn_ = now_();
}

void Progress::Draw(std::uint64_t done) {
  const double now = now_();
  if (now - start_ < kShowAfter || now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  // Asked afresh each time: the terminal may have been resized, and a job
  // in the background draws nothing (a write would stop it under tostop,
  // and its line would land in the middle of the shell's).
  const runtime::TerminalView terminal = runtime::ViewTerminal(runtime::kStandardError);
  if (!terminal.foreground) return;
  const double rate = static_cast<double>(done) / (now - start_);
  char left[32];
  FormatTime(left, sizeof left, rate > 0 ? static_cast<double>(total_ - done) / rate : 0);
  char text[kLongest + 1];
  int n = std::snprintf(text, sizeof text, "%s: %llu of %llu passes, %.0f/s, %s left", what_,
                        static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate, left);
  n = std::clamp(n, 0, static_cast<int>(kLongest));
  // One character short of the width: a line that fills it would wrap.
  if (terminal.columns > 1) n = std::min(n, terminal.columns - 1);
  char line[2 * kLongest + 8];
  std::size_t length = 0;
  line[length++] = '\r';
  for (int i = 0; i < n; ++i) line[length++] = text[i];
  if (terminal.controls) {
    for (const char* c = kEraseToEnd; *c != '\0'; ++c) line[length++] = *c;
  } else {
    for (int i = n; i < shownLength.load(); ++i) line[length++] = ' ';  // over the longer line before
  }
  shownWithControls.store(terminal.controls);
  shownLength.store(std::max(n, 1));
  runtime::WriteAll(runtime::kStandardError, line, length);
}

void Progress::Clear() { ClearShownLine(); }
