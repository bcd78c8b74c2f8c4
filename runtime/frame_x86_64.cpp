// The x86-64 processor's part of the runtime: the frame pointer is rbp; a
// handler installed past the C library returns through rt_sigreturn (15),
// which the kernel wants named as the handler's restorer.
#include <ucontext.h>

#include "runtime/platform.h"

std::uintptr_t runtime::platform::FrameOf(const void* context) {
  return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RBP]);
}

extern "C" void orbits_signal_return();
__asm__(
    ".text\n"
    ".globl orbits_signal_return\n"
    ".type orbits_signal_return, @function\n"
    "orbits_signal_return:\n"
    "  movq $15, %rax\n"
    "  syscall\n");

const void* runtime::platform::SignalReturn() { return reinterpret_cast<const void*>(orbits_signal_return); }
