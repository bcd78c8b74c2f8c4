// The extended type's operations one at a time, in the build's arithmetic
// (the x87, or the software type): ns per operation, on random normal
// operands, in two forms:
//   Chain        each operation waits for the one before (its latency, as
//                the step meets it: the step is mostly such chains)
//   Independent  operations that do not wait on each other (their
//                throughput)
// A chain's own glue (a load, for sqrt an addition) is part of its figure.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/extended.h"

namespace {

constexpr int kOperands = 1024;  // a power of two: the index wraps with a mask

// Operands in [1, 2) times 2^-4..2^4, of either sign (but for the square
// roots, whose operands are positive). So that a chain stays near 1 (far from
// the x87's slow denormals and from overflow): for the multiplications each
// is followed by (nearly) its reciprocal; for the divisions, x <- operand / x,
// by itself.
enum class Pairs { None, Reciprocal, Repeated };
struct Operands {
  std::vector<Extended> value;
  explicit Operands(Pairs pairs, bool signs = true) {
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> fraction(1.0, 2.0);
    std::uniform_int_distribution<int> scale(-4, 4);
    std::bernoulli_distribution negative(signs ? 0.5 : 0.0);
    for (int i = 0; i < kOperands; ++i) {
      double d = fraction(random) * (1 << 4) / (1 << (4 - scale(random))) * (negative(random) ? -1 : 1);
      if (pairs == Pairs::Reciprocal && i % 2 == 1) d = 1.0 / D(value[i - 1]) * (1.0 + 0x1p-20);
      if (pairs == Pairs::Repeated && i % 2 == 1) d = D(value[i - 1]);
      value.push_back(Extended{d});
    }
  }
};
const Operands kMixed(Pairs::None);
const Operands kReciprocals(Pairs::Reciprocal);
const Operands kRepeated(Pairs::Repeated);
const Operands kPositive(Pairs::None, false);

template <typename Step>
void Run(benchmark::State& state, Step step) {
  for (auto _ : state) step();
  state.SetItemsProcessed(state.iterations() * 64);
}

// 64 dependent operations per iteration.
template <typename Op>
void Chain(benchmark::State& state, const Operands& operands, Op op) {
  Extended x{1.5};
  unsigned i = 0;
  Run(state, [&] {
    Extended y = x;  // in registers through the chain, as the step's values are
    for (int k = 0; k < 64; ++k) y = op(y, operands.value[i++ & (kOperands - 1)]);
    benchmark::DoNotOptimize(y);
    x = y;
  });
}

// 64 operations per iteration, none waiting on another.
template <typename Op>
void Independent(benchmark::State& state, const Operands& operands, Op op) {
  std::vector<Extended> out(64, Extended{0.0});
  unsigned i = 0;
  Run(state, [&] {
    for (int k = 0; k < 64; ++k, ++i)
      out[k] = op(operands.value[i & (kOperands - 1)], operands.value[(i + 7) & (kOperands - 1)]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
}

// Each compiled into the loop that runs it, as the step's operations are
// (a call and a trip through memory would be most of an addition's cost).
const auto kAdd = [](Extended a, Extended b) __attribute__((always_inline)) { return a + b; };
const auto kMul = [](Extended a, Extended b) __attribute__((always_inline)) { return a * b; };
// The chain is x <- operand / x, near 1.
const auto kDiv = [](Extended a, Extended b) __attribute__((always_inline)) { return b / a; };
// The chain's x stays near the fixed point of x <- sqrt(x + operand).
const auto kSqrtChain = [](Extended a, Extended b) __attribute__((always_inline)) { return Sqrt(a + b); };
const auto kSqrt = [](Extended a, Extended) __attribute__((always_inline)) { return Sqrt(a); };
// The chain's own glue for sqrt: the addition alone, to subtract.
const auto kSqrtGlue = kAdd;

}  // namespace

BENCHMARK_CAPTURE(Chain, add, kMixed, kAdd);
BENCHMARK_CAPTURE(Chain, mul, kReciprocals, kMul);
BENCHMARK_CAPTURE(Chain, div, kRepeated, kDiv);
BENCHMARK_CAPTURE(Chain, sqrt_with_add, kPositive, kSqrtChain);
BENCHMARK_CAPTURE(Chain, sqrt_glue_add, kPositive, kSqrtGlue);
BENCHMARK_CAPTURE(Independent, add, kMixed, kAdd);
BENCHMARK_CAPTURE(Independent, mul, kMixed, kMul);
BENCHMARK_CAPTURE(Independent, div, kMixed, kDiv);
BENCHMARK_CAPTURE(Independent, sqrt, kPositive, kSqrt);

BENCHMARK_MAIN();
