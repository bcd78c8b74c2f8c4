// soft::Extended: the x87 80-bit extended format in software, operation for
// operation as the x87 computes under control word 0x1332.
//
// The format: sign, 15-bit biased exponent (bias 16383), 64-bit significand
// with an explicit integer bit. Zeros keep their sign; exponent 0 holds the
// denormals (integer bit 0, scale 2^-16382); exponent 0x7FFF infinities
// (significand 8000000000000000) and NaNs (quiet when bit 62 is set).
//
// Invariants of every operation here, as on the x87:
//  - +, -, *, / and square root are exact, then rounded once to a 64-bit
//    significand, to nearest, ties to even; a result below the normal range
//    is rounded once to the denormal it falls on;
//  - invalid operation (0/0, inf-inf, 0*inf, inf/inf, the root of a negative
//    number, a signalling NaN operand, an out-of-range or NaN conversion to
//    an integer), division by zero and overflow are detected at the operation
//    that causes them; underflow, denormal operand and inexact are not faults;
//  - with two NaN operands the result is the one with the larger significand
//    (equal: the positive one), quietened; an invalid operation's own result
//    is the default NaN (negative, significand C000000000000000);
//  - conversion to binary64 rounds once, to nearest even, binary64 subnormals
//    included; too large a value is an overflow. From binary64 is exact.
// A fault ends the program through the runtime's error stop, reported at the
// code that made the faulting call; tests can record the faults instead.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

// soft::U128 and soft::I128, as the build chose for the target: the
// compiler's own (arith/soft/wide_builtin.h) or arith/soft/wide_portable.h.
#include ORBITS_WIDE_INTEGERS

namespace soft {

// The bits of one trivially copyable value as another of the same size (the
// compiler's own: not every C++ library the type is built with has
// std::bit_cast).
template <typename To, typename From>
constexpr To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}

// The x87 exception flags, as the status word has them.
enum Flag : unsigned {
  kInvalid = 0x01,
  kDenormal = 0x02,
  kZeroDivide = 0x04,
  kOverflow = 0x08,
  kUnderflow = 0x10,
  kInexact = 0x20
};
inline constexpr unsigned kFaults = kInvalid | kZeroDivide | kOverflow;

// What a fault does: end the program (the default, the program's
// environment), or only be recorded, for the type's own tests.
void RecordFaultsInstead(bool record);
// The flags recorded since the last call, then cleared.
unsigned TakeRecordedFlags();
// Ends the program for the faults in `flags` (or records them), reported at
// `address`, the code that made the faulting operation; `frame` is the frame
// record of the function that `address` was the return address of (the
// callers are found from it).
void FaultAt(unsigned flags, const void* address, const void* frame);
// FaultAt for the code that calls it: never inlined, so that its return
// address is that code.
[[gnu::noinline]] void Fault(unsigned flags);

template <bool kTiesToEven>
struct ArithmeticWith;

class Extended {
 public:
  // A binary64 value, exactly.
  constexpr explicit Extended(double d) : Extended(FromDouble(d)) {}
  // An extended value given by its bits: the 16-bit sign-and-exponent field
  // and the 64-bit significand (explicit integer bit included).
  static constexpr Extended FromBits(std::uint16_t signExponent, std::uint64_t significand) {
    return Extended(signExponent, significand);
  }
  constexpr std::uint16_t signExponent() const { return se_; }
  constexpr std::uint64_t significand() const { return sig_; }

 private:
  constexpr Extended(std::uint16_t se, std::uint64_t sig) : sig_(sig), se_(se) {}
  static constexpr Extended FromDouble(double d);

  std::uint64_t sig_;
  std::uint16_t se_;

  template <bool>
  friend struct ArithmeticWith;
};

// The operations, with the flags they raise. Each is exact and constexpr, so
// that constants can be formed by the type's own operations. The rounding of
// ties is a parameter only so that a test can plant a wrong one and see the
// comparison with the x87 catch it; the type uses ties to even.
template <bool kTiesToEven>
struct ArithmeticWith {
  using u128 = U128;
  static constexpr std::uint16_t kMaxExponent = 0x7FFF;
  static constexpr int kBias = 16383;
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

  // A finite nonzero value as sign, unbiased exponent of its leading bit and
  // a significand whose bit 63 is set (denormals normalised).
  struct Unpacked {
    bool sign;
    int exponent;
    std::uint64_t significand;
  };

  static constexpr bool Sign(Extended a) { return (a.se_ & 0x8000) != 0; }
  static constexpr int Field(Extended a) { return a.se_ & 0x7FFF; }
  static constexpr bool IsNaN(Extended a) { return Field(a) == kMaxExponent && (a.sig_ << 1) != 0; }
  static constexpr bool IsInf(Extended a) { return Field(a) == kMaxExponent && (a.sig_ << 1) == 0; }
  static constexpr bool IsZero(Extended a) { return Field(a) == 0 && a.sig_ == 0; }
  static constexpr bool IsSignalling(Extended a) { return IsNaN(a) && (a.sig_ & kQuietBit) == 0; }
  // The encodings the x87 rejects as operands (an invalid operation whose
  // result is the default NaN): a nonzero exponent with the integer bit clear
  // (unnormals, pseudo-infinities, pseudo-NaNs).
  static constexpr bool IsUnsupported(Extended a) { return Field(a) != 0 && (a.sig_ & kIntegerBit) == 0; }
  static constexpr bool EitherUnsupported(Extended a, Extended b) { return IsUnsupported(a) || IsUnsupported(b); }
  // A value as the x87 reads it: a pseudo-denormal (exponent 0, integer bit
  // set) is the normal number of the smallest exponent.
  static constexpr Extended Canonical(Extended a) {
    return Field(a) == 0 && (a.sig_ & kIntegerBit) != 0 ? Make(Sign(a), 1, a.sig_) : a;
  }

  static constexpr Extended Make(bool sign, std::uint16_t field, std::uint64_t sig) {
    return Extended(static_cast<std::uint16_t>((sign ? 0x8000 : 0) | field), sig);
  }
  static constexpr Extended Zero(bool sign) { return Make(sign, 0, 0); }
  static constexpr Extended Inf(bool sign) { return Make(sign, kMaxExponent, kIntegerBit); }
  static constexpr Extended DefaultNaN() { return Make(true, kMaxExponent, 0xC000000000000000); }
  static constexpr Extended Rejected(unsigned& flags) {
    flags |= kInvalid;
    return DefaultNaN();
  }

  static constexpr Unpacked Unpack(Extended a) {
    const int field = Field(a);
    if (field != 0) return {Sign(a), field - kBias, a.sig_};
    const int shift = std::countl_zero(a.sig_);  // a denormal: normalise it
    return {Sign(a), 1 - kBias - shift, a.sig_ << shift};
  }

  // The NaN result of an operation with a NaN operand.
  static constexpr Extended PropagateNaN(Extended a, Extended b, unsigned& flags) {
    if (IsSignalling(a) || IsSignalling(b)) flags |= kInvalid;
    Extended pick = a;
    if (!IsNaN(a))
      pick = b;
    else if (IsNaN(b) && (b.sig_ > a.sig_ || (b.sig_ == a.sig_ && !Sign(b))))
      pick = b;
    return Extended(pick.se_, pick.sig_ | kQuietBit);
  }

  // m * 2^(exponent - 127), m with bit 127 set (or zero), and `sticky` for
  // nonzero bits below m: rounded once to the format.
  static constexpr Extended RoundPack(bool sign, int exponent, u128 m, bool sticky, unsigned& flags) {
    if (m == 0) return Zero(sign);
    int biased = exponent + kBias;
    if (biased < 1) {  // below the normal range: onto the denormals' scale
      const int shift = 1 - biased;
      if (shift >= 128) {
        sticky = true;
        m = 0;
      } else {
        sticky = sticky || (m << (128 - shift)) != 0;
        m >>= shift;
      }
      biased = 0;
    }
    std::uint64_t sig = static_cast<std::uint64_t>(m >> 64);
    const std::uint64_t rest = static_cast<std::uint64_t>(m);
    const bool round = (rest >> 63) != 0;
    const bool below = (rest << 1) != 0 || sticky;
    if (round || below) flags |= kInexact;
    if (round && (below || !kTiesToEven || (sig & 1) != 0)) {
      ++sig;
      if (sig == 0) {  // carried out of the significand
        sig = kIntegerBit;
        ++biased;
      }
    }
    if (biased == 0) {
      if ((round || below)) flags |= kUnderflow;
      if ((sig & kIntegerBit) != 0) biased = 1;  // rounded up to the smallest normal
    }
    if (biased >= kMaxExponent) {
      flags |= kOverflow | kInexact;
      return Inf(sign);
    }
    return Make(sign, static_cast<std::uint16_t>(biased), sig);
  }

  static constexpr Extended Add(Extended a, Extended b, bool negateB, unsigned& flags) {
    if (EitherUnsupported(a, b)) return Rejected(flags);
    const bool signB = Sign(b) != negateB;
    if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b, flags);
    if (IsInf(a) || IsInf(b)) {
      if (IsInf(a) && IsInf(b) && Sign(a) != signB) {
        flags |= kInvalid;
        return DefaultNaN();
      }
      return IsInf(a) ? a : Inf(signB);
    }
    if (IsZero(a) && IsZero(b)) return Zero(Sign(a) && signB);
    if (IsZero(b)) return Canonical(a);
    if (IsZero(a)) return Canonical(Make(signB, static_cast<std::uint16_t>(Field(b)), b.sig_));
    if (Field(a) == 0 || Field(b) == 0) flags |= kDenormal;
    Unpacked x = Unpack(a), y = Unpack(b);
    y.sign = signB;
    if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
      const Unpacked t = x;
      x = y;
      y = t;
    }
    // x is the larger in magnitude; y is aligned to it in a 128-bit window.
    const int d = x.exponent - y.exponent;
    const u128 big = static_cast<u128>(x.significand) << 64;
    u128 small = static_cast<u128>(y.significand) << 64;
    bool sticky = false;
    if (d >= 128) {
      sticky = true;
      small = 0;
    } else if (d > 0) {
      sticky = (small << (128 - d)) != 0;
      small >>= d;
    }
    int exponent = x.exponent;
    u128 m;
    if (x.sign == y.sign) {
      m = big + small;
      if (m < big) {  // a carry out of bit 127
        sticky = sticky || (m & 1) != 0;
        m = (m >> 1) | (static_cast<u128>(1) << 127);
        ++exponent;
      }
    } else {
      // The lost bits of y make it a little larger than `small`: take one
      // more unit off and keep a sticky bit, so the result lies strictly
      // between m and m + 1, as the exact difference does.
      m = big - small - (sticky ? 1 : 0);
      if (m == 0) return Zero(false);  // exact cancellation: +0 when rounding to nearest
      const int shift = Clz128(m);
      m <<= shift;
      exponent -= shift;
    }
    return RoundPack(x.sign, exponent, m, sticky, flags);
  }

  static constexpr int Clz128(u128 m) {
    const std::uint64_t high = static_cast<std::uint64_t>(m >> 64);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
  }

  static constexpr Extended Mul(Extended a, Extended b, unsigned& flags) {
    if (EitherUnsupported(a, b)) return Rejected(flags);
    const bool sign = Sign(a) != Sign(b);
    if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b, flags);
    if (IsInf(a) || IsInf(b)) {
      if (IsZero(a) || IsZero(b)) {
        flags |= kInvalid;
        return DefaultNaN();
      }
      return Inf(sign);
    }
    if (IsZero(a) || IsZero(b)) return Zero(sign);
    if (Field(a) == 0 || Field(b) == 0) flags |= kDenormal;
    const Unpacked x = Unpack(a), y = Unpack(b);
    u128 p = static_cast<u128>(x.significand) * y.significand;
    int exponent = x.exponent + y.exponent + 1;
    if ((p >> 127) == 0) {
      p <<= 1;
      --exponent;
    }
    return RoundPack(sign, exponent, p, false, flags);
  }

  static constexpr Extended Div(Extended a, Extended b, unsigned& flags) {
    if (EitherUnsupported(a, b)) return Rejected(flags);
    const bool sign = Sign(a) != Sign(b);
    if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b, flags);
    if (IsInf(a)) {
      if (IsInf(b)) {
        flags |= kInvalid;
        return DefaultNaN();
      }
      return Inf(sign);
    }
    if (IsInf(b)) return Zero(sign);
    if (IsZero(b)) {
      flags |= IsZero(a) ? kInvalid : kZeroDivide;
      return IsZero(a) ? DefaultNaN() : Inf(sign);
    }
    if (IsZero(a)) return Zero(sign);
    if (Field(a) == 0 || Field(b) == 0) flags |= kDenormal;
    const Unpacked x = Unpack(a), y = Unpack(b);
    int extra = 0;
    bool inexact = false;
    const u128 q = Quotient65(x.significand, y.significand, extra, inexact);
    // x/y = q * 2^(x.e - y.e - 64 - extra); q has bit 64 set, q << 63 bit 127.
    return RoundPack(sign, x.exponent - y.exponent - extra, q << 63, inexact, flags);
  }

  // The quotient of two significands (bit 63 set) to 65 bits, its bit 64 set:
  // x * 2^(64 + extra) / y, with `extra` 1 when x < y (one more bit is then
  // needed), and whether anything remains below it.
  //
  // One division in binary64, of 1 by y's top bits: the quotient's estimate
  // and its one correction are products with that reciprocal; then at most
  // a unit's exact adjustment. No 128-bit division, and no branch on the
  // operands but the rare adjustment. The numerator may pass 2^128: every
  // product is taken modulo 2^128, where the remainder, far smaller, is exact.
  static constexpr u128 Quotient65(std::uint64_t x, std::uint64_t y, int& extra, bool& inexact) {
    using i128 = I128;
    // Whether x < y is a coin toss: everything that depends on it is
    // computed, not branched on.
    const unsigned below = x < y ? 1 : 0;
    extra = static_cast<int>(below);
    // y's and x's top 53 bits, exactly (signed conversions: the fast ones).
    const double yTop = static_cast<double>(static_cast<std::int64_t>(y >> 11));
    const double xTop = static_cast<double>(static_cast<std::int64_t>(x >> 11));
    const double reciprocal = 1 / yTop;  // within 2^-52 of 2^11 / y
    // The quotient over 8: x/y * 2^(61 + extra) in [2^61, 2^62), this
    // estimate within about 2^10 of it.
    const auto q61 = static_cast<std::int64_t>(xTop * (0x1p61 * static_cast<double>(1 + below)) * reciprocal);
    const u128 n = static_cast<u128>(x << below) << 64;  // x * 2^(64 + extra), modulo 2^128
    i128 r = static_cast<i128>(n - ((static_cast<u128>(static_cast<std::uint64_t>(q61)) * y) << 3));
    // The correction r / y, to within a unit.
    const auto step = static_cast<std::int64_t>(ApproximateDouble(r) * (reciprocal * 0x1p-11));
    u128 q = (static_cast<u128>(static_cast<std::uint64_t>(q61)) << 3) + static_cast<u128>(static_cast<i128>(step));
    r -= static_cast<i128>(step) * static_cast<i128>(y);
    // The unit's adjustment either way, computed; the loops are never taken
    // but keep the result exact whatever the estimate.
    const auto under = static_cast<std::uint64_t>(r < 0);
    q -= under;
    r += static_cast<i128>(y & (0 - under));
    const auto over = static_cast<std::uint64_t>(r >= static_cast<i128>(y));
    q += over;
    r -= static_cast<i128>(y & (0 - over));
    while (r < 0) --q, r += y;
    while (r >= static_cast<i128>(y)) ++q, r -= y;
    inexact = r != 0;
    return q;
  }

  // A signed 128-bit value below 2^100 in magnitude, as a binary64 value to
  // within 2^-40 of it: enough for an estimate, without a 128-bit conversion.
  static constexpr double ApproximateDouble(I128 v) {
    return static_cast<double>(static_cast<std::int64_t>(v >> 36)) * 0x1p36;
  }

  // The integer square root of n (2^126 <= n < 2^128) and n - root^2: a
  // binary64 estimate from n's top bits, one Newton correction from its
  // exact remainder, and at most a unit's exact adjustment, made on the
  // remainder itself (one 128-bit product in all). No 128-bit division.
  static constexpr std::uint64_t RootOf(u128 n, u128& remainder) {
    using i128 = I128;
    // n's top 63 bits, exactly; their root is within about 2^12 of n's.
    const double top = static_cast<double>(static_cast<std::int64_t>(n >> 65)) * 0x1p65;
    const double estimate = __builtin_sqrt(top);
    const double halfReciprocal = 0.5 / estimate;
    const std::uint64_t r0 = estimate >= 0x1p64 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
    const i128 off0 = static_cast<i128>(n - static_cast<u128>(r0) * r0);  // far below 2^127: exact when wrapped
    const auto step = static_cast<std::int64_t>(ApproximateDouble(off0) * halfReciprocal);
    // root = r0 + step, within a unit or two of the floor of n's root, and
    // n - root^2 = off0 - step (2 r0 + step), exactly (both far below 2^127).
    i128 root = static_cast<i128>(r0) + step;
    i128 off = off0 - static_cast<i128>(step) * (2 * static_cast<i128>(r0) + step);
    // A unit's adjustment down, computed (a coin toss); the loops keep it
    // exact whatever the estimate.
    const i128 down = off < 0 ? 1 : 0;
    off += (2 * root - 1) & (0 - down);
    root -= down;
    while (off < 0) off += 2 * root - 1, --root;
    while (off > 2 * root) ++root, off -= 2 * root - 1;
    remainder = static_cast<u128>(off);
    return static_cast<std::uint64_t>(root);
  }

  static constexpr Extended Sqrt(Extended a, unsigned& flags) {
    if (IsUnsupported(a)) return Rejected(flags);
    if (IsNaN(a)) return PropagateNaN(a, a, flags);
    if (IsZero(a)) return a;
    if (Sign(a)) {
      flags |= kInvalid;
      return DefaultNaN();
    }
    if (IsInf(a)) return a;
    if (Field(a) == 0) flags |= kDenormal;
    const Unpacked x = Unpack(a);
    return RootOfUnpacked(x.exponent, x.significand, flags);
  }

  // The square root of significand * 2^(exponent - 63), the significand's bit
  // 63 set: rounded once; always a normal number.
  static constexpr Extended RootOfUnpacked(int exponent, std::uint64_t significand, unsigned& flags) {
    // The value is n * 2^(exponent - 126 - odd) with n = significand <<
    // (63 + odd) in [2^126, 2^128) and an even power.
    const int odd = exponent & 1;
    u128 remainder = 0;
    std::uint64_t root = RootOf(static_cast<u128>(significand) << (63 + odd), remainder);
    int rootExponent = (exponent - odd) / 2;
    // No ties: (root + 1/2)^2 is never an integer. Round up when n lies above it.
    if (remainder != 0) flags |= kInexact;
    if (remainder > root && ++root == 0) {
      root = kIntegerBit;
      ++rootExponent;
    }
    return Make(false, static_cast<std::uint16_t>(rootExponent + kBias), root);
  }

  // To binary64: rounded once, subnormals included; NaNs keep their top bits.
  static constexpr double ToDouble(Extended a, unsigned& flags) {
    if (IsUnsupported(a)) a = Rejected(flags);  // stored as the default NaN
    const bool sign = Sign(a);
    const std::uint64_t signBit = sign ? std::uint64_t{1} << 63 : 0;
    if (IsNaN(a)) {
      if (IsSignalling(a)) flags |= kInvalid;
      return BitCast<double>(signBit | 0x7FF8000000000000 | ((a.sig_ & ~kIntegerBit) >> 11));
    }
    if (IsInf(a)) return BitCast<double>(signBit | 0x7FF0000000000000);
    if (IsZero(a)) return BitCast<double>(signBit);
    if (Field(a) == 0) flags |= kDenormal;
    const Unpacked x = Unpack(a);
    // Keep 53 bits (fewer below binary64's normal range), round the rest.
    int drop = 11;
    int exponent = x.exponent;
    if (exponent < -1022) drop += -1022 - exponent;
    std::uint64_t kept = 0;
    bool round = false, below = false;
    if (drop >= 64) {
      round = drop == 64 && (x.significand >> 63) != 0;
      below = drop == 64 ? (x.significand << 1) != 0 : true;
    } else {
      kept = x.significand >> drop;
      const std::uint64_t rest = x.significand << (64 - drop);
      round = (rest >> 63) != 0;
      below = (rest << 1) != 0;
    }
    if (round || below) flags |= kInexact;
    if (round && (below || (kept & 1) != 0)) ++kept;
    if (exponent < -1022) {  // subnormal (or rounded up to the smallest normal)
      if (round || below) flags |= kUnderflow;
      return BitCast<double>(signBit | kept);  // a carry into bit 52 makes it normal, as it should
    }
    if ((kept >> 53) != 0) {  // rounded up to the next power of two
      kept >>= 1;
      ++exponent;
    }
    if (exponent > 1023) {
      flags |= kOverflow | kInexact;
      return BitCast<double>(signBit | 0x7FF0000000000000);
    }
    return BitCast<double>(signBit | (static_cast<std::uint64_t>(exponent + 1023) << 52) | (kept & 0x000FFFFFFFFFFFFF));
  }

  // To a 32-bit integer, to nearest, ties to even; out of range or NaN is an
  // invalid operation (the result is then the integer indefinite, INT32_MIN).
  static constexpr std::int32_t ToInt32(Extended a, unsigned& flags) {
    if (IsNaN(a) || IsInf(a) || IsUnsupported(a)) {
      flags |= kInvalid;
      return INT32_MIN;
    }
    if (IsZero(a)) return 0;
    const Unpacked x = Unpack(a);
    if (x.exponent > 62) {
      flags |= kInvalid;
      return INT32_MIN;
    }
    std::uint64_t whole = 0;
    bool round = false, below = false;
    if (x.exponent < -1) {
      below = true;
    } else {
      const int shift = 63 - x.exponent;  // 1..64
      whole = shift == 64 ? 0 : x.significand >> shift;
      const std::uint64_t rest = shift == 64 ? x.significand : x.significand << (64 - shift);
      round = (rest >> 63) != 0;
      below = (rest << 1) != 0;
    }
    if (round || below) flags |= kInexact;
    if (round && (below || (whole & 1) != 0)) ++whole;
    const std::uint64_t limit = x.sign ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (whole > limit) {
      flags |= kInvalid;
      return INT32_MIN;
    }
    return x.sign ? static_cast<std::int32_t>(-static_cast<std::int64_t>(whole)) : static_cast<std::int32_t>(whole);
  }

  // From binary64, exactly. A signalling NaN is loaded quiet, with an
  // invalid operation, as the x87 loads it.
  static constexpr Extended FromDouble(double d, unsigned& flags) {
    const std::uint64_t bits = BitCast<std::uint64_t>(d);
    const bool sign = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFF;
    if (field == 0x7FF && fraction != 0 && (fraction >> 51) == 0) {
      flags |= kInvalid;
      return Make(sign, kMaxExponent, kIntegerBit | kQuietBit | (fraction << 11));
    }
    if (field == 0x7FF) return Make(sign, kMaxExponent, kIntegerBit | (fraction << 11));
    if (field == 0) {
      if (fraction == 0) return Zero(sign);
      const int shift = std::countl_zero(fraction);  // a subnormal: normalise it, exactly
      return Make(sign, static_cast<std::uint16_t>(-1074 + 63 - shift + kBias), fraction << shift);
    }
    return Make(sign, static_cast<std::uint16_t>(field - 1023 + kBias), kIntegerBit | (fraction << 11));
  }
};

using Arithmetic = ArithmeticWith<true>;

// The common case inline: finite normal operands whose result is normal too.
// Each returns false, having computed nothing for good, when its operands or
// its result are anything else; the general operation then takes over. The
// results are the general operations' own, bit for bit.
struct FastPath {
  using u128 = U128;
  using A = Arithmetic;

  // A normal number: exponent 1 to 7FFE and the integer bit set.
  static constexpr bool Normal(Extended a) {
    return static_cast<unsigned>(A::Field(a) - 1) < 0x7FFE && (a.significand() & A::kIntegerBit) != 0;
  }

  // sig with the bits below it (`rest`, `sticky`), rounded to nearest even,
  // at biased exponent e: false when the result leaves the normal range.
  [[gnu::always_inline]] static constexpr bool Round(bool sign, int e, std::uint64_t sig, std::uint64_t rest,
                                                     bool sticky, Extended& out) {
    // Computed, not branched on: whether a result rounds up is a coin toss.
    sig += (rest >> 63) & (static_cast<std::uint64_t>((rest << 1) != 0) | static_cast<std::uint64_t>(sticky) | sig) & 1;
    if (sig == 0) [[unlikely]] {  // all ones rounded up: 2^64
      sig = A::kIntegerBit;
      ++e;
    }
    if (static_cast<unsigned>(e - 1) >= 0x7FFE) return false;
    out = A::Make(sign, static_cast<std::uint16_t>(e), sig);
    return true;
  }

  [[gnu::always_inline]] static constexpr bool Add(Extended a, Extended b, bool negateB, Extended& out) {
    if (!Normal(a) || !Normal(b)) return false;
    bool sx = A::Sign(a), sy = A::Sign(b) != negateB;
    int ex = A::Field(a), ey = A::Field(b);
    std::uint64_t mx = a.significand(), my = b.significand();
    if (ey > ex || (ey == ex && my > mx)) {
      std::swap(sx, sy), std::swap(ex, ey), std::swap(mx, my);
    }
    const int d = ex - ey;
    if (d >= 64) return false;
    if (sx == sy) {
      const std::uint64_t aligned = d == 0 ? my : my >> d;
      const std::uint64_t lost = d == 0 ? 0 : my << (64 - d);
      const std::uint64_t sum = mx + aligned;
      // A carry (a coin toss, so computed): one place right, the bit that
      // falls out joins the rest.
      const std::uint64_t carry = sum < mx ? 1 : 0;
      const std::uint64_t rest = lost ^ ((lost ^ ((sum << 63) | (lost >> 1))) & (0 - carry));
      return Round(sx, ex + static_cast<int>(carry), (sum >> carry) | (carry << 63), rest, (lost & carry) != 0, out);
    }
    // A difference of the two, exact in 128 bits (d < 64), then normalised.
    u128 m = (static_cast<u128>(mx) << 64) - (static_cast<u128>(my) << (64 - d));
    if (m == 0) {
      out = A::Zero(false);
      return true;
    }
    const int shift = A::Clz128(m);
    m <<= shift;
    return Round(sx, ex - shift, static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m), false, out);
  }

  [[gnu::always_inline]] static constexpr bool Mul(Extended a, Extended b, Extended& out) {
    if (!Normal(a) || !Normal(b)) return false;
    const u128 p = static_cast<u128>(a.significand()) * b.significand();
    // The product is in [1, 4): one place left when below 2, without a branch.
    std::uint64_t hi = static_cast<std::uint64_t>(p >> 64), lo = static_cast<std::uint64_t>(p);
    const unsigned below2 = static_cast<unsigned>(hi >> 63) ^ 1;
    hi = (hi << below2) | ((lo >> 63) & below2);
    lo <<= below2;
    const int e = A::Field(a) + A::Field(b) - A::kBias + 1 - static_cast<int>(below2);
    return Round(A::Sign(a) != A::Sign(b), e, hi, lo, false, out);
  }

  [[gnu::always_inline]] static constexpr bool Div(Extended a, Extended b, Extended& out) {
    if (!Normal(a) || !Normal(b)) return false;
    int extra = 0;
    bool inexact = false;
    const u128 q = A::Quotient65(a.significand(), b.significand(), extra, inexact);
    // q has 65 bits: 64 for the significand, the last one for rounding.
    return Round(A::Sign(a) != A::Sign(b), A::Field(a) - A::Field(b) + A::kBias - extra,
                 static_cast<std::uint64_t>(q >> 1), static_cast<std::uint64_t>(q) << 63, inexact, out);
  }

  // A positive normal operand; its root is always normal.
  [[gnu::always_inline]] static constexpr bool Sqrt(Extended a, Extended& out) {
    if (!Normal(a) || A::Sign(a)) return false;
    unsigned inexact = 0;  // no fault can come of it
    out = A::RootOfUnpacked(A::Field(a) - A::kBias, a.significand(), inexact);
    return true;
  }

  [[gnu::always_inline]] static constexpr bool ToDouble(Extended a, double& out) {
    if (!Normal(a)) return false;
    int e = A::Field(a) - A::kBias;
    if (e < -1022 || e > 1023) return false;
    std::uint64_t kept = a.significand() >> 11;
    const std::uint64_t rest = a.significand() << 53;
    // Computed, not branched on: whether it rounds up is a coin toss.
    kept += (rest >> 63) & (static_cast<std::uint64_t>((rest << 1) != 0) | kept) & 1;
    if ((kept >> 53) != 0) [[unlikely]] {  // rounded up to the next power of two
      kept >>= 1;
      if (++e > 1023) return false;
    }
    out = BitCast<double>((A::Sign(a) ? std::uint64_t{1} << 63 : 0) | (static_cast<std::uint64_t>(e + 1023) << 52) |
                          (kept & 0x000FFFFFFFFFFFFF));
    return true;
  }
};

// Runs an operation and hands its faults on; in a constant expression there
// are none (a constant that faulted would not compile).
template <typename T, typename Op>
constexpr T Checked(Op op) {
  unsigned flags = 0;
  const T result = op(flags);
  if ((flags & kFaults) != 0) Fault(flags);
  return result;
}

constexpr Extended Extended::FromDouble(double d) {
  return Checked<Extended>([&](unsigned& f) { return Arithmetic::FromDouble(d, f); });
}

// The general operations, for every operand and result, as Checked runs
// them: out of line and apart from the hot code, so that the fast paths
// inline into the arithmetic that uses them. A fault is reported at the code
// that called the operation.
template <typename T, typename Op>
[[gnu::noinline, gnu::cold]] constexpr T General(Op op) {
  unsigned flags = 0;
  const T result = op(flags);
  if ((flags & kFaults) != 0) FaultAt(flags, __builtin_return_address(0), __builtin_frame_address(0));
  return result;
}

[[gnu::always_inline]] constexpr Extended operator+(Extended a, Extended b) {
  Extended r = a;
  if (FastPath::Add(a, b, false, r)) [[likely]]
    return r;
  return General<Extended>([=](unsigned& f) { return Arithmetic::Add(a, b, false, f); });
}
[[gnu::always_inline]] constexpr Extended operator-(Extended a, Extended b) {
  Extended r = a;
  if (FastPath::Add(a, b, true, r)) [[likely]]
    return r;
  return General<Extended>([=](unsigned& f) { return Arithmetic::Add(a, b, true, f); });
}
[[gnu::always_inline]] constexpr Extended operator*(Extended a, Extended b) {
  Extended r = a;
  if (FastPath::Mul(a, b, r)) [[likely]]
    return r;
  return General<Extended>([=](unsigned& f) { return Arithmetic::Mul(a, b, f); });
}
[[gnu::always_inline]] constexpr Extended operator/(Extended a, Extended b) {
  Extended r = a;
  if (FastPath::Div(a, b, r)) [[likely]]
    return r;
  return General<Extended>([=](unsigned& f) { return Arithmetic::Div(a, b, f); });
}
[[gnu::always_inline]] constexpr Extended Sqrt(Extended a) {
  Extended r = a;
  if (FastPath::Sqrt(a, r)) [[likely]]
    return r;
  return General<Extended>([=](unsigned& f) { return Arithmetic::Sqrt(a, f); });
}
// D(v): to binary64.
[[gnu::always_inline]] constexpr double D(Extended v) {
  double r = 0;
  if (FastPath::ToDouble(v, r)) [[likely]]
    return r;
  return General<double>([=](unsigned& f) { return Arithmetic::ToDouble(v, f); });
}
constexpr std::int32_t ToInt32(Extended v) {
  return Checked<std::int32_t>([&](unsigned& f) { return Arithmetic::ToInt32(v, f); });
}

}  // namespace soft
