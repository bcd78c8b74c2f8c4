// The x87 backend's part of the runtime: the program's control word, the
// default environment of the library threads, and reading a fault from the
// signal context (the x87 status and the faulting instruction's address).
#include <signal.h>
#include <ucontext.h>

#include "arith/x87/control_word.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace x87 {

std::uint16_t ControlWord() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

}  // namespace x87

namespace runtime {

void SetProgramFpEnvironment() {
  const std::uint16_t cw = x87::kProgramControlWord;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}

void SetDefaultFpEnvironment() {
  const unsigned mxcsr = 0x1F80;
  __asm__ volatile("fninit\n\tldmxcsr %0" : : "m"(mxcsr));
}

namespace platform {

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

}  // namespace platform
}  // namespace runtime
