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
constexpr char kClearLine[] = "\r\033[K";

std::atomic<bool> lineShown{false};

void ClearShownLine() {
  if (lineShown.exchange(false)) runtime::WriteAll(runtime::kStandardError, kClearLine, sizeof kClearLine - 1);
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
    : what_(what), total_(total), now_(now), enabled_(!quiet && runtime::IsLiveTerminal(runtime::kStandardError)) {
  runtime::AddExitHookOnce(ClearShownLine);
  start_ = lastDrawn_ = now_();
}

void Progress::Draw(std::uint64_t done) {
  const double now = now_();
  if (now - start_ < kShowAfter || now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  const double rate = static_cast<double>(done) / (now - start_);
  char left[32];
  FormatTime(left, sizeof left, rate > 0 ? static_cast<double>(total_ - done) / rate : 0);
  char line[160];
  const int n =
      std::snprintf(line, sizeof line, "\r%s: %llu of %llu passes, %.0f/s, %s left\033[K", what_,
                    static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate, left);
  lineShown.store(true);
  runtime::WriteAll(runtime::kStandardError, line,
                    n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
}

void Progress::Clear() { ClearShownLine(); }
