// Writes an animation of the surface as a GIF89a file: the sixteen standard
// colours as the colour table, looping for ever, and each frame only the
// rectangle that changed since the previous one, drawn over it (nothing is
// disposed), so a long recording stays small. Within that rectangle a pixel
// the viewer already sees is written as the transparent index, so a frame's
// runs are long and its cost is in what changed, not in its area.
//
// The file's blocks are written here, as the GIF89a format lays them out
// (header, screen descriptor, colour table, the looping application block,
// per frame a graphic control block, an image descriptor and the compressed
// pixels, the trailer); the pixels are compressed by formats/gif_lzw.h.
// It needs no library, so every build records the same bytes.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/gif_lzw.h"
#include "graph/surface.h"

class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter() { Discard(); }

  // Starts the file: its size, colour table and looping. False on an error.
  bool Open(FILE* file, int width, int height);
  // Adds a frame: the `changed` part of the surface, shown for `delay`
  // hundredths of a second (0 to 65535; anything else is refused, ERANGE).
  // An empty `changed` repeats the previous picture.
  bool AddFrame(const Surface& surface, const Rect& changed, int delay);
  // Ends the file. False when anything failed on the way.
  bool Close();
  // Drops the file unfinished: nothing more reaches the stream, which the
  // caller may already have closed. The destructor does the same.
  void Discard() { file_ = nullptr; }
  // What failed, as an errno value: the write's own (EIO when it gave none).
  int error() const { return error_ != 0 ? error_ : EIO; }

 private:
  // The colour table: the sixteen colours, then the transparent index and
  // unused entries (black), to a power of two.
  static constexpr int kCodeSize = 5;
  static constexpr int kTransparent = 16;

  bool Put(const void* data, std::size_t size);
  bool PutByte(std::uint8_t byte) { return Put(&byte, 1); }
  bool PutWord(int value);  // 16 bits, least significant byte first

  FILE* file_ = nullptr;
  int error_ = 0;
  GifLzw lzw_{kCodeSize};
  std::vector<std::uint8_t> shown_;  // the picture the frames so far compose
  std::vector<std::uint8_t> line_;
  bool first_ = true;
};
