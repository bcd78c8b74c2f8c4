// Writes an animation of the surface as a GIF with giflib: the sixteen
// standard colours as the colour table, looping for ever, and each frame only
// the rectangle that changed since the previous one, drawn over it (nothing
// is disposed), so a long recording stays small. Within that rectangle a
// pixel the viewer already sees is written as the transparent index, so a
// frame's runs are long and its cost is in what changed, not in its area.
// The pixels are compressed here (tools/orbits/gif_lzw.h); giflib writes the
// file's blocks around them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "graph/surface.h"
#include "tools/orbits/gif_lzw.h"

struct GifFileType;

class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  // Starts the file: its size, colour table and looping. False on an error.
  bool Open(FILE* file, int width, int height);
  // Adds a frame: the `changed` part of the surface, shown for `delay`
  // hundredths of a second. An empty `changed` repeats the previous picture.
  bool AddFrame(const Surface& surface, const Rect& changed, int delay);
  // Ends the file. False when anything failed on the way.
  bool Close();
  // Drops the file unfinished: nothing more reaches the stream, which the
  // caller may already have closed. The destructor does the same.
  void Discard();
  // What failed, as an errno value: ENOMEM when giflib had not the memory it
  // needs, else the write's own (EIO when it gave none).
  int error() const;

  // Where giflib's output goes: the stream, and the first write's error.
  struct Sink {
    FILE* file = nullptr;
    int error = 0;
  };

 private:
  // The colour table: the sixteen colours, then the transparent index and
  // unused entries, to a power of two.
  static constexpr int kCodeSize = 5;
  static constexpr int kTransparent = 16;
  bool Failed();  // notes giflib's error; false

  GifFileType* gif_ = nullptr;
  GifLzw lzw_{kCodeSize};
  std::vector<std::uint8_t> shown_;  // the picture the frames so far compose
  bool first_ = true;
  Sink sink_;
  bool ok_ = false;
  int gifError_ = 0;
};
