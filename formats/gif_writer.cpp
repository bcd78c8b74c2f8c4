#include "formats/gif_writer.h"

#include <algorithm>

#include "graph/palette.h"

bool GifWriter::Put(const void* data, std::size_t size) {
  if (file_ == nullptr || error_ != 0) return false;
  errno = 0;
  if (std::fwrite(data, 1, size, file_) != size) error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}

bool GifWriter::PutWord(int value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)};
  return Put(bytes, sizeof bytes);
}

bool GifWriter::Open(FILE* file, int width, int height) {
  file_ = file;
  error_ = 0;
  first_ = true;
  shown_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  // The logical screen: its size, a global colour table of 2^kCodeSize
  // entries (flag, 4 bits of colour resolution, the table's size), the
  // background colour and no aspect ratio.
  constexpr std::uint8_t kScreenFlags = 0x80 | (4 - 1) << 4 | (kCodeSize - 1);
  bool ok = Put("GIF89a", 6) && PutWord(width) && PutWord(height) && PutByte(kScreenFlags) && PutByte(0) && PutByte(0);
  for (int i = 0; ok && i < 1 << kCodeSize; ++i) {
    const Rgb c = PaletteColour(static_cast<std::uint8_t>(i));
    const std::uint8_t rgb[3] = {c.r, c.g, c.b};
    ok = Put(rgb, sizeof rgb);
  }
  // Loop for ever: the NETSCAPE2.0 application block with a count of 0.
  static constexpr std::uint8_t kLoop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                           'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
  return ok && Put(kLoop, sizeof kLoop);
}

bool GifWriter::AddFrame(const Surface& surface, const Rect& changed, int delay) {
  // Nothing changed: one unchanged pixel, since every frame needs an image.
  const Rect r = changed.Empty() ? Rect{0, 0, 0, 0} : changed;
  // The graphic control block: nothing disposed (1 << 2), after the first
  // frame a transparent index, the delay.
  const std::uint8_t flags = first_ ? 1 << 2 : (1 << 2 | 1);
  const std::uint8_t control[] = {0x21, 0xF9, 4, flags};
  const int width = r.x1 - r.x0 + 1;
  if (delay < 0 || delay > 0xFFFF) {  // what a frame cannot hold is refused, never cut
    error_ = ERANGE;
    return false;
  }
  bool ok = Put(control, sizeof control) && PutWord(delay) && PutByte(first_ ? 0 : kTransparent) && PutByte(0);
  // The image descriptor: where the rectangle is, no colour table of its own,
  // not interlaced; then the code size the compression starts from.
  ok = ok && PutByte(0x2C) && PutWord(r.x0) && PutWord(r.y0) && PutWord(width) && PutWord(r.y1 - r.y0 + 1) &&
       PutByte(0) && PutByte(kCodeSize);
  if (!ok) return false;
  // The table has the sixteen colours; an index beyond them is black. After
  // the first frame, what is shown already is transparent.
  line_.resize(static_cast<std::size_t>(width));
  lzw_.Start();
  for (int y = r.y0; y <= r.y1; ++y) {
    const std::size_t at =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.width) + static_cast<std::size_t>(r.x0);
    const std::uint8_t* row = &surface.pixels[at];
    std::uint8_t* shown = &shown_[at];
    for (std::size_t x = 0; x < line_.size(); ++x) {
      const std::uint8_t colour = row[x] < kStandardColours.size() ? row[x] : 0;
      line_[x] = !first_ && colour == shown[x] ? kTransparent : colour;
      shown[x] = colour;
    }
    lzw_.Put(line_.data(), line_.size());
  }
  first_ = false;
  lzw_.Finish();
  // The compressed pixels as sub-blocks, then the empty block that ends them.
  ok = Put(lzw_.blocks().data(), lzw_.blocks().size()) && PutByte(0);
  lzw_.Clear();
  return ok;
}

bool GifWriter::Close() {
  const bool ok = PutByte(0x3B);  // the trailer
  file_ = nullptr;
  return ok;
}
