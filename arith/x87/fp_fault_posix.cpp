// The x87 backend on POSIX: whether a SIGFPE is the x87's fault, and then its
// run-time error and the faulting instruction's address, read from the x87
// state the signal context saved.
#include <signal.h>
#include <ucontext.h>

#include "runtime/platform.h"

namespace runtime::platform {

namespace {
// The processor's trap of an x87 fault (#MF). An integer division by zero
// (#DE, 0) and an SSE fault (#XM, 19) come as SIGFPE too: those are crashes.
constexpr long long kX87Trap = 16;
}  // namespace

bool DecodeFpFault(const void* infoPointer, const void* context, FpFault& fault) {
  const auto* info = static_cast<const siginfo_t*>(infoPointer);
  const auto* uc = static_cast<const ucontext_t*>(context);
  const auto* fp = uc->uc_mcontext.fpregs;
  if (uc->uc_mcontext.gregs[REG_TRAPNO] != kX87Trap || fp == nullptr) return false;
  // The exceptions pending and not masked; the x87 instruction that faulted.
  fault.error = ErrorOfFlags(fp->swd & ~fp->cwd, RunTimeError::InvalidOperation);
  fault.address = fp->rip != 0 ? fp->rip : reinterpret_cast<std::uintptr_t>(info->si_addr);
  return true;
}

}  // namespace runtime::platform
