#include "tools/orbits/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/runtime.h"
#include "tools/orbits/user_text.h"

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

// Characters on the screen, counting each UTF-8 character once.
std::size_t Characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// How many bytes of `text` make at most `columns` whole characters.
std::size_t CharactersFit(std::string_view text, std::size_t columns) {
  std::size_t bytes = 0;
  for (std::size_t characters = 0; bytes < text.size(); ++characters) {
    std::size_t next = bytes + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (characters + 1 > columns) break;
    bytes = next;
  }
  return bytes;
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
  // The time left, to the nearest second, never 0 while work is left.
  char left[32];
  FormatTime(left, sizeof left,
             std::max(done < total_ ? 1.0 : 0.0, rate > 0 ? static_cast<double>(total_ - done) / rate : 0));
  const unsigned percent = total_ > 0 ? static_cast<unsigned>(done * 100 / total_) : 100;
  const std::string whole = std::string(what_) + ": " + Grouped(done) + " of " + Grouped(total_) + " passes (" +
                            std::to_string(percent) + "%), " + Grouped(static_cast<std::uint64_t>(std::llround(rate))) +
                            " passes/s, " + left + " left";
  // Cut to the terminal's width less one (a line that fills it would
  // wrap), never inside a character of more than one byte.
  std::size_t n = std::min(whole.size(), kLongest);
  while (n < whole.size() && (static_cast<unsigned char>(whole[n]) & 0xC0) == 0x80) --n;
  if (terminal.columns > 0) n = std::min(n, CharactersFit(whole, static_cast<std::size_t>(terminal.columns - 1)));
  const char* text = whole.c_str();
  char line[2 * kLongest + 8];
  std::size_t length = 0;
  line[length++] = '\r';
  for (std::size_t i = 0; i < n; ++i) line[length++] = text[i];
  const int shown = static_cast<int>(Characters(std::string_view(text, n)));
  if (terminal.controls) {
    for (const char* c = kEraseToEnd; *c != '\0'; ++c) line[length++] = *c;
  } else {
    for (int i = shown; i < shownLength.load(); ++i) line[length++] = ' ';  // over the longer line before
  }
  shownWithControls.store(terminal.controls);
  shownLength.store(std::max(shown, 1));
  runtime::WriteAll(runtime::kStandardError, line, length);
}

void Progress::Clear() { ClearShownLine(); }
