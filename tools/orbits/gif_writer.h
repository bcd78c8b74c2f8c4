// Writes an animation of the surface as a GIF with giflib: the sixteen
// standard colours as the colour table, looping for ever, and each frame only
// the rectangle that changed since the previous one, drawn over it (nothing
// is disposed), so a long recording stays small.
#pragma once

#include <cstdio>

#include "graph/surface.h"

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
  bool Failed();  // notes giflib's error; false

  GifFileType* gif_ = nullptr;
  Sink sink_;
  bool ok_ = false;
  int gifError_ = 0;
};
