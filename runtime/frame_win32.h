// What the Windows runtime (runtime/runtime_win32.cpp) asks of the processor
// it runs on: the x87 state a fault's context saved, and the callers from
// that context. One file per processor: frame_win32_x86_64.cpp (unwind
// tables), frame_win32_i686.cpp (frame-pointer chain).
#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/runtime.h"

namespace runtime::platform {

struct X87Fault {
  unsigned pending;            // exception flags raised and not masked
  std::uintptr_t instruction;  // the faulting x87 instruction; 0 when none was kept
};
X87Fault X87FaultOf(const EXCEPTION_RECORD& record, const CONTEXT& context);

// The return addresses from the faulting context, up to and including the
// one into main() (whose frame is entryFrame).
Callers CallersOf(CONTEXT context);

}  // namespace runtime::platform
