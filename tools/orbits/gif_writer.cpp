/*
 * Writes a looping GIF animation frame by frame through giflib, with the pixel codes compressed by
 * lzw_. Open writes the screen description, colour table and loop block. Each AddFrame writes a
 * graphics control extension, an image descriptor for the changed rectangle, then the code
 * sub-blocks. Every giflib write goes through WriteToFile into sink_, which keeps the first write
 * error. ok_ carries a failure forward so that later calls do nothing, and the order is Open, any
 * number of AddFrame calls, then Close or Discard.
 */
#include "tools/orbits/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "graph/palette.h"

namespace {

// Returns the count actually written, so a short fwrite makes giflib fail the call; the sink keeps
// only the first errno, or EIO when fwrite set none.
int WriteToFile(GifFileType* gif, const GifByteType* data, int length) {
  auto* sink = static_cast<GifWriter::Sink*>(gif->UserData);
  if (sink->file == nullptr) return 0;  // discarded: nothing reaches the stream
  errno = 0;
  const std::size_t n = std::fwrite(data, 1, static_cast<std::size_t>(length), sink->file);
  if (n != static_cast<std::size_t>(length) && sink->error == 0) sink->error = errno != 0 ? errno : EIO;
  return static_cast<int>(n);
}

}  // namespace

GifWriter::~GifWriter() { Discard(); }

void GifWriter::Discard() {
  // Clearing the stream before EGifCloseFile means the trailer it writes on closing reaches no
  // file.
  sink_.file = nullptr;
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  gif_ = nullptr;
  ok_ = false;
}

bool GifWriter::Failed() {
  // Only giflib's first error is kept; setting ok_ to false and returning it lets callers write
  // `return ok_ || Failed()`.
  if (gif_ != nullptr && gifError_ == 0) gifError_ = gif_->Error;
  return ok_ = false;
}

int GifWriter::error() const {
  if (sink_.error != 0) return sink_.error;
  return gifError_ == E_GIF_ERR_NOT_ENOUGH_MEM ? ENOMEM : EIO;
}

bool GifWriter::Open(FILE* file, int width, int height) {
  sink_.file = file;
  gif_ = EGifOpen(&sink_, WriteToFile, &gifError_);
  if (gif_ == nullptr) return ok_ = false;
  EGifSetGifVersion(gif_, true);  // GIF89a: delays and looping
  GifColorType colours[1 << kCodeSize] = {};
  for (std::size_t i = 0; i < kStandardColours.size(); ++i)
    colours[i] = GifColorType{kStandardColours[i].r, kStandardColours[i].g, kStandardColours[i].b};
  ColorMapObject* map = GifMakeMapObject(1 << kCodeSize, colours);
  if (map == nullptr) gifError_ = E_GIF_ERR_NOT_ENOUGH_MEM;
  ok_ = map != nullptr && EGifPutScreenDesc(gif_, width, height, 4, 0, map) == GIF_OK;
  // shown_ starts all zeros, but the first frame uses no transparency, so its pixels overwrite
  // these values before any comparison.
  shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  first_ = true;
  GifFreeMapObject(map);
  // Loop for ever: the NETSCAPE2.0 application block with a count of 0.
  static const GifByteType kLoop[] = {1, 0, 0};
  ok_ = ok_ && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_OK &&
        EGifPutExtensionTrailer(gif_) == GIF_OK;
  return ok_ || Failed();
}

bool GifWriter::AddFrame(const Surface& surface, const Rect& changed, int delay) {
  if (!ok_) return false;
  // Nothing changed: one unchanged pixel, since every frame needs an image.
  Rect r = changed.Empty() ? Rect{0, 0, 0, 0} : changed;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = std::max(delay, 0);
  // The first frame has nothing beneath it to show through, so it has no transparent index.
  control.TransparentColor = first_ ? NO_TRANSPARENT_COLOR : kTransparent;
  GifByteType extension[4];
  const std::size_t size = EGifGCBToExtension(&control, extension);
  ok_ = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), extension) == GIF_OK &&
        EGifPutImageDesc(gif_, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, false, nullptr) == GIF_OK;
  // The table has the sixteen colours; an index beyond them is black. After
  // the first frame, what is shown already is transparent.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(r.x1 - r.x0 + 1));
  lzw_.Start();
  for (int y = r.y0; ok_ && y <= r.y1; ++y) {
    const std::size_t at =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.width) + static_cast<std::size_t>(r.x0);
    const std::uint8_t* row = &surface.pixels[at];
    std::uint8_t* shown = &shown_[at];
    for (std::size_t x = 0; x < line.size(); ++x) {
      const std::uint8_t colour = row[x] < kStandardColours.size() ? row[x] : 0;
      // For example, a pixel of colour 3 already shown as 3 is written as index 16, while shown_
      // keeps 3.
      line[x] = !first_ && colour == shown[x] ? kTransparent : colour;
      shown[x] = colour;
    }
    lzw_.Put(line.data(), line.size());
  }
  first_ = false;
  lzw_.Finish();
  // The compressed pixels, one sub-block at a time, then the empty block
  // that ends them.
  const std::vector<std::uint8_t>& blocks = lzw_.blocks();
  // Each sub-block starts with its length byte, so a block of 255 bytes at 0 puts the next at 256;
  // only the first call passes the code size.
  for (std::size_t at = 0; ok_ && at < blocks.size(); at += blocks[at] + 1u)
    ok_ = (at == 0 ? EGifPutCode(gif_, kCodeSize, &blocks[at]) : EGifPutCodeNext(gif_, &blocks[at])) == GIF_OK;
  ok_ = ok_ && EGifPutCodeNext(gif_, nullptr) == GIF_OK;
  lzw_.Clear();
  return ok_ || Failed();
}

bool GifWriter::Close() {
  int error = 0;
  // When gif_ is already null after Discard or a failed Open, Close returns false.
  const bool closed = gif_ != nullptr && EGifCloseFile(gif_, &error) == GIF_OK;
  gif_ = nullptr;
  if (!closed && gifError_ == 0) gifError_ = error;
  return ok_ && closed && sink_.error == 0;
}
