// The AArch64 processor's part of the runtime: the frame pointer is x29; a
// handler installed past the C library needs no restorer of its own (the
// kernel returns through its own trampoline).
#include <ucontext.h>

#include "runtime/platform.h"

std::uintptr_t runtime::platform::FrameOf(const void* context) {
  return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.regs[29]);
}

const void* runtime::platform::SignalReturn() { return nullptr; }
