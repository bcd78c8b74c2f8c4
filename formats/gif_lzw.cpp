#include "formats/gif_lzw.h"

#include <algorithm>

GifLzw::GifLzw(int minCodeSize)
    : minCodeSize_(minCodeSize),
      clearCode_(1 << minCodeSize),
      endCode_(clearCode_ + 1),
      symbols_(1 << minCodeSize),
      next_(static_cast<std::size_t>(kMaxCode + 1) * static_cast<std::size_t>(symbols_), 0),
      runCode_(static_cast<std::size_t>(symbols_) * (kLongestRun + 1), 0),
      longestRun_(static_cast<std::size_t>(symbols_), 1) {}

void GifLzw::Reset() {
  // Only the rows of codes given out can hold anything.
  std::fill(next_.begin(), next_.begin() + static_cast<std::ptrdiff_t>(std::max(nextCode_, 0)) * symbols_, 0);
  for (int pixel = 0; pixel < symbols_; ++pixel) RunCode(pixel, 1) = static_cast<std::uint16_t>(pixel);
  std::fill(longestRun_.begin(), longestRun_.end(), 1);
  nextCode_ = endCode_ + 1;
  codeBits_ = minCodeSize_ + 1;
}

void GifLzw::Start() {
  Reset();
  current_ = runPixel_ = kNone;
  bits_ = 0;
  bitCount_ = 0;
  Output(clearCode_);
}

void GifLzw::PutByte(std::uint8_t byte) {
  if (blocks_.size() == blockStart_ || blocks_[blockStart_] == 255) {
    blockStart_ = blocks_.size();
    blocks_.push_back(0);
  }
  blocks_.push_back(byte);
  ++blocks_[blockStart_];
}

// Appends a code and, once its bits make whole bytes, the bytes. The code
// width grows once the next new string's code no longer fits it (the
// decoder's table is one string behind and grows at the same point).
void GifLzw::Output(int code) {
  bits_ |= static_cast<std::uint32_t>(code) << bitCount_;
  bitCount_ += codeBits_;
  while (bitCount_ >= 8) {
    PutByte(static_cast<std::uint8_t>(bits_));
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  if (nextCode_ >= (1 << codeBits_) && code <= kMaxCode && codeBits_ < 12) ++codeBits_;
}

void GifLzw::Miss(int pixel) {
  Output(current_);
  if (nextCode_ >= kMaxCode) {  // the table is full: start it afresh
    Output(clearCode_);
    Reset();
  } else {
    Longer(current_, pixel) = static_cast<std::uint16_t>(nextCode_);
    if (pixel == runPixel_) {  // a run one longer than any before
      RunCode(pixel, runLength_ + 1) = static_cast<std::uint16_t>(nextCode_);
      longestRun_[static_cast<std::size_t>(pixel)] = runLength_ + 1;
    }
    ++nextCode_;
  }
  current_ = runPixel_ = pixel;
  runLength_ = 1;
}

void GifLzw::Put(const std::uint8_t* pixels, std::size_t count) {
  std::size_t i = 0;
  if (current_ == kNone && count > 0) {
    current_ = runPixel_ = pixels[i++];
    runLength_ = 1;
  }
  while (i < count) {
    const int pixel = pixels[i];
    if (pixel == runPixel_) {
      // The string so far is this pixel repeated: the run ahead goes through
      // the table's runs of it, the longest at a time.
      std::size_t end = i + 1;
      while (end < count && pixels[end] == pixel) ++end;
      int ahead = static_cast<int>(std::min<std::size_t>(end - i, kLongestRun));
      i += static_cast<std::size_t>(ahead);
      while (ahead > 0) {
        const int known = longestRun_[static_cast<std::size_t>(pixel)] - runLength_;
        const int taken = std::min(ahead, known);
        runLength_ += taken;
        ahead -= taken;
        current_ = RunCode(pixel, runLength_);
        if (ahead > 0) Miss(pixel), --ahead;
      }
      continue;
    }
    const std::uint16_t longer = Longer(current_, pixel);
    if (longer != 0) {
      current_ = longer;
      runPixel_ = kNone;
    } else {
      Miss(pixel);
    }
    ++i;
  }
}

void GifLzw::Finish() {
  if (current_ != kNone) Output(current_);
  Output(endCode_);
  if (bitCount_ > 0) PutByte(static_cast<std::uint8_t>(bits_));  // the last bits, padded to a byte
  bits_ = 0;
  bitCount_ = 0;
  current_ = runPixel_ = kNone;
}
