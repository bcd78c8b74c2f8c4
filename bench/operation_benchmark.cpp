// The extended type's operations one at a time, in the build's arithmetic
// (the x87, or the software type), as bench/operation_chains.h measures
// them: Chain/OP and Independent/OP. The software build adds its step's own
// type beside it (fast_operation_benchmark.cpp: FastChain/OP, ...).
#include "bench/operation_chains.h"

namespace {

const bool kRegistered = (chains::Register<Extended>(""), true);

}  // namespace

BENCHMARK_MAIN();
