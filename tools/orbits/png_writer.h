// Encodes a surface as a PNG: 8-bit palette indices with the palette's exact
// colours, compressed by zlib row by row straight from the surface (no copy
// of it). The same zlib gives the same bytes on every platform.
#pragma once

#include <cstdio>

#include "graph/surface.h"

// False on a zlib or I/O error.
bool WritePng(const Surface& surface, FILE* file);
