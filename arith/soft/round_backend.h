// Round in the software backend: to nearest, ties to even, by the type
// itself; there is no rounding mode around it to respect.
#pragma once

#include "core/extended.h"

#include <cstdint>

inline std::int32_t Round(Extended value) { return soft::ToInt32(value); }
