// The Windows runtime on 32-bit x86: the x87 state from CONTEXT.FloatSave
// (whose ErrorOffset is the faulting instruction's whole address), and the
// callers along the frame-pointer chain, which the build keeps.
#include "runtime/frame_win32.h"
#include "runtime/platform.h"

namespace runtime::platform {

X87Fault X87FaultOf(const EXCEPTION_RECORD&, const CONTEXT& context) {
  return {static_cast<unsigned>(context.FloatSave.StatusWord & ~context.FloatSave.ControlWord),
          static_cast<std::uintptr_t>(context.FloatSave.ErrorOffset)};
}

Callers CallersOf(CONTEXT context) { return CallersFromFrame(context.Ebp); }

}  // namespace runtime::platform
