// The GIF writer on its own: its frames, read back by giflib's decoder,
// compose to the surface through everything its compression meets (noise
// that fills the string table again and again, runs longer than the table,
// runs across rows, frames that change little); dropped unfinished, it
// writes nothing more to its stream, which its owner may already have closed
// (the tool closes the output before the writer goes when a recording
// fails), and a failed write says why.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "formats/gif_writer.h"
#include "graph/surface.h"

namespace {

// Each frame of the file composed over the ones before, as a viewer shows it.
std::vector<std::vector<std::uint8_t>> Decode(FILE* file, int width, int height) {
  std::rewind(file);
  int error = 0;
  GifFileType* gif = DGifOpenFileHandle(dup(fileno(file)), &error);
  std::vector<std::vector<std::uint8_t>> pictures;
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib cannot read the file: " << (gif ? gif->Error : error);
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return pictures;
  }
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(width) * height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x)
        if (const int v = image.RasterBits[y * d.Width + x]; v != control.TransparentColor)
          canvas[static_cast<std::size_t>(d.Top + y) * width + d.Left + x] = static_cast<std::uint8_t>(v);
    pictures.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return pictures;
}

TEST(GifWriter, FramesComposeToTheSurfaceWhateverTheirPixels) {
  constexpr int kWidth = 640, kHeight = 400;
  Surface surface;
  surface.Reset(kWidth, kHeight);
  std::mt19937 random(7);
  // Rows 0-99 noise of all sixteen colours (the table fills many times);
  // rows 100-299 one colour (runs far longer than the table, across rows);
  // rows 300-399 short runs of a few colours.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      surface.pixels[static_cast<std::size_t>(y) * kWidth + x] =
          static_cast<std::uint8_t>(y < 100   ? random() % 16
                                    : y < 300 ? 9
                                              : (x / (1 + y % 7)) % 3);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<std::vector<std::uint8_t>> expected;
  GifWriter gif;
  ASSERT_TRUE(gif.Open(file, kWidth, kHeight));
  ASSERT_TRUE(gif.AddFrame(surface, Rect{0, 0, kWidth - 1, kHeight - 1}, 3));
  expected.push_back(surface.pixels);
  // Then frames that change a few pixels (among them an index beyond the
  // sixteen, which is black) inside a wider rectangle, and one that changes
  // nothing.
  for (int frame = 0; frame < 3; ++frame) {
    for (int k = 0; k < 50; ++k)
      surface.pixels[static_cast<std::size_t>(50 + random() % 300) * kWidth + 20 + random() % 500] =
          static_cast<std::uint8_t>(random() % 17);
    ASSERT_TRUE(gif.AddFrame(surface, Rect{20, 50, 519, 349}, 3));
    std::vector<std::uint8_t> seen = surface.pixels;
    for (std::uint8_t& v : seen) v = v < 16 ? v : 0;
    expected.push_back(seen);
  }
  ASSERT_TRUE(gif.AddFrame(surface, Rect{}, 3));
  expected.push_back(expected.back());
  ASSERT_TRUE(gif.Close());
  std::fflush(file);
  const auto pictures = Decode(file, kWidth, kHeight);
  ASSERT_EQ(pictures.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(pictures[i] == expected[i]) << "frame " << i + 1;
  std::fclose(file);
}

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

// A delay a frame cannot hold is refused, never cut to one it can.
TEST(GifWriter, ADelayBeyondWhatAFrameHoldsIsRefused) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  Surface surface;
  surface.Reset(8, 8);
  GifWriter gif;
  ASSERT_TRUE(gif.Open(file, 8, 8));
  EXPECT_TRUE(gif.AddFrame(surface, Rect{0, 0, 7, 7}, 65535));
  std::fflush(file);
  const long before = std::ftell(file);
  EXPECT_FALSE(gif.AddFrame(surface, Rect{0, 0, 7, 7}, 65536));
  EXPECT_EQ(gif.error(), ERANGE);
  std::fflush(file);
  EXPECT_EQ(std::ftell(file), before) << "nothing of the refused frame is written";
  gif.Discard();
  std::fclose(file);
}

}  // namespace
