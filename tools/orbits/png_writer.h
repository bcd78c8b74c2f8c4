// Encodes a surface as a PNG: 8-bit palette indices with the palette's exact
// colours, written row by row straight from the surface (no copy of it).
#pragma once

#include <cstdio>

#include "graph/surface.h"

// False on a libpng or I/O error.
bool WritePng(const Surface& surface, FILE* file);
