// soft::U128 and soft::I128 as two 64-bit halves, for targets whose compiler
// has no 128-bit integers (32-bit x86): the operators the software type
// uses, with the meaning the built-in types give them (two's complement,
// arithmetic right shifts of signed values, wrapping). The build picks this
// header or wide_builtin.h.
//
// Invariants: the value is hi * 2^64 + lo, read as signed when kSigned; every
// operation wraps modulo 2^128; shifts take 0 to 127 places.
#pragma once

#include <cstdint>
#include <type_traits>

namespace soft {

template <bool kSigned>
class Wide {
 public:
  constexpr Wide() = default;
  // From any integer, sign-extended when it is signed.
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  constexpr Wide(T v)  // NOLINT(google-explicit-constructor): as the built-in types convert
      : hi_(std::is_signed_v<T> && v < 0 ? ~std::uint64_t{0} : 0), lo_(static_cast<std::uint64_t>(v)) {}
  // From the other signedness: the same bits.
  constexpr explicit Wide(Wide<!kSigned> v) : hi_(v.High()), lo_(v.Low()) {}

  constexpr std::uint64_t High() const { return hi_; }
  constexpr std::uint64_t Low() const { return lo_; }

  // To a narrower integer: the low bits, as the built-in conversion.
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  constexpr explicit operator T() const {
    return static_cast<T>(lo_);
  }

  friend constexpr Wide operator+(Wide a, Wide b) {
    const std::uint64_t lo = a.lo_ + b.lo_;
    return Halves(a.hi_ + b.hi_ + (lo < a.lo_ ? 1 : 0), lo);
  }
  friend constexpr Wide operator-(Wide a, Wide b) {
    return Halves(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), a.lo_ - b.lo_);
  }
  friend constexpr Wide operator*(Wide a, Wide b) {
    Wide p = Product(a.lo_, b.lo_);
    p.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;
    return p;
  }
  friend constexpr Wide operator|(Wide a, Wide b) { return Halves(a.hi_ | b.hi_, a.lo_ | b.lo_); }
  friend constexpr Wide operator&(Wide a, Wide b) { return Halves(a.hi_ & b.hi_, a.lo_ & b.lo_); }
  friend constexpr Wide operator<<(Wide a, int n) {
    if (n == 0) return a;
    if (n >= 64) return Halves(a.lo_ << (n - 64), 0);
    return Halves((a.hi_ << n) | (a.lo_ >> (64 - n)), a.lo_ << n);
  }
  friend constexpr Wide operator>>(Wide a, int n) {
    const std::uint64_t fill = kSigned && (a.hi_ >> 63) != 0 ? ~std::uint64_t{0} : 0;
    if (n == 0) return a;
    if (n >= 64) return Halves(fill, n == 64 ? a.hi_ : (a.hi_ >> (n - 64)) | (fill << (128 - n)));
    return Halves((a.hi_ >> n) | (fill << (64 - n)), (a.lo_ >> n) | (a.hi_ << (64 - n)));
  }

  friend constexpr bool operator==(Wide a, Wide b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
  friend constexpr bool operator!=(Wide a, Wide b) { return !(a == b); }
  friend constexpr bool operator<(Wide a, Wide b) {
    if (a.hi_ != b.hi_)
      return kSigned ? static_cast<std::int64_t>(a.hi_) < static_cast<std::int64_t>(b.hi_) : a.hi_ < b.hi_;
    return a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(Wide a, Wide b) { return b < a; }
  friend constexpr bool operator<=(Wide a, Wide b) { return !(b < a); }
  friend constexpr bool operator>=(Wide a, Wide b) { return !(a < b); }

  constexpr Wide& operator+=(Wide b) { return *this = *this + b; }
  constexpr Wide& operator-=(Wide b) { return *this = *this - b; }
  constexpr Wide& operator<<=(int n) { return *this = *this << n; }
  constexpr Wide& operator>>=(int n) { return *this = *this >> n; }
  constexpr Wide& operator++() { return *this += 1; }
  constexpr Wide& operator--() { return *this -= 1; }

 private:
  static constexpr Wide Halves(std::uint64_t hi, std::uint64_t lo) {
    Wide w;
    w.hi_ = hi;
    w.lo_ = lo;
    return w;
  }
  // The full 128-bit product of two 64-bit values, from 32-bit halves.
  static constexpr Wide Product(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    return Halves(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFF));
  }

  std::uint64_t hi_ = 0;
  std::uint64_t lo_ = 0;
};

using U128 = Wide<false>;
using I128 = Wide<true>;

}  // namespace soft
