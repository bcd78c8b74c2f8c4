// The software arithmetic backend: Extended is soft::Extended, the x87 format
// computed in integers, for processors without the x87 unit (and to check the
// two against each other on those with it).
#pragma once

#include "arith/soft/fast_extended.h"
#include "arith/soft/soft_extended.h"
#include "core/state_vector.h"

using Extended = soft::Extended;
using soft::D;
using soft::Sqrt;

constexpr ExtendedBits BitsOf(Extended e) { return {e.signExponent(), e.significand()}; }

// Every operation stops at its own fault: nothing is ever pending.
inline void RaisePendingFaults() {}
// Only the x87's eight registers need the components kept apart.
inline void OneComponentAtATime() {}

// A step in soft::Fast, on the state's values unpacked; when anything in it
// was outside Fast's common case, the step again from the state as it was,
// in Extended, which gives every result and fault exactly.
// The fast step as one piece of straight-line code: every call in it inlined
// (but the cold ones, which never inline), so that its values stay in
// registers from one operation to the next.
template <int N, typename Step>
[[gnu::flatten]] inline void FastStep(StateVector<N, soft::Fast>& t, Step step) {
  step.template operator()<soft::Fast>(t);
}

template <int N, typename Step>
inline void RunStep(StateVector<N>& s, Step step) {
  soft::Fast::Begin();
  StateVector<N, soft::Fast> t;
  for (int i = 0; i < N; ++i) t.component[i] = soft::Fast(s.component[i]);
  FastStep(t, step);
  if (!soft::Fast::Unusual()) [[likely]] {
    for (int i = 0; i < N; ++i) s.component[i] = t.component[i].Binary64();
    return;
  }
  step.template operator()<Extended>(s);
}
