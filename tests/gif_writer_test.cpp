// The GIF writer on its own: dropped unfinished, it writes nothing more to
// its stream, which its owner may already have closed (the tool closes the
// output before the writer goes when a recording fails), and a failed write
// says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "graph/surface.h"
#include "tools/orbits/gif_writer.h"

namespace {

TEST(GifWriter, DroppedItWritesNothingMoreToItsStream) {
  for (const bool discardFirst : {true, false}) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Surface surface;
    surface.Reset(8, 8);
    long written = 0;
    {
      GifWriter gif;
      ASSERT_TRUE(gif.Open(file, 8, 8));
      ASSERT_TRUE(gif.AddFrame(surface, Rect{0, 0, 7, 7}, 3));
      std::fflush(file);
      written = std::ftell(file);
      if (discardFirst) gif.Discard();
    }  // the writer goes: no trailer, no write
    std::fflush(file);
    EXPECT_EQ(std::ftell(file), written) << (discardFirst ? "discarded" : "destroyed");
    std::fclose(file);
  }
}

TEST(GifWriter, AFailedWriteSaysWhy) {
  FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  Surface surface;
  surface.Reset(8, 8);
  GifWriter gif;
  const bool written = gif.Open(full, 8, 8) && gif.AddFrame(surface, Rect{0, 0, 7, 7}, 3);
  EXPECT_FALSE(written && gif.Close());
  EXPECT_EQ(gif.error(), ENOSPC);
  gif.Discard();
  std::fclose(full);
}

}  // namespace
