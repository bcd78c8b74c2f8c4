// A PNG is the signature and a list of chunks: IHDR (size and kind), PLTE
// (the colours), IDAT (the zlib stream of the rows, each after its filter
// byte 0, "none"), IEND. Each chunk is its length, type, data and the CRC-32
// of type and data, big-endian.
#include "formats/png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "graph/palette.h"

namespace {

constexpr std::size_t kChunkData = 1 << 16;  // the most IDAT data in one chunk

void PutBigEndian(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24), p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8), p[3] = static_cast<std::uint8_t>(v);
}

// The errno value of a failed write, or EIO when it gave none.
int WriteError() { return errno != 0 ? errno : EIO; }

bool WriteChunk(FILE* file, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  errno = 0;
  std::uint8_t head[8], tail[4];
  PutBigEndian(head, static_cast<std::uint32_t>(size));
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  PutBigEndian(tail, static_cast<std::uint32_t>(crc));
  return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

// The rows through one deflate stream, its output cut into IDAT chunks.
class ImageData {
 public:
  explicit ImageData(FILE* file) : file_(file), out_(kChunkData) {
    const int r = deflateInit(&z_, Z_DEFAULT_COMPRESSION);
    ok_ = r == Z_OK;
    if (!ok_) error_ = r == Z_MEM_ERROR ? ENOMEM : EIO;
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
  }
  ~ImageData() { deflateEnd(&z_); }
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  bool Add(const std::uint8_t* data, std::size_t size) { return Deflate(data, size, Z_NO_FLUSH); }
  bool Finish() { return Deflate(nullptr, 0, Z_FINISH) && Emit(); }
  // What failed: an errno value.
  int error() const { return error_ != 0 ? error_ : EIO; }

 private:
  bool Deflate(const std::uint8_t* data, std::size_t size, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    while (ok_) {
      const int r = deflate(&z_, flush);
      if (r == Z_STREAM_END) return true;
      if (r != Z_OK && r != Z_BUF_ERROR) {
        error_ = r == Z_MEM_ERROR ? ENOMEM : EIO;
        return ok_ = false;
      }
      if (z_.avail_out == 0) {
        if (!Emit()) return false;
      } else if (z_.avail_in == 0 && flush == Z_NO_FLUSH) {
        return true;
      }
    }
    return false;
  }
  bool Emit() {
    const std::size_t size = out_.size() - z_.avail_out;
    if (size > 0 && ok_ && !WriteChunk(file_, "IDAT", out_.data(), size)) {
      error_ = WriteError();
      ok_ = false;
    }
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
    return ok_;
  }

  FILE* file_;
  std::vector<std::uint8_t> out_;
  z_stream z_{};
  bool ok_ = false;
  int error_ = 0;
};

}  // namespace

int WritePng(const Surface& surface, FILE* file) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t header[13] = {};
  PutBigEndian(header, static_cast<std::uint32_t>(surface.width));
  PutBigEndian(header + 4, static_cast<std::uint32_t>(surface.height));
  header[8] = 8;  // bits per index
  header[9] = 3;  // indexed colour; compression, filter and interlace methods 0
  std::uint8_t colours[3 * kPaletteSize];
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    const Rgb c = PaletteColour(static_cast<std::uint8_t>(i));
    colours[3 * i] = c.r, colours[3 * i + 1] = c.g, colours[3 * i + 2] = c.b;
  }
  errno = 0;
  if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature ||
      !WriteChunk(file, "IHDR", header, sizeof header) || !WriteChunk(file, "PLTE", colours, sizeof colours))
    return WriteError();
  ImageData data(file);
  static constexpr std::uint8_t kNoFilter = 0;
  for (int y = 0; y < surface.height; ++y)
    if (!data.Add(&kNoFilter, 1) || !data.Add(surface.pixels.data() + static_cast<std::size_t>(y) * surface.width,
                                              static_cast<std::size_t>(surface.width)))
      return data.error();
  if (!data.Finish()) return data.error();
  return WriteChunk(file, "IEND", nullptr, 0) ? 0 : WriteError();
}
