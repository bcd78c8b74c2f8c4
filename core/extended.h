// Extended: the one type through which all extended-precision arithmetic goes.
//
// Every arithmetic operation of the simulation and of the screen mapping is an
// operation on Extended values (64-bit significand, round to nearest, ties to
// even, each operation rounded once). Stored values are binary64 doubles; they
// enter with Extended{d} (exact) and leave only through D(), which rounds the
// extended value to binary64. Nothing else converts. Constants are written as
// their bits with Extended::FromBits, or formed by the type's own operations.
//
// The build picks the implementation (ORBITS_ARITHMETIC): the x87 unit itself
// (arith/x87) or the same format in software (arith/soft), bit for bit the
// same. Both provide, beside the type and its + - * /:
//   Sqrt(e)                 correctly rounded square root
//   D(e)                    to binary64
//   BitsOf(e)               the bits, as FromBits takes them
//   RaisePendingFaults()    any fault of an earlier operation is taken now
//   OneComponentAtATime()   a fence between the components of a step
//   RunStep(s, step)        one step of the state s (a StateVector of
//                           doubles): step.operator()<X>(t) on t, s's values
//                           as Binary64In<X>, with X = Extended (t is s), or
//                           first with a number type of the backend's own that
//                           gives Extended's results where it computes a step
//                           at all, the step computed again with Extended when
//                           it does not
#pragma once

#include <cstdint>

// The bits of an extended value: the 16-bit sign-and-exponent field and the
// 64-bit significand (explicit integer bit included).
struct ExtendedBits {
  std::uint16_t signExponent;
  std::uint64_t significand;
  friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

// The backend the build chose (CMake's ORBITS_ARITHMETIC): the x87 itself,
// arith/x87/extended_backend.h, or the software type, arith/soft/.
#include ORBITS_EXTENDED_BACKEND

#include <utility>

// The binary64 values of a computation in the number type X, as D gives
// them: double for Extended.
template <typename X>
using Binary64In = decltype(D(std::declval<X>()));
