// Round: an extended value to the nearest signed 32-bit integer, halves to the
// even neighbour, whatever rounding the surrounding code uses. A value out of
// range or not a number is an invalid operation: the run-time error stop
// (207). The arithmetic backend provides it (round_backend.h).
#pragma once

#include "core/extended.h"
#include ORBITS_ROUND_BACKEND  // arith/x87/round_backend.h or arith/soft/, as the build chose
