// The extended operations one at a time, in a number type T of the build's
// arithmetic (Extended, or the software step's own soft::Fast): ns per
// operation, on random normal operands, in two forms:
//   Chain        each operation waits for the one before (its latency, as
//                the step meets it: the step is mostly such chains)
//   Independent  operations that do not wait on each other (their
//                throughput)
// A chain's own glue (a load, for sqrt an addition) is part of its figure.
// Every T is given the same operands (binary64 values, exact in both).
#pragma once

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/extended.h"

namespace chains {

constexpr int kOperands = 1024;  // a power of two: the index wraps with a mask

// Operands in [1, 2) times 2^-4..2^4, of either sign (but for the square
// roots, whose operands are positive). So that a chain stays near 1 (far from
// the x87's slow denormals and from overflow): for the multiplications and
// the divisions x <- x / operand each is followed by (nearly) its
// reciprocal; for the divisions x <- operand / x, by itself.
enum class Pairs { None, Reciprocal, Repeated };
inline std::vector<double> OperandValues(Pairs pairs, bool signs = true) {
  std::mt19937_64 random(20261212);
  std::uniform_real_distribution<double> fraction(1.0, 2.0);
  std::uniform_int_distribution<int> scale(-4, 4);
  std::bernoulli_distribution negative(signs ? 0.5 : 0.0);
  std::vector<double> value;
  for (int i = 0; i < kOperands; ++i) {
    double d = fraction(random) * (1 << 4) / (1 << (4 - scale(random))) * (negative(random) ? -1 : 1);
    if (pairs == Pairs::Reciprocal && i % 2 == 1) d = 1.0 / D(Extended{value[i - 1]}) * (1.0 + 0x1p-20);
    if (pairs == Pairs::Repeated && i % 2 == 1) d = value[i - 1];
    value.push_back(d);
  }
  return value;
}

template <typename T>
struct Operands {
  std::vector<T> value;
  explicit Operands(Pairs pairs, bool signs = true) {
    for (double d : OperandValues(pairs, signs)) value.push_back(T{d});
  }
};

template <typename Step>
void Run(benchmark::State& state, Step step) {
  for (auto _ : state) step();
  state.SetItemsProcessed(state.iterations() * 64);
}

// 64 dependent operations per iteration.
template <typename T, typename Op>
void Chain(benchmark::State& state, const Operands<T>& operands, Op op) {
  T x{1.5};
  unsigned i = 0;
  Run(state, [&] {
    T y = x;  // in registers through the chain, as the step's values are
    for (int k = 0; k < 64; ++k) y = op(y, operands.value[i++ & (kOperands - 1)]);
    benchmark::DoNotOptimize(y);
    x = y;
  });
}

// 64 operations per iteration, none waiting on another.
template <typename T, typename Op>
void Independent(benchmark::State& state, const Operands<T>& operands, Op op) {
  std::vector<T> out(64, T{0.0});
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
const auto kAdd = [](auto a, auto b) __attribute__((always_inline)) { return a + b; };
const auto kMul = [](auto a, auto b) __attribute__((always_inline)) { return a * b; };
// The chain is x <- operand / x, near 1: a divisor of 64 significant bits.
const auto kDiv = [](auto a, auto b) __attribute__((always_inline)) { return b / a; };
// The chain is x <- x / operand, near 1 (each operand followed by nearly its
// reciprocal): a binary64 divisor, as every divisor of the step is.
const auto kDivByBinary64 = [](auto a, auto b) __attribute__((always_inline)) { return a / b; };
// The chain's x stays near the fixed point of x <- sqrt(x + operand).
const auto kSqrtChain = [](auto a, auto b) __attribute__((always_inline)) { return Sqrt(a + b); };
const auto kSqrt = [](auto a, auto) __attribute__((always_inline)) { return Sqrt(a); };
// The chain's own glue for sqrt: the addition alone, to subtract.
const auto kSqrtGlue = kAdd;

// The benchmarks of one type, named PREFIX "Chain/add" and so on.
template <typename T>
void Register(const char* prefix) {
  static const Operands<T> mixed(Pairs::None), reciprocals(Pairs::Reciprocal), repeated(Pairs::Repeated),
      positive(Pairs::None, false);
  auto add = [prefix](const std::string& name, auto run) {
    benchmark::RegisterBenchmark((std::string(prefix) + name).c_str(), run);
  };
  add("Chain/add", [](benchmark::State& s) { Chain(s, mixed, kAdd); });
  add("Chain/mul", [](benchmark::State& s) { Chain(s, reciprocals, kMul); });
  add("Chain/div", [](benchmark::State& s) { Chain(s, repeated, kDiv); });
  add("Chain/div_by_binary64", [](benchmark::State& s) { Chain(s, reciprocals, kDivByBinary64); });
  add("Chain/sqrt_with_add", [](benchmark::State& s) { Chain(s, positive, kSqrtChain); });
  add("Chain/sqrt_glue_add", [](benchmark::State& s) { Chain(s, positive, kSqrtGlue); });
  add("Independent/add", [](benchmark::State& s) { Independent(s, mixed, kAdd); });
  add("Independent/mul", [](benchmark::State& s) { Independent(s, mixed, kMul); });
  add("Independent/div", [](benchmark::State& s) { Independent(s, mixed, kDiv); });
  add("Independent/sqrt", [](benchmark::State& s) { Independent(s, positive, kSqrt); });
}

}  // namespace chains
