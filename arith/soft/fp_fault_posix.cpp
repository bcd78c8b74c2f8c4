// The software backend on POSIX: a SIGFPE can only be an integer division.
#include <signal.h>

#include "runtime/platform.h"

namespace runtime::platform {

FpFault DecodeFpFault(const void* infoPointer, const void*) {
  const auto* info = static_cast<const siginfo_t*>(infoPointer);
  return {info->si_code == FPE_INTDIV ? RunTimeError::DivisionByZero : RunTimeError::InvalidOperation,
          reinterpret_cast<std::uintptr_t>(info->si_addr)};
}

}  // namespace runtime::platform
