// The software extended type against the x87 itself, operation by operation:
// the same value, bit for bit, and the same faults, over the hard cases and
// many random operands; and its fast step's type (soft::Fast), which must
// give the x87's value wherever it does not give up. The x87 runs with every exception masked, so that it
// delivers the values an unmasked fault would stop; the software type records
// its faults instead of stopping. A tie rule planted wrong must be caught.
//
// With ORBITS_WRITE_GOLDEN=FILE set, it also writes the x87's results for a
// fixed set of operands, which the other processors check (soft_golden_test).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "arith/soft/fast_extended.h"
#include "tests/support/soft_cases.h"

namespace {

using namespace soft_cases;

long double Load(Bits b) {
  long double v = 0;
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &b.sig, 8);
  std::memcpy(bytes + 8, &b.se, 2);
  std::memcpy(&v, bytes, 10);
  return v;
}

Bits Store(long double v) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &v, 10);
  Bits b{0, 0};
  std::memcpy(&b.sig, bytes, 8);
  std::memcpy(&b.se, bytes + 8, 2);
  return b;
}

// The x87's result and faults, every exception masked (the default control
// word: 64-bit significand, round to nearest).
Result X87(Op op, Bits a, Bits b) {
  volatile long double x = Load(a), y = Load(b);
  Result r{{0, 0}, 0};
  __asm__ volatile("fnclex" ::: "memory");
  switch (op) {
    case Op::Add:
      r.value = Store(x + y);
      break;
    case Op::Sub:
      r.value = Store(x - y);
      break;
    case Op::Mul:
      r.value = Store(x * y);
      break;
    case Op::Div:
      r.value = Store(x / y);
      break;
    case Op::Sqrt:
      r.value = Store(__builtin_sqrtl(x));
      break;
    case Op::ToDouble: {
      volatile double d = static_cast<double>(x);
      r.value = {0, std::bit_cast<std::uint64_t>(static_cast<double>(d))};
      break;
    }
    case Op::FromDouble: {
      volatile double d = std::bit_cast<double>(a.sig);
      const long double v = d;  // fld: a signalling NaN raises invalid here
      r.value = Store(v);
      break;
    }
    case Op::ToInt32: {
      std::int32_t i;
      const long double v = x;
      __asm__ volatile("fistpl %0\n\tfwait" : "=m"(i) : "t"(v) : "st");
      r.value = {0, static_cast<std::uint32_t>(i)};
      break;
    }
  }
  std::uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status)::"memory");
  r.faults = status & soft::kFaults;
  return r;
}

std::string Hex(Bits b) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X %016llX", b.se, static_cast<unsigned long long>(b.sig));
  return text;
}

// Every case: the operands and the operation, with the fixed seed; of the
// grid of hard operand pairs, every `stride`-th.
template <typename Visit>
void ForEachCase(int randomPerOp, int stride, Visit visit) {
  const std::vector<Bits> hard = HardOperands();
  std::mt19937_64 random(20261212);
  for (Op op : kOps) {
    if (Binary(op)) {
      for (std::size_t i = 0; i < hard.size() * hard.size(); i += stride)
        visit(op, hard[i / hard.size()], hard[i % hard.size()]);
      for (const auto& [a, b] : HardPairs()) visit(op, a, b), visit(op, b, a);
    } else if (op == Op::FromDouble) {
      for (std::uint64_t d : HardDoubles()) visit(op, Bits{0, d}, Bits{0, 0});
    } else {
      for (Bits a : hard) visit(op, a, Bits{0, 0});
    }
    for (int i = 0; i < randomPerOp; ++i) {
      const Bits a = RandomOperand(random);
      Bits b = RandomOperand(random);
      // Operands close to each other: cancellation, quotients near 1.
      if (i % 4 == 0) b = {static_cast<std::uint16_t>(a.se ^ (i % 8 == 0 ? 0x8000 : 0)), a.sig ^ (random() & 0xFFFF)};
      visit(op, a, Binary(op) ? b : Bits{0, 0});
    }
  }
}

template <typename Soft>
long Mismatches(int randomPerOp, bool report, Soft soft) {
  long bad = 0;
  ForEachCase(randomPerOp, 1, [&](Op op, Bits a, Bits b) {
    const Result expected = X87(op, a, b), actual = soft(op, a, b);
    if (expected == actual) return;
    if (report && ++bad <= 20)
      ADD_FAILURE() << kOpNames[static_cast<int>(op)] << "(" << Hex(a) << ", " << Hex(b) << "): x87 "
                    << Hex(expected.value) << " faults " << expected.faults << ", soft " << Hex(actual.value)
                    << " faults " << actual.faults;
    else if (!report)
      ++bad;
  });
  return bad;
}

TEST(SoftExtended, AgreesWithTheX87OnEveryCase) {
  // Through the operators (fast path and general operations), and through
  // the general operations alone.
  EXPECT_EQ(Mismatches(200000, true, Soft), 0);
  EXPECT_EQ(Mismatches(200000, true, SoftGeneral<soft::Arithmetic>), 0);
}

// Ties rounded away from zero instead of to even: a wrong type that the cases
// must tell apart from the right one.
TEST(SoftExtended, APlantedRoundingFaultIsCaught) {
  EXPECT_GT(Mismatches(20000, false, SoftGeneral<soft::ArithmeticWith<false>>), 100);
}

TEST(SoftExtended, WritesTheGoldenResultsWhenAsked) {
  const char* path = std::getenv("ORBITS_WRITE_GOLDEN");
  if (path == nullptr) GTEST_SKIP() << "ORBITS_WRITE_GOLDEN names no file";
  std::ofstream out(path);
  out << "# op a.signExponent a.significand b.signExponent b.significand result faults, from the x87\n";
  ForEachCase(400, 3, [&](Op op, Bits a, Bits b) {
    const Result r = X87(op, a, b);
    out << kOpNames[static_cast<int>(op)] << ' ' << Hex(a) << ' ' << Hex(b) << ' ' << Hex(r.value) << ' ' << r.faults
        << '\n';
  });
  EXPECT_TRUE(out.good());
}

// --- soft::Fast --------------------------------------------------------------

// Fast's result, as extended bits (a binary64 value's bits for ToDouble),
// and whether it gave up (Unusual).
struct FastResult {
  Bits value;
  bool unusual;
};

FastResult Fast(Op op, Bits a, Bits b) {
  soft::Fast::Begin();
  if (op == Op::FromDouble) {
    const soft::Extended e = soft::Fast(std::bit_cast<double>(a.sig)).ToExtended();
    return {{e.signExponent(), e.significand()}, soft::Fast::Unusual()};
  }
  const soft::Fast x(soft::Extended::FromBits(a.se, a.sig)), y(soft::Extended::FromBits(b.se, b.sig));
  auto bits = [](soft::Fast f) {
    const soft::Extended e = f.ToExtended();
    return Bits{e.signExponent(), e.significand()};
  };
  Bits r{0, 0};
  switch (op) {
    case Op::Add:
      r = bits(x + y);
      break;
    case Op::Sub:
      r = bits(x - y);
      break;
    case Op::Mul:
      r = bits(x * y);
      break;
    case Op::Div:
      r = bits(x / y);
      break;
    case Op::Sqrt:
      r = bits(Sqrt(x));
      break;
    case Op::ToDouble:
      r = {0, std::bit_cast<std::uint64_t>(D(x).Binary64())};
      break;
    case Op::FromDouble:
    case Op::ToInt32:
      break;
  }
  return {r, soft::Fast::Unusual()};
}

// A random operand of Fast's common range: a normal number within 2^±1100
// (binary64's range for a conversion to it), a binary64 value a quarter of
// the time (every divisor of a step is one), trailing zeros (ties) or a zero
// now and then.
Bits FastOperand(std::mt19937_64& random, Op op) {
  const std::uint64_t r = random();
  const int range = op == Op::ToDouble || op == Op::FromDouble ? 1020 : 1100;
  const auto field = static_cast<std::uint16_t>(0x3FFF - range + static_cast<int>((r >> 8) % (2 * range + 1)));
  std::uint64_t sig = random() | (std::uint64_t{1} << 63);
  if ((r >> 40) % 4 == 0 || op == Op::FromDouble) sig &= ~std::uint64_t{0x7FF};  // binary64
  if ((r >> 42) % 4 == 0) sig &= ~std::uint64_t{0} << ((r >> 44) % 64);
  const bool negative = (r & 1) != 0 && op != Op::Sqrt;
  if ((r >> 50) % 64 == 0 && op != Op::Sqrt) return {static_cast<std::uint16_t>(negative ? 0x8000 : 0), 0};
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field), sig};
}

// What a binary64 operand of FromDouble is: its bits.
Bits AsDoubleBits(Bits a) {
  double d = 0;
  const long double v = Load(a);
  d = static_cast<double>(v);
  return {0, std::bit_cast<std::uint64_t>(d)};
}

TEST(SoftFast, GivesTheX87sValuesOnRandomOperandsOfItsRange) {
  std::mt19937_64 random(20261213);
  long bad = 0, unusual = 0, cases = 0;
  for (Op op : kOps) {
    if (op == Op::ToInt32) continue;
    for (int i = 0; i < 300000; ++i) {
      Bits a = FastOperand(random, op), b = FastOperand(random, op);
      if (op == Op::FromDouble) a = AsDoubleBits(a);
      // Close operands: cancellation, quotients near 1.
      if (i % 4 == 0 && Binary(op) && a.sig != 0)
        b = {static_cast<std::uint16_t>(a.se ^ (i % 8 == 0 ? 0x8000 : 0)), a.sig ^ (random() & 0xFFFF)};
      if (op == Op::Div && b.sig == 0) continue;  // a zero divisor: the other test
      const Result expected = X87(op, a, b);
      const FastResult actual = Fast(op, a, b);
      ++cases;
      if (actual.unusual) {
        if (++unusual <= 10)
          ADD_FAILURE() << kOpNames[static_cast<int>(op)] << "(" << Hex(a) << ", " << Hex(b) << ") gave up";
      } else if (!(actual.value == expected.value) || expected.faults != 0) {
        if (++bad <= 20)
          ADD_FAILURE() << kOpNames[static_cast<int>(op)] << "(" << Hex(a) << ", " << Hex(b) << "): x87 "
                        << Hex(expected.value) << " faults " << expected.faults << ", fast " << Hex(actual.value);
      }
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(unusual, 0);
  EXPECT_GT(cases, 1500000);
}

// The hard spots: each either gives the x87's value, or gives up where it
// must (a fault, a NaN or an infinity, a zero or negative root, a binary64
// result out of the normal range, a constant out of range), never a wrong
// value.
TEST(SoftFast, GivesUpWhereItMustAndIsExactElsewhere) {
  struct Case {
    const char* what;
    Op op;
    Bits a, b;
    bool unusual;
  };
  const Bits zero{0, 0}, minusZero{0x8000, 0}, one{0x3FFF, 0x8000000000000000}, three{0x4000, 0xC000000000000000};
  const Bits six{0x4001, 0xC000000000000000}, allOnes{0x3FFF, 0xFFFFFFFFFFFFFFFF}, minusOne{0xBFFF, 0x8000000000000000};
  const Case cases[] = {
      {"1 / 0", Op::Div, one, zero, true},
      {"0 / 0", Op::Div, zero, minusZero, true},
      {"root of 0", Op::Sqrt, zero, zero, true},
      {"root of -1", Op::Sqrt, minusOne, zero, true},
      {"a NaN loaded", Op::FromDouble, {0, 0x7FF8000000000000}, zero, true},
      {"an infinity loaded", Op::FromDouble, {0, 0xFFF0000000000000}, zero, true},
      {"a constant beyond 2^2048", Op::Add, {0x3FFF + 3000, 0x8000000000000000}, one, true},
      {"a denormal constant", Op::Add, {0x0000, 0x4000000000000000}, one, true},
      {"to binary64: beyond its range", Op::ToDouble, {0x43FF, 0x8000000000000000}, zero, true},
      {"to binary64: rounds up beyond its range", Op::ToDouble, {0x43FE, 0xFFFFFFFFFFFFFE00}, zero, true},
      {"to binary64: below its normal range", Op::ToDouble, {0x3C00, 0xC000000000000400}, zero, true},
      {"to binary64: the smallest normal", Op::ToDouble, {0x3C01, 0x8000000000000000}, zero, false},
      {"to binary64: a tie to even, down", Op::ToDouble, {0x3FFF, 0x8000000000000400}, zero, false},
      {"to binary64: a tie to even, up", Op::ToDouble, {0x3FFF, 0x8000000000000C00}, zero, false},
      {"to binary64: up to the next power of two", Op::ToDouble, allOnes, zero, false},
      {"to binary64: a zero", Op::ToDouble, minusZero, zero, false},
      {"a subnormal loaded", Op::FromDouble, {0, 0x800FFFFFFFFFFFFF}, zero, false},
      {"a zero loaded", Op::FromDouble, {0, 0x8000000000000000}, zero, false},
      {"a tie of a sum, to even", Op::Add, {0x3FFF, 0x8000000000000001}, {0x3FBF, 0x8000000000000000}, false},
      {"half an ulp added: stays", Op::Add, one, {0x3FBF, 0x8000000000000000}, false},
      {"just above the tie", Op::Add, one, {0x3FBF, 0x8000000000000001}, false},
      {"a sum carried to the next power", Op::Add, allOnes, {0x3FBF, 0x8000000000000000}, false},
      {"64 places apart, opposite signs", Op::Add, one, {0xBFBF, 0xFFFFFFFFFFFFFFFF}, false},
      {"65 places apart, opposite signs", Op::Add, one, {0xBFBE, 0xFFFFFFFFFFFFFFFF}, false},
      {"200 places apart, opposite signs", Op::Add, one, {0xBF37, 0xC000000000000000}, false},
      {"1 - (1 - ulp/2): cancellation", Op::Add, one, {0xBFFE, 0xFFFFFFFFFFFFFFFF}, false},
      {"x - x: +0", Op::Sub, three, three, false},
      {"-0 + -0: -0", Op::Add, minusZero, minusZero, false},
      {"0 - 0: +0", Op::Sub, zero, zero, false},
      {"-0 - 0: -0", Op::Sub, minusZero, zero, false},
      {"x + 0", Op::Add, three, minusZero, false},
      {"0 + x", Op::Add, zero, minusOne, false},
      {"-0 * 3: -0", Op::Mul, minusZero, three, false},
      {"0 / -3: -0", Op::Div, zero, {0xC000, 0xC000000000000000}, false},
      {"a product carried to the next power", Op::Mul, allOnes, allOnes, false},
      {"6 / 3, exact", Op::Div, six, three, false},
      {"1 / 3", Op::Div, one, three, false},
      {"(2 - ulp) / 1, exact", Op::Div, allOnes, one, false},
      {"by a divisor of 64 bits", Op::Div, one, {0x3FFF, 0xAC3C9EECBFB15B57}, false},
      {"a quotient 2^-42 above a tie", Op::Div, {0x3FFF, 0x8010000000000000}, {0x3FFF, 0xFFFFFFFFFFFFF800}, false},
      {"a quotient 2^-53 below a tie", Op::Div, {0x3FFF, 0x800FFFFFFFFFFFFF}, {0x3FFF, 0xFFFFFFFFFFFFF800}, false},
      {"root of a square", Op::Sqrt, {0x4002, 0x9000000000000000}, zero, false},
      {"root of 2 - ulp", Op::Sqrt, allOnes, zero, false},
      {"root of 1 + ulp: just below a tie", Op::Sqrt, {0x3FFF, 0x8000000000000001}, zero, false},
      {"root of 4 - ulp: just below a tie", Op::Sqrt, {0x4000, 0xFFFFFFFFFFFFFFFF}, zero, false},
  };
  for (const Case& c : cases) {
    const FastResult actual = Fast(c.op, c.a, c.b);
    EXPECT_EQ(actual.unusual, c.unusual) << c.what;
    if (!actual.unusual) {
      const Result expected = X87(c.op, c.a, c.b);
      EXPECT_EQ(Hex(actual.value), Hex(expected.value)) << c.what;
      EXPECT_EQ(expected.faults, 0u) << c.what;
    }
  }
}

// Zeros formed by products and quotients keep an exponent of their own
// operands' in Fast; however far apart those are, a sum of two zeros is the
// x87's: +0 for opposite signs (to nearest), the common sign otherwise.
TEST(SoftFast, SumsZerosOfProductsAndQuotientsAsTheX87) {
  struct Case {
    double a, b;  // the first zero: a * b
    double c, d;  // the second: c * d, or c / d
    bool quotient;
  };
  const Case cases[] = {
      {-0.0, 3.0, 0.0, 0x1p-20, false},   {0.0, 0x1p-20, -0.0, 3.0, false},   {-0.0, 0x1p40, 0.0, 1.0, false},
      {0.0, 0x1p40, -0.0, 1.0, false},    {-0.0, 5.0, -0.0, 0x1p-30, false},  {0.0, 1.5, 0.0, 0x1p-9, true},
      {-0.0, 1.5, 0.0, 0x1p9, true},      {0.0, 0x1p100, -0.0, 0x1p80, true}, {-0.0, 2.0, 0.0, 2.0, false},
      {-0.0, 0x1p-60, 0.0, 0x1p70, true}, {0.0, 7.0, -0.0, 0x1p-3, true},
  };
  for (const Case& c : cases) {
    for (int sub = 0; sub < 2; ++sub) {
      soft::Fast::Begin();
      const soft::Fast x = soft::Fast(c.a) * soft::Fast(c.b);
      const soft::Fast y = c.quotient ? soft::Fast(c.c) / soft::Fast(c.d) : soft::Fast(c.c) * soft::Fast(c.d);
      const double fast = D(sub == 0 ? x + y : x - y).Binary64();
      volatile long double a = c.a, b = c.b, cc = c.c, d = c.d;
      const long double ex = a * b, ey = c.quotient ? cc / d : cc * d;
      const auto x87 = static_cast<double>(sub == 0 ? ex + ey : ex - ey);
      EXPECT_FALSE(soft::Fast::Unusual());
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(x87))
          << c.a << " * " << c.b << (sub == 0 ? " + " : " - ") << c.c << (c.quotient ? " / " : " * ") << c.d;
    }
  }
}

}  // namespace
