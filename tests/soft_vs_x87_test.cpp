// The software extended type against the x87 itself, operation by operation:
// the same value, bit for bit, and the same faults, over the hard cases and
// many random operands. The x87 runs with every exception masked, so that it
// delivers the values an unmasked fault would stop; the software type records
// its faults instead of stopping. A tie rule planted wrong must be caught.
//
// With ORBITS_WRITE_GOLDEN=FILE set, it also writes the x87's results for a
// fixed set of operands, which the other processors check (soft_golden_test).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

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

}  // namespace
