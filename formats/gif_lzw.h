// The LZW compression of a GIF image's pixels, as GIF decoders expect it:
// variable-width codes from min + 1 to 12 bits, packed least significant bit
// first, a clear code first and whenever the table fills, the end code last,
// cut into the format's sub-blocks of at most 255 bytes. The codes are the
// classic encoder's (the longest string the table has, then a new one).
//
// Its cost is in the strings, not the pixels: the table is indexed directly
// (a string's code and the next pixel give the longer string's code), and a
// run of one pixel value is taken through the table's runs of that value
// (kept apart: the strings of one value repeated) as far as they go, in one
// step each, so a long run costs about the square root of its length the
// first time and less after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GifLzw {
 public:
  // Pixels are below 2^minCodeSize (2 to 8 bits).
  explicit GifLzw(int minCodeSize);

  // Starts an image: the table cleared, the clear code out.
  void Start();
  // The image's pixels, in order, in as many calls as convenient.
  void Put(const std::uint8_t* pixels, std::size_t count);
  // Ends the image: the last string, the end code, the last bits.
  void Finish();

  // The image's sub-blocks, each a length byte and that many bytes: whole
  // after Finish(), for the caller to write; Clear() once written.
  const std::vector<std::uint8_t>& blocks() const { return blocks_; }
  void Clear() {
    blocks_.clear();
    blockStart_ = 0;
  }

 private:
  static constexpr int kMaxCode = 4095;
  static constexpr int kLongestRun = kMaxCode + 1;
  static constexpr int kNone = -1;

  void Reset();
  // The input's next pixel has no longer string in the table: the string so
  // far goes out, the longer one gets the next code, the pixel starts anew.
  void Miss(int pixel);
  void Output(int code);
  void PutByte(std::uint8_t byte);
  std::uint16_t& Longer(int code, int pixel) {
    return next_[static_cast<std::size_t>(code) * symbols_ + static_cast<std::size_t>(pixel)];
  }
  std::uint16_t& RunCode(int pixel, int length) {
    return runCode_[static_cast<std::size_t>(pixel) * (kLongestRun + 1) + static_cast<std::size_t>(length)];
  }

  const int minCodeSize_;
  const int clearCode_;
  const int endCode_;
  const int symbols_;                   // pixels are below it
  std::vector<std::uint16_t> next_;     // Longer(code, pixel): the longer string's code, 0 for none
  std::vector<std::uint16_t> runCode_;  // RunCode(pixel, n): the code of pixel repeated n times
  std::vector<int> longestRun_;         // per pixel: the longest run of it the table has
  int current_ = kNone;                 // the string read so far, as its code
  int runPixel_ = kNone;                // when that string is one pixel repeated: that pixel,
  int runLength_ = 0;                   // and how many times
  int nextCode_ = 0;                    // the code the next new string gets
  int codeBits_ = 0;                    // the width of the codes written now
  std::uint32_t bits_ = 0;              // bits not yet written, the oldest lowest
  int bitCount_ = 0;
  std::vector<std::uint8_t> blocks_;
  std::size_t blockStart_ = 0;  // where the open sub-block's length byte is
};
