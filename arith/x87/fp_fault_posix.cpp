// The x87 backend on POSIX: a SIGFPE's run-time error and the faulting
// instruction's address, read from the x87 state the signal context saved.
#include <signal.h>
#include <ucontext.h>

#include "runtime/platform.h"

namespace runtime::platform {

FpFault DecodeFpFault(const void* infoPointer, const void* context) {
  const auto* info = static_cast<const siginfo_t*>(infoPointer);
  const auto* uc = static_cast<const ucontext_t*>(context);
  FpFault fault{RunTimeError::InvalidOperation, reinterpret_cast<std::uintptr_t>(info->si_addr)};
  if (const auto* fp = uc->uc_mcontext.fpregs) {
    // The exceptions pending and not masked; the x87 instruction that faulted.
    fault.error = ErrorOfFlags(fp->swd & ~fp->cwd, RunTimeError::InvalidOperation);
    if (fp->rip != 0) fault.address = fp->rip;
  }
  if (info->si_code == FPE_INTDIV) fault.error = RunTimeError::DivisionByZero;
  return fault;
}

}  // namespace runtime::platform
