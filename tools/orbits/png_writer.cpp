/*
 * Writes a Surface to an open stream as an 8-bit palette PNG, each pixel byte an index into the
 * tool's palette colours; any libpng failure returns false, and the stream is never closed here.
 */
#include "tools/orbits/png_writer.h"

#include <png.h>

#include <csetjmp>

#include "graph/palette.h"

bool WritePng(const Surface& surface, FILE* file) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports an error by jumping back here; both structures are freed, and the stream may
  // already hold part of the picture.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[kPaletteSize];
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb c = PaletteColour(static_cast<std::uint8_t>(i));
    colours[i] = png_color{c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, colours, kPaletteSize);
  png_write_info(png, info);
  // Row y starts y*width bytes in, so pixels are one byte each, stored row after row.
  for (int y = 0; y < surface.height; ++y)
    png_write_row(png, surface.pixels.data() + static_cast<std::size_t>(y) * surface.width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
