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
  unsigned pending = 0;
#if defined(__x86_64__)
  if (const auto* fp = uc->uc_mcontext.fpregs) {
    pending = fp->swd & ~fp->cwd & 0x3F;
    if (fp->rip != 0) fault.address = fp->rip;  // the x87 instruction that faulted
  }
#else
  if (const auto* fp = uc->uc_mcontext.fpregs) {
    pending = fp->sw & ~fp->cw & 0x3F;
    if (fp->ipoff != 0) fault.address = fp->ipoff;
  }
#endif
  if (pending & 0x01) fault.error = RunTimeError::InvalidOperation;
  else if (pending & 0x04) fault.error = RunTimeError::DivisionByZero;
  else if (pending & 0x08) fault.error = RunTimeError::Overflow;
  if (info->si_code == FPE_INTDIV) fault.error = RunTimeError::DivisionByZero;
  return fault;
}

}  // namespace runtime::platform
