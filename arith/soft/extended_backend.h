// The software arithmetic backend: Extended is soft::Extended, the x87 format
// computed in integers, for processors without the x87 unit (and to check the
// two against each other on those with it).
#pragma once

#include "arith/soft/soft_extended.h"

using Extended = soft::Extended;
using soft::D;
using soft::Sqrt;

constexpr ExtendedBits BitsOf(Extended e) { return {e.signExponent(), e.significand()}; }

// Every operation stops at its own fault: nothing is ever pending.
inline void RaisePendingFaults() {}
// Only the x87's eight registers need the components kept apart.
inline void OneComponentAtATime() {}
