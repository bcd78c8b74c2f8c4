// soft::Fast: the extended values of one Runge–Kutta step, kept unpacked,
// computed for the common case only, with soft::Extended's results there.
//
// A value is a sign, a 32-bit exponent and a 64-bit significand with bit 63
// set; a zero has significand 0 and an exponent far below any number's
// (kZeroExponent), so that it is always the smaller operand of a sum. Each
// operation is straight-line integer code, rounded once to 64 bits, to
// nearest, ties to even, as the x87 rounds; there are no flags, no special
// values and no exponent limits. A quotient by a binary64 divisor and a
// square root are rounded from an estimate good to 2^-31 of a unit, held
// with 32 bits of fraction; where that cannot tell (within 2^-24 of the
// boundary between two roundings) they are computed exactly instead. Whatever falls outside that common case
// (a NaN, an infinity or an out-of-range constant entering, a zero divisor,
// the root of a zero or of a negative value, a binary64 result out of the
// normal range) only sets one flag, Unusual(); the caller then throws the
// step's results away and computes the step again with Extended, which gives
// every result and fault exactly.
//
// Why the exponent needs no check per operation: every operand enters from
// binary64 (exponent -1074 to 1023) or is a constant checked on entry to lie
// within 2^±2048, and every chain of operations in a step ends in a rounding
// to binary64 (D) after at most a few products, quotients and a root of such
// leaves; its exponents stay within a few times 2048 of zero, far inside
// the extended range (±16382), where Fast and the x87 agree bit for bit. D
// itself checks the one range that can be left: binary64's.
#pragma once

#include <bit>
#include <cstdint>

#include "arith/soft/soft_extended.h"

namespace soft {

class Fast {
 public:
  // A binary64 value, exactly (its subnormals normalised).
  [[gnu::always_inline]] explicit Fast(double d) {
    const std::uint64_t bits = BitCast<std::uint64_t>(d);
    const auto field = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    if (static_cast<std::uint32_t>(field - 1) >= 0x7FE) [[unlikely]] {
      *this = NotNormal(bits);
      return;
    }
    sign_ = static_cast<std::uint32_t>(bits >> 63);
    sig_ = (bits << 11) | kIntegerBit;
    exp_ = field - 1023;
  }
  // An extended constant: a zero, or a normal number within 2^±2048.
  explicit Fast(Extended e)
      : sig_(e.significand()), exp_((e.signExponent() & 0x7FFF) - 16383), sign_(e.signExponent() >> 15) {
    // One test for the common case (a zero's field is 0, far out of range).
    if (static_cast<std::uint32_t>(exp_ + 2048) > 4096 || (sig_ & kIntegerBit) == 0) [[unlikely]] {
      if (exp_ == -16383 && sig_ == 0) {
        exp_ = kZeroExponent;
      } else {
        unusual = true;
      }
    }
  }

  // Starts a step: nothing unusual yet.
  static void Begin() { unusual = false; }
  // Whether anything since Begin was outside the common case.
  static bool Unusual() { return unusual; }

  // The value as Extended, for the type's own tests: Unusual() is set when
  // it is outside the extended normal range.
  Extended ToExtended() const {
    if (sig_ == 0) return Extended::FromBits(static_cast<std::uint16_t>(sign_ << 15), 0);
    const int field = exp_ + 16383;
    if (field < 1 || field > 0x7FFE) unusual = true;
    return Extended::FromBits(static_cast<std::uint16_t>((sign_ << 15) | (field & 0x7FFF)), sig_);
  }

  [[gnu::always_inline]] friend Fast operator+(Fast a, Fast b) { return Sum(a, b, 0); }
  [[gnu::always_inline]] friend Fast operator-(Fast a, Fast b) { return Sum(a, b, 1); }

  [[gnu::always_inline]] friend Fast operator*(Fast a, Fast b) {
    // By a constant power of two (the step's 2): exact, the exponent alone.
    if (__builtin_constant_p(b.sig_) && b.sig_ == kIntegerBit) {
      a.sign_ ^= b.sign_;
      a.exp_ += b.exp_;
      return a;
    }
    const U128 p = static_cast<U128>(a.sig_) * b.sig_;
    // The product is in [1, 4): one place left when below 2 (or zero).
    const auto hi = static_cast<std::uint64_t>(p >> 64), lo = static_cast<std::uint64_t>(p);
    const std::uint64_t below2 = (hi >> 63) ^ 1;
    return Rounded(a.sign_ ^ b.sign_, a.exp_ + b.exp_ + 1 - static_cast<std::int32_t>(below2),
                   below2 != 0 ? (hi << 1) | (lo >> 63) : hi, below2 != 0 ? lo << 1 : lo, 0);
  }

  [[gnu::always_inline]] friend Fast operator/(Fast a, Fast b) {
    // A zero divisor is a fault (or 0/0): never the common case. The
    // quotient is then formed by a stand-in, and thrown away.
    if (b.sig_ == 0) unusual = true;
    const std::uint64_t y = b.sig_ | kIntegerBit;
    if ((y & 0x7FF) != 0) [[unlikely]]  // more than 53 significant bits
      return Quotient(a, b, y);
    // A divisor of 53 significant bits (every binary64 value): with A the
    // dividend's significand and B the divisor's 53 bits, the significand
    // is t = A * 2^(52 + extra) / B in [2^63, 2^64) rounded to an integer
    // (never up to 2^64), extra 1 when A < B * 2^11. t = Qh * 2^19 + x: Qh
    // from a binary64 estimate, and x from Qh's exact remainder.
    const std::uint64_t divisor = y >> 11;
    const std::uint64_t extra = a.sig_ < y ? 1 : 0;
    const double reciprocal = 1 / static_cast<double>(static_cast<std::int64_t>(divisor));
    const double dividend = static_cast<double>(static_cast<std::int64_t>(a.sig_ >> 1));  // A / 2
    // Qh within a unit of A * 2^(33 + extra) / B (below 2^45; the estimate's
    // error is below 2^-6); its remainder r lies within (-B, 2B), so 64 bits
    // computed modulo 2^64 hold it exactly.
    // The scale 2^(34 + extra) is made from its bits, not chosen (whether
    // A < B * 2^11 is a coin toss), and applied to the reciprocal (exactly:
    // a power of two) while the dividend converts; Qh converts through
    // int64_t, which needs no test for values of 2^63 and more.
    const double scale = BitCast<double>((std::uint64_t{1023 + 34} + extra) << 52);
    const auto high = static_cast<std::uint64_t>(static_cast<std::int64_t>(dividend * (reciprocal * scale)));
    const auto r = static_cast<std::int64_t>((extra != 0 ? a.sig_ << 34 : a.sig_ << 33) - high * divisor);
    // x = r * 2^19 / B within 2^-31, as a fixed-point number with 32 bits
    // of fraction, biased by 2^20 + 1/2 so that its integer part is x
    // rounded (+ 2^20).
    const auto fixed = static_cast<std::int64_t>(static_cast<double>(r) * (0x1p51 * reciprocal) + (0x1p52 + 0x1p31));
    // Within 2^-24 of a rounding boundary (a tie among them) the estimate
    // cannot tell: the exact quotient (by a chance of 2^-23 on random
    // operands, and for every tie).
    if (static_cast<std::uint32_t>(static_cast<std::uint32_t>(fixed) + 0x100) < 0x200) [[unlikely]]
      return Quotient(a, b, y);
    Fast q;
    q.sign_ = a.sign_ ^ b.sign_;
    q.exp_ = a.exp_ - b.exp_ - static_cast<std::int32_t>(extra);
    q.sig_ = (high << 19) + static_cast<std::uint64_t>(fixed >> 32) - (std::uint64_t{1} << 20);
    return q;
  }

  [[gnu::always_inline]] friend Fast Sqrt(Fast a) {
    // The root of a zero or of a negative value: never the common case.
    if (a.sig_ == 0 || a.sign_ != 0) unusual = true;
    const std::uint64_t sig = a.sig_ | kIntegerBit;
    // sig * 2^(exp - 63) = n * 2^(exp - odd - 126), n = sig * 2^(63 + odd)
    // in [2^126, 2^128), an even power: the significand is sqrt(n) rounded
    // to an integer, in [2^63, 2^64] (never a tie: (k + 1/2)^2 is no integer).
    const std::int32_t odd = a.exp_ & 1;
    const U128 n = odd != 0 ? static_cast<U128>(sig) << 64 : static_cast<U128>(sig) << 63;
    // A binary64 estimate e, within 2^12 of sqrt(n), its integer part r0
    // (e below 2^64), and one Newton correction from the exact remainder
    // n - r0^2 (below 2^77; its last 14 bits do not matter): sqrt(n) =
    // r0 + (n - r0^2) / (2 r0), within 2^-36, as a fixed-point number with
    // 32 bits of fraction, biased by 2^13 + 1/2 so that its integer part is
    // the rounded root (+ 2^13).
    const double estimate = __builtin_sqrt(static_cast<double>(static_cast<std::int64_t>(sig >> 1)) *
                                           (0x1p64 * static_cast<double>(1 + odd)));
    constexpr double kBelow64 = 0x1p64 - 0x1p11;  // the last binary64 value below 2^64
    const double e = estimate < kBelow64 ? estimate : kBelow64;
    const std::uint64_t r0 = static_cast<std::uint64_t>(static_cast<std::int64_t>(e - 0x1p63)) + kIntegerBit;
    const auto off = static_cast<std::int64_t>((n - static_cast<U128>(r0) * r0) >> 14);
    const auto fixed = static_cast<std::int64_t>(static_cast<double>(off) * (0x1p45 / e) + (0x1p45 + 0x1p31));
    const std::uint64_t root = r0 + static_cast<std::uint64_t>(fixed >> 32) - 0x2000;
    // Within 2^-25 of a rounding boundary the estimate cannot tell: the
    // exact root (by a chance of 2^-24 on random operands). (No root rounds
    // up to 2^64: n is at most 2^128 - 2^64, below (2^64 - 1/2)^2.)
    if (static_cast<std::uint32_t>(static_cast<std::uint32_t>(fixed) + 0x80) < 0x100) [[unlikely]]
      return ExactRoot(a);
    Fast r;
    r.sign_ = 0;
    r.exp_ = (a.exp_ - odd) >> 1;
    r.sig_ = root;
    return r;
  }

  // D(v): rounded once to binary64, and kept unpacked (a binary64 value is
  // an extended one whose last 11 bits are zero); a result outside
  // binary64's normal range is not the common case.
  [[gnu::always_inline]] friend Fast D(Fast v) {
    if (static_cast<std::uint32_t>(v.exp_ + 1022) > 2044 && v.sig_ != 0) unusual = true;
    // Up when the 11 bits below are above half, or half with an odd last bit.
    std::uint64_t sig = 0;
    if (__builtin_add_overflow(v.sig_, 0x3FF + ((v.sig_ >> 11) & 1), &sig)) [[unlikely]] {
      sig = kIntegerBit;  // all ones rounded up: 2^64
      ++v.exp_;
    }
    v.sig_ = sig & ~std::uint64_t{0x7FF};
    return v;
  }

  // A value D gave, as a double (a zero included).
  [[gnu::always_inline]] double Binary64() const {
    const std::uint64_t signBit = static_cast<std::uint64_t>(sign_) << 63;
    if (sig_ == 0) return BitCast<double>(signBit);
    // The significand's integer bit adds one to the field: exp + 1023.
    return BitCast<double>(signBit | ((static_cast<std::uint64_t>(exp_ + 1022) << 52) + (sig_ >> 11)));
  }

  // Uninitialised, as a double is (the step's work vectors).
  Fast() = default;

 private:
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  static constexpr std::int32_t kZeroExponent = -(1 << 24);
  static inline bool unusual = false;

  // A binary64 zero, subnormal, infinity or NaN.
  [[gnu::cold, gnu::noinline]] static Fast NotNormal(std::uint64_t bits) {
    const std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFF;
    Fast r;
    r.sign_ = static_cast<std::uint32_t>(bits >> 63);
    r.sig_ = 0;
    r.exp_ = kZeroExponent;
    if (((bits >> 52) & 0x7FF) != 0) {  // an infinity or a NaN
      unusual = true;
    } else if (fraction != 0) {
      const int shift = std::countl_zero(fraction);
      r.sig_ = fraction << shift;
      r.exp_ = -1074 + 63 - shift;
    }
    return r;
  }

  // a / b, y the divisor's significand (a stand-in for a zero), exactly:
  // for a divisor of more than 53 significant bits, or a quotient close to
  // a tie.
  [[gnu::cold]] static Fast Quotient(Fast a, Fast b, std::uint64_t y) {
    int extra = 0;
    bool inexact = false;
    // 65 bits of the quotient, bit 64 set (none for a zero dividend).
    const U128 q = Arithmetic::Quotient65(a.sig_, y, extra, inexact);
    return Rounded(a.sign_ ^ b.sign_, a.exp_ - b.exp_ - extra, static_cast<std::uint64_t>(q >> 1),
                   static_cast<std::uint64_t>(q) << 63, inexact ? 1 : 0);
  }

  // The root of a (its significand with the integer bit, whatever a is),
  // from its exact remainders.
  [[gnu::cold, gnu::noinline]] static Fast ExactRoot(Fast a) {
    const std::uint64_t sig = a.sig_ | kIntegerBit;
    // sig * 2^(exp - 63) = n * 2^(exp - odd - 126), n = sig * 2^(63 + odd)
    // in [2^126, 2^128), an even power: the root is floor(sqrt(n)) in
    // [2^63, 2^64), rounded by the remainder n - root^2.
    const std::int32_t odd = a.exp_ & 1;
    const U128 n = static_cast<U128>(sig) << (63 + odd);
    // A binary64 estimate (within about 2^12), one Newton step from its
    // exact remainder (then within a unit), the remainder again, exactly.
    const double estimate = __builtin_sqrt(static_cast<double>(static_cast<std::int64_t>(sig >> 1)) *
                                           (0x1p64 * static_cast<double>(1 + odd)));
    const std::uint64_t r0 = estimate >= 0x1p64 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
    const auto off0 = static_cast<I128>(n - static_cast<U128>(r0) * r0);  // below 2^80: exact when wrapped
    const auto step = static_cast<std::int64_t>(Arithmetic::ApproximateDouble(off0) * (0.5 / estimate));
    std::uint64_t root = r0 + static_cast<std::uint64_t>(step);
    auto off = static_cast<I128>(n - static_cast<U128>(root) * root);
    // A unit's adjustment either way, computed (a coin toss); the loops
    // are never taken but keep the root exact whatever the estimate.
    const std::uint64_t down = off < 0 ? 1 : 0;
    off += static_cast<I128>((2 * static_cast<U128>(root) - 1) & (0 - static_cast<U128>(down)));
    root -= down;
    while (off < 0) off += static_cast<I128>(2 * static_cast<U128>(root) - 1), --root;
    while (off > static_cast<I128>(2 * static_cast<U128>(root)))
      ++root, off -= static_cast<I128>(2 * static_cast<U128>(root) - 1);
    // No ties: (root + 1/2)^2 is never an integer. Up when n lies above it.
    Fast r;
    r.sign_ = 0;
    r.exp_ = (a.exp_ - odd) >> 1;
    if (__builtin_add_overflow(root, off > static_cast<I128>(root) ? 1 : 0, &root)) [[unlikely]] {
      root = kIntegerBit;
      ++r.exp_;
    }
    r.sig_ = root;
    return r;
  }

  // sig * 2^(exp - 63), `rest` and `sticky` the bits below it: rounded to
  // nearest, ties to even. A zero sig stays zero (rest is then zero too).
  [[gnu::always_inline]] static Fast Rounded(std::uint32_t sign, std::int32_t exp, std::uint64_t sig,
                                             std::uint64_t rest, std::uint64_t sticky) {
    // Up when rest is above half, or half with sticky bits or an odd sig:
    // the carry out of rest + 2^63 - 1 + (1 for those two), computed, not
    // branched on (whether a result rounds up is a coin toss).
    std::uint64_t ignored = 0;
    const std::uint64_t up =
        __builtin_add_overflow(rest, std::uint64_t{0x7FFFFFFFFFFFFFFF} + ((sig | sticky) & 1), &ignored) ? 1 : 0;
    Fast r;
    r.sign_ = sign;
    r.exp_ = exp;
    if (__builtin_add_overflow(sig, up, &r.sig_)) [[unlikely]] {  // all ones rounded up: 2^64
      r.sig_ = kIntegerBit;
      ++r.exp_;
    }
    return r;
  }

  // a + b, or a - b when `negate` is 1.
  [[gnu::always_inline]] static Fast Sum(Fast a, Fast b, std::uint32_t negate) {
    b.sign_ ^= negate;
    // x the one of the larger exponent (a zero's is below any number's),
    // chosen field by field without a branch (which is a coin toss). Of
    // equal exponents x is a: only a difference then cares which is larger,
    // and it turns its sign over when y was.
    const bool swap = b.exp_ > a.exp_;
    Fast x, y;
    x.sig_ = swap ? b.sig_ : a.sig_;
    y.sig_ = swap ? a.sig_ : b.sig_;
    x.exp_ = swap ? b.exp_ : a.exp_;
    y.exp_ = swap ? a.exp_ : b.exp_;
    x.sign_ = swap ? b.sign_ : a.sign_;
    y.sign_ = swap ? a.sign_ : b.sign_;
    const auto d = static_cast<std::uint32_t>(x.exp_ - y.exp_);
    if (d >= 64) [[unlikely]] {
      // y is below x's last place: x itself when y is a zero; otherwise
      // the 128-bit window below.
      if (y.sig_ == 0 && x.sig_ != 0) return x;
      return FarSum(x, y, d);
    }
    // y aligned to x: the bits that fall below x's last place in `rest`.
    const std::uint64_t aligned = y.sig_ >> d;
    const std::uint64_t rest = (y.sig_ << 1) << (63 - d);
    if (x.sign_ == y.sign_) {
      std::uint64_t sum = 0;
      const std::uint64_t carry = __builtin_add_overflow(x.sig_, aligned, &sum) ? 1 : 0;
      // A carry (a coin toss, so selected, not branched on): one place
      // right, the bit that falls out kept as sticky.
      return Rounded(x.sign_, x.exp_ + static_cast<std::int32_t>(carry), carry != 0 ? (sum >> 1) | kIntegerBit : sum,
                     carry != 0 ? (rest >> 1) | (sum << 63) : rest, rest & carry);
    }
    // The difference, exact in 128 bits: x.sig * 2^64 - (aligned, rest).
    std::uint64_t lo = 0 - rest;
    std::uint64_t hi = x.sig_ - aligned - (rest != 0 ? 1 : 0);
    if (d >= 2) [[likely]] {
      // Two zeros (a zero's exponent follows its product or quotient): +0
      // when rounding to nearest, whichever sign x has.
      if (x.sig_ == 0) [[unlikely]]
        return Zero();
      // Above half of x: at most one place to normalise, selected.
      const std::uint64_t left = (hi >> 63) ^ 1;
      return Rounded(x.sign_, x.exp_ - static_cast<std::int32_t>(left), left != 0 ? (hi << 1) | (lo >> 63) : hi,
                     left != 0 ? lo << 1 : lo, 0);
    }
    // Close operands: any number of places, or an exact cancellation (+0
    // when rounding to nearest). Of equal exponents y may be the larger: the
    // difference then wrapped (past x.sig, which no true difference exceeds),
    // and is y's, with y's sign (lo is 0).
    std::uint32_t sign = x.sign_;
    if (hi > x.sig_) {
      hi = 0 - hi;
      sign = y.sign_;
    }
    U128 m = (static_cast<U128>(hi) << 64) | lo;
    if (m == 0) return Zero();
    const int shift = Arithmetic::Clz128(m);
    m <<= shift;
    return Rounded(sign, x.exp_ - shift, static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m), 0);
  }

  // x + y for y at least 64 places below x (d of them), both with their
  // signs, x not a zero unless y is one too.
  [[gnu::cold]] static Fast FarSum(Fast x, Fast y, std::uint32_t distance) {
    const std::uint32_t d = distance > 127 ? 127 : distance;
    const U128 big = static_cast<U128>(x.sig_) << 64;
    const U128 small = (static_cast<U128>(y.sig_) << 64) >> d;
    if (x.sign_ == y.sign_) {
      // No carry; the bits below the window never reach the round bit.
      const U128 m = big + small;
      return Rounded(x.sign_, x.exp_, static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m), 0);
    }
    // The bits of y below the window make the difference a little smaller
    // than big - small: one unit less, and sticky, so that it lies strictly
    // between m and m + 1 as the exact one does.
    const std::uint64_t lost = d > 64 ? static_cast<std::uint64_t>((y.sig_ << ((128 - d) & 63)) != 0) : 0;
    U128 m = big - small - lost;
    if (m == 0) return Zero();  // two zeros of opposite signs
    const int shift = Arithmetic::Clz128(m);
    m <<= shift;
    return Rounded(x.sign_, x.exp_ - shift, static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m), lost);
  }

  static Fast Zero() {
    Fast r;
    r.sign_ = 0;
    r.exp_ = kZeroExponent;
    r.sig_ = 0;
    return r;
  }

  std::uint64_t sig_;
  std::int32_t exp_;
  std::uint32_t sign_;
};

}  // namespace soft
