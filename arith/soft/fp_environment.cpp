// The software backend's part of the runtime: its faults are found by the
// operations themselves (soft::Fault), so the processor's own floating-point
// environment stays the default.
#include "runtime/runtime.h"

namespace runtime {

void SetProgramFpEnvironment() {}
void SetDefaultFpEnvironment() {}

}  // namespace runtime
