// The software step's own number type (soft::Fast: values unpacked, the
// common case only) beside Extended's figures, on the same operands:
// FastChain/OP and FastIndependent/OP.
#include "arith/soft/fast_extended.h"
#include "bench/operation_chains.h"

namespace {

const bool kRegistered = (chains::Register<soft::Fast>("Fast"), true);

}  // namespace
