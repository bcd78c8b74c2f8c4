// Encodes a surface as a PNG: 8-bit palette indices with the palette's exact
// colours, compressed by zlib row by row straight from the surface (no copy
// of it). The same zlib gives the same bytes on every platform.
#pragma once

#include <cstdio>

#include "graph/surface.h"

// 0, or the errno value of what failed: ENOMEM when zlib had not the memory
// it needs, else the write's own (EIO when it gave none).
int WritePng(const Surface& surface, FILE* file);
