// The recording's frame schedule and limits (formats/recording.h), as pure
// functions: each case worked out by hand from the programs' pauses (1 ms a
// pass spatial, 3 ms planar), a hundredth of a second being 10 ms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "formats/recording.h"

namespace {

TEST(FrameSchedule, CentisecondsRoundTheRunsOwnTimeToAHundredth) {
  const struct {
    std::uint64_t passes;
    std::uint16_t delayMs;
    std::uint64_t centiseconds, playing;
  } cases[] = {
      {0, 1, 0, 2},
      {4, 1, 0, 2},
      {5, 1, 1, 2},
      {14, 1, 1, 2},
      {15, 1, 2, 2},
      {1, 3, 0, 2},
      {2, 3, 1, 2},
      {5, 3, 2, 2},
      {95, 3, 29, 29},
      {100, 1, 10, 10},
      {1000, 3, 300, 300},
      {218443, 3, 65533, 65533},
      {1000000000, 1, 100000000, 100000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recording::Centiseconds(c.passes, c.delayMs), c.centiseconds) << c.passes << " x " << c.delayMs;
    EXPECT_EQ(recording::PlayingTime(c.passes, c.delayMs), c.playing) << c.passes << " x " << c.delayMs;
  }
}

TEST(FrameSchedule, AFrameLastsTwoHundredthsAndLeavesTwoForTheRest) {
  const struct {
    std::uint64_t pass, shown, total;
    std::uint16_t delayMs;
    bool frame;
  } cases[] = {
      {100, 100, 100, 1, true},  // the last is always a frame
      {10, 0, 100, 1, false},    // 1 hundredth since the last frame
      {15, 0, 100, 1, true},     // 2 (15 ms rounds up)
      {35, 15, 100, 1, true},    // 4 - 2
      {90, 75, 100, 1, false},   // 9 - 8: too soon
      {95, 75, 100, 1, false},   // 10 - 8 would leave 0 after it
      {10, 0, 95, 3, true},      // 3 hundredths, 26 left
      {90, 80, 95, 3, true},     // 27 - 24, leaving 29 - 27 = 2
      {94, 80, 95, 3, false},    // 28 - 24, leaving 29 - 28 = 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(recording::IsFrame(c.pass, c.shown, c.total, c.delayMs), c.frame)
        << c.pass << " after " << c.shown << " of " << c.total;
}

TEST(FrameSchedule, TheFramesARecordingHas) {
  const struct {
    std::uint64_t passes, every;
    std::uint16_t delayMs;
    std::uint64_t frames;
  } cases[] = {
      {1, 1, 1, 1},              // the last alone
      {100, 10, 1, 5},           // 1 hundredth a picture: 20, 40, 60, 80 and the last
      {95, 10, 3, 10},           // 3 a picture: 10 to 90 (leaving 29 - 27) and the last
      {1000, 1, 1, 50},          // 15, 35, ..., 975 (98 of 100 hundredths) and the last
      {5000000, 10, 3, 500000},  // every picture
      {5000000, 5000, 3, 1000},  // the interval taken when none is asked
  };
  for (const auto& c : cases)
    EXPECT_EQ(recording::FrameCount(c.passes, c.every, c.delayMs), c.frames) << c.passes << " every " << c.every;
}

// A GIF frame holds 655.35 s; an interval must leave room for a merged
// remainder of 2 hundredths: (65535 - 2) hundredths over the pause.
TEST(FrameSchedule, TheLongestIntervalAndTheRefusal) {
  EXPECT_EQ(recording::MostEvery(1), 655330u);
  EXPECT_EQ(recording::MostEvery(3), 218443u);
  EXPECT_EQ(recording::Refusal(900000, 655330, 1), "");
  EXPECT_EQ(recording::Refusal(655330, 900000, 1), "") << "an interval longer than the run is the run";
  EXPECT_EQ(recording::Refusal(900000, 900000, 1),
            "--every 900000 makes frames longer than a GIF frame can last (655.35 s): at most 655330 here");
  EXPECT_EQ(recording::Refusal(600000, 218451, 3),
            "--every 218451 makes frames longer than a GIF frame can last (655.35 s): at most 218443 here");
}

// Without an interval: about a thousand frames, one pass a frame for a short
// run, and no more than a frame holds for a very long one.
TEST(FrameSchedule, TheIntervalTakenWhenNoneIsAsked) {
  const struct {
    std::uint64_t passes;
    std::uint16_t delayMs;
    std::uint64_t every;
  } cases[] = {
      {1, 3, 1},
      {1000, 3, 1},
      {1001, 3, 2},
      {3000, 3, 3},
      {5000000, 3, 5000},
      {1000000000000, 1, 655330},
      {1000000000000, 3, 218443},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recording::SuggestedEvery(c.passes, c.delayMs), c.every) << c.passes << " x " << c.delayMs;
}

}  // namespace
