// The software backend's part of the runtime: its faults are found by the
// operations themselves (soft::Fault), so the processor's own floating-point
// environment stays the default, and a SIGFPE can only be an integer one.
#include <signal.h>

#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace runtime {

void SetProgramFpEnvironment() {}
void SetDefaultFpEnvironment() {}

namespace platform {

FpFault DecodeFpFault(const void* infoPointer, const void*) {
  const auto* info = static_cast<const siginfo_t*>(infoPointer);
  return {info->si_code == FPE_INTDIV ? RunTimeError::DivisionByZero : RunTimeError::InvalidOperation,
          reinterpret_cast<std::uintptr_t>(info->si_addr)};
}

}  // namespace platform
}  // namespace runtime
