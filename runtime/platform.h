// What the portable runtime (runtime/runtime.cpp) asks of the platform files:
// the operating system's part (runtime/runtime_posix.cpp or runtime_win32.cpp),
// and, for the POSIX signal handler, the processor's (runtime/frame_*.cpp) and
// the arithmetic backend's (arith/*/fp_fault_posix.cpp). The Windows part asks
// its processor's file (runtime/frame_win32.h) for the x87 state and the
// callers: Windows runs the x87 backend only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime.h"

namespace runtime::platform {

// main()'s frame, where the report's list of callers ends; 0 when unknown.
extern std::uintptr_t entryFrame;
// The program thread's stack, [stackLow, stackHigh), as the system's Start()
// finds it; both 0 until then.
extern std::uintptr_t stackLow;
extern std::uintptr_t stackHigh;

// The operating system: a buffer written through write(2), or through `put`
// where given (a call with write(2)'s contract: the bytes taken, or -1 and
// errno), resuming after interrupted and partial writes, each write's bytes
// added to `sent`. 0 once it is all written, else the errno of the write that
// failed: EAGAIN when fd takes nothing just now (a write that must not wait).
// POSIX and the web's C library: runtime/write_posix.cpp.
using Put = long (*)(int fd, const char* data, std::size_t size);
int WriteBySystem(int fd, const char* data, std::size_t size, volatile std::size_t& sent, Put put = nullptr);
// How long a way out that a signal or a console event began waits, in all, for
// readers that take nothing (the exit hooks' last lines, the error report):
// past it each write takes what fits at once, and the process ends.
inline constexpr int kWayOutWaitMs = 1000;
// Ends the process at once with `code`, running nothing.
[[noreturn]] void EndProcess(int code);
// True when `frame` lies on the program thread's stack with room for a frame
// record (the saved frame pointer and the return address above it).
inline bool OnStack(std::uintptr_t frame) {
  return frame >= stackLow && frame + 2 * sizeof(std::uintptr_t) <= stackHigh && frame % sizeof(std::uintptr_t) == 0;
}

// The arithmetic backend, on POSIX: whether a SIGFPE that the system raised is
// a fault of the program's arithmetic (the x87's invalid operation, division
// by zero or overflow), and if so its error and the address of the
// instruction that faulted. Any other (an integer division by zero, a fault
// of another unit) is a crash. `info` and `context` are the signal handler's
// siginfo_t and ucontext_t.
struct FpFault {
  RunTimeError error;
  std::uintptr_t address;
};
bool DecodeFpFault(const void* info, const void* context, FpFault& fault);

// The processor, on POSIX: the frame pointer in a signal handler's ucontext_t.
std::uintptr_t FrameOf(const void* context);
// The processor, on POSIX: the code a handler installed with the system call
// itself returns through (SA_RESTORER), or nullptr where the kernel has its own.
const void* SignalReturn();

}  // namespace runtime::platform
