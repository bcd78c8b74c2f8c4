// One progress line on standard error for the tool's long work: passes done
// of the total, the rate and the time left, redrawn in place a few times a
// second and cleared at the end. Shown only when standard error is a
// terminal and the work has run for half a second; cleared too when a signal
// ends the process (a runtime exit hook).
#pragma once

#include <cstdint>

class Progress {
 public:
  // Seconds on a clock that only moves forward.
  using Clock = double (*)();
  static double SteadySeconds();

  // `quiet`: never show anything. `now` is the clock that decides when the
  // line appears and is redrawn.
  Progress(const char* what, std::uint64_t total, bool quiet, Clock now = SteadySeconds);
  ~Progress() { Clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Passes done so far; cheap enough to call on every pass.
  void Update(std::uint64_t done) {
    if (enabled_ && (done & 0xFF) == 0) Draw(done);
  }
  void Clear();

 private:
  void Draw(std::uint64_t done);

  const char* what_;
  std::uint64_t total_;
  Clock now_;
  bool enabled_;
  double start_ = 0;
  double lastDrawn_ = 0;
};
