// The operations on which the software extended type is compared with the
// x87, and the operands that reach their hard cases: zeros, infinities, NaNs,
// the smallest denormal and normal, the largest finite value, ties,
// cancellation, results at the ends of the range, binary64 values, and many
// random ones from a fixed seed.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "arith/soft/soft_extended.h"

namespace soft_cases {

struct Bits {
  std::uint16_t se;
  std::uint64_t sig;
  friend bool operator==(const Bits&, const Bits&) = default;
};

// FromDouble loads a binary64 value: its operand's `sig` holds the double's bits.
enum class Op { Add, Sub, Mul, Div, Sqrt, ToDouble, ToInt32, FromDouble };
inline constexpr Op kOps[] = {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Sqrt, Op::ToDouble, Op::ToInt32, Op::FromDouble};
inline constexpr const char* kOpNames[] = {"add", "sub", "mul", "div", "sqrt", "double", "int32", "load"};
inline constexpr int kOpCount = sizeof kOps / sizeof kOps[0];
inline bool Binary(Op op) { return op <= Op::Div; }

// One result: the value's bits (a double's or an int's in `sig`) and the
// faults raised (invalid 1, division by zero 4, overflow 8).
struct Result {
  Bits value;
  unsigned faults;
  friend bool operator==(const Result&, const Result&) = default;
};

inline Bits OfDouble(double d) {
  unsigned flags = 0;  // a signalling NaN loads quiet: an operand like any other
  const soft::Extended e = soft::Arithmetic::FromDouble(d, flags);
  return {e.signExponent(), e.significand()};
}

inline std::vector<Bits> HardOperands() {
  // clang-format off
  std::vector<Bits> v = {
      {0x0000, 0},                   {0x8000, 0},                   // zeros
      {0x7FFF, 0x8000000000000000},  {0xFFFF, 0x8000000000000000},  // infinities
      {0xFFFF, 0xC000000000000000},                                 // the default NaN
      {0x7FFF, 0xC000000000000123},  {0x7FFF, 0xE000000000000000},  // quiet NaNs
      {0x7FFF, 0x8000000000000001},  {0xFFFF, 0xA000000000000000},  // signalling NaNs
      {0x0000, 0x0000000000000001},  {0x8000, 0x7FFFFFFFFFFFFFFF},  // denormals: smallest, largest
      {0x0000, 0x4000000000000000},
      {0x0001, 0x8000000000000000},  {0x0001, 0xFFFFFFFFFFFFFFFF},  // the smallest normals
      {0x7FFE, 0xFFFFFFFFFFFFFFFF},  {0xFFFE, 0x8000000000000000},  // the largest
      {0x3FFF, 0x8000000000000000},  {0xBFFF, 0x8000000000000001},  // 1, -(1 + ulp)
      {0x3FFF, 0xFFFFFFFFFFFFFFFF},  {0x4000, 0x8000000000000000},  // 2 - ulp, 2
      {0x3FFE, 0xC000000000000000},  {0x4001, 0xC000000000000000},  // 0.75, 6
      {0x3FFF, 0xAC3C9EECBFB15B57},  {0x3FFE, 0xE666666666666666},  // 1.3456, 0.9
      {0x401D, 0xFFFFFFFF00000000},  {0x401E, 0x8000000000000000},  // 2^31 - 0.5, 2^31
      {0xC01E, 0x8000000080000000},  {0x401D, 0xFFFFFFFF80000000},  // -(2^31 + 0.5), 2^31 - 0.25
      {0x3FFE, 0x8000000000000000},  {0x3FFF, 0xC000000000000000},  // 0.5, 1.5 (ties of Round)
      {0x3FFF, 0x8000000000000400},  {0x3FFF, 0x8000000000000C00},  // ties at binary64's last bit
      {0x3FFF, 0x8000000000000401},  {0x43FE, 0xFFFFFFFFFFFFFC00},  // just above; binary64's largest
      {0x43FF, 0x8000000000000000},  {0x43FE, 0xFFFFFFFFFFFFFE00},  // beyond binary64
      {0x3C01, 0x8000000000000000},  {0x3BCD, 0x8000000000000000},  // binary64's smallest normal, subnormal
      {0x3BCC, 0x8000000000000000},  {0x3BCC, 0x8000000000000001},  // half of it, just above half
      {0x3C00, 0xC000000000000400},
      // Encodings the x87 rejects as operands, and pseudo-denormals it reads
      // as normal numbers.
      {0x7FFF, 0x0000000000000000},  {0xFFFF, 0x4000000000000000},  // pseudo-infinity, pseudo-NaN
      {0x3FFF, 0x4000000000000000},  {0x0001, 0x0000000000000001},  // unnormals
      {0x0000, 0x8000000000000000},  {0x8000, 0xC000000000000001},  // pseudo-denormals
  };
  // clang-format on
  for (double d : {0.1, 0.2, 0.3, -1.62, 415.0, 1e308, -5e-324, 2.2250738585072014e-308, 1e103, 0x1p-370})
    v.push_back(OfDouble(d));
  return v;
}

// Binary64 values to load (FromDouble): their bits. NaNs signalling and
// quiet, infinities, zeros, subnormals and normals.
inline std::vector<std::uint64_t> HardDoubles() {
  return {0x7FF4F3D114AF58E4, 0xFFF0000000000001, 0x7FF7FFFFFFFFFFFF, 0x7FF8000000000000, 0xFFF8000000000123,
          0x7FF0000000000000, 0xFFF0000000000000, 0x0000000000000000, 0x8000000000000000, 0x0000000000000001,
          0x800FFFFFFFFFFFFF, 0x0010000000000000, 0x3FF0000000000000, 0xC07F400000000000, 0x7FEFFFFFFFFFFFFF};
}

// Pairs built to land on the hard spots: a tie of an addition, near
// cancellation, a product and a quotient at the range's ends.
inline std::vector<std::pair<Bits, Bits>> HardPairs() {
  return {
      {{0x3FFF, 0x8000000000000001}, {0x3FBF, 0x8000000000000000}},  // 1+ulp + half an ulp: a tie to even
      {{0x3FFF, 0x8000000000000000}, {0x3FBF, 0x8000000000000000}},  // 1 + half an ulp: stays 1
      {{0x3FFF, 0x8000000000000000}, {0x3FBF, 0x8000000000000001}},  // just above the tie
      {{0x3FFF, 0x8000000000000000}, {0xBFFE, 0xFFFFFFFFFFFFFFFF}},  // 1 - (1 - ulp/2): cancellation
      {{0x3FFF, 0x8000000000000000}, {0xBF7F, 0xFFFFFFFFFFFFFFFF}},  // 1 minus a tiny sticky amount
      {{0x7FFE, 0xFFFFFFFFFFFFFFFF}, {0x7FBE, 0x8000000000000000}},  // the largest + half an ulp: overflow
      {{0x2000, 0x8000000000000000}, {0x2000, 0x8000000000000000}},  // a product below the normals
      {{0x0001, 0x8000000000000000}, {0x3FFE, 0x8000000000000000}},  // the smallest normal / 2
      {{0x0001, 0x8000000000000001}, {0x4000, 0x8000000000000000}},  // ... rounded onto the denormals
      {{0x5FFF, 0x8000000000000000}, {0x5FFF, 0x8000000000000000}},  // a product beyond the range
      {{0x3FFF, 0xFFFFFFFFFFFFFFFF}, {0x3FFF, 0xFFFFFFFFFFFFFFFF}},
      {{0x4001, 0xC000000000000000}, {0x4000, 0xC000000000000000}},  // 6 / 3
  };
}

// A random value across the whole format, with more of them near the ends
// of the exponent range and near 1, and binary64 values among them.
inline Bits RandomOperand(std::mt19937_64& random) {
  const std::uint64_t r = random();
  const bool sign = (r & 1) != 0;
  std::uint16_t field;
  switch ((r >> 1) % 8) {
    case 0:
      field = static_cast<std::uint16_t>((r >> 8) % 70);
      break;  // near the bottom
    case 1:
      field = static_cast<std::uint16_t>(0x7FFE - (r >> 8) % 70);
      break;  // near the top
    case 2:
      field = static_cast<std::uint16_t>(0x3FFF - 70 + (r >> 8) % 140);
      break;  // near 1
    case 3:
      return OfDouble(soft::BitCast<double>(random()) * 1.0);  // a binary64 value
    default:
      field = static_cast<std::uint16_t>(1 + (r >> 8) % 0x7FFE);
      break;
  }
  if (field == 0x7FFF) field = 0x7FFE;
  std::uint64_t sig = random();
  if ((r >> 40) % 4 == 0) sig &= ~std::uint64_t{0} << ((r >> 44) % 64);  // trailing zeros: ties
  if (field == 0)
    sig &= ~(std::uint64_t{1} << 63);
  else
    sig |= std::uint64_t{1} << 63;
  return {static_cast<std::uint16_t>((sign ? 0x8000 : 0) | field), sig};
}

// The software type's result through its operators, as the programs use it
// (the inline fast path, the general operation behind it), its faults
// recorded rather than stopping.
inline Result Soft(Op op, Bits a, Bits b) {
  const soft::Extended x = soft::Extended::FromBits(a.se, a.sig), y = soft::Extended::FromBits(b.se, b.sig);
  auto bits = [](soft::Extended e) { return Bits{e.signExponent(), e.significand()}; };
  soft::RecordFaultsInstead(true);
  soft::TakeRecordedFlags();
  Result r{{0, 0}, 0};
  switch (op) {
    case Op::Add:
      r.value = bits(x + y);
      break;
    case Op::Sub:
      r.value = bits(x - y);
      break;
    case Op::Mul:
      r.value = bits(x * y);
      break;
    case Op::Div:
      r.value = bits(x / y);
      break;
    case Op::Sqrt:
      r.value = bits(soft::Sqrt(x));
      break;
    case Op::ToDouble:
      r.value = {0, soft::BitCast<std::uint64_t>(soft::D(x))};
      break;
    case Op::ToInt32:
      r.value = {0, static_cast<std::uint32_t>(soft::ToInt32(x))};
      break;
    case Op::FromDouble:
      r.value = bits(soft::Extended(soft::BitCast<double>(a.sig)));
      break;
  }
  r.faults = soft::TakeRecordedFlags() & soft::kFaults;
  soft::RecordFaultsInstead(false);
  return r;
}

// The same through one set of general operations alone (no fast path): the
// planted-fault test passes a deliberately wrong set.
template <typename A>
Result SoftGeneral(Op op, Bits a, Bits b) {
  const soft::Extended x = soft::Extended::FromBits(a.se, a.sig), y = soft::Extended::FromBits(b.se, b.sig);
  unsigned flags = 0;
  Result r{{0, 0}, 0};
  auto bits = [](soft::Extended e) { return Bits{e.signExponent(), e.significand()}; };
  switch (op) {
    case Op::Add:
      r.value = bits(A::Add(x, y, false, flags));
      break;
    case Op::Sub:
      r.value = bits(A::Add(x, y, true, flags));
      break;
    case Op::Mul:
      r.value = bits(A::Mul(x, y, flags));
      break;
    case Op::Div:
      r.value = bits(A::Div(x, y, flags));
      break;
    case Op::Sqrt:
      r.value = bits(A::Sqrt(x, flags));
      break;
    case Op::ToDouble: {
      r.value = {0, soft::BitCast<std::uint64_t>(A::ToDouble(x, flags))};
      break;
    }
    case Op::ToInt32:
      r.value = {0, static_cast<std::uint32_t>(A::ToInt32(x, flags))};
      break;
    case Op::FromDouble:
      r.value = bits(A::FromDouble(soft::BitCast<double>(a.sig), flags));
      break;
  }
  r.faults = flags & soft::kFaults;
  return r;
}

}  // namespace soft_cases
