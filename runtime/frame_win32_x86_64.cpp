// The Windows runtime on x86-64: the x87 state from CONTEXT.FltSave, and the
// callers by the unwind tables (this compiler's code for 64-bit Windows keeps
// no frame-pointer chain it could be trusted to follow).
#include "runtime/frame_win32.h"
#include "runtime/platform.h"

namespace runtime::platform {

// The exception is raised at the next x87 instruction; the x87 kept the low
// 32 bits of the one that faulted, and the image lies below 4 GiB, in the
// same 4 GiB as the raising one.
X87Fault X87FaultOf(const EXCEPTION_RECORD& record, const CONTEXT& context) {
  const auto raised = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  const std::uintptr_t kept = context.FltSave.ErrorOffset;
  return {static_cast<unsigned>(context.FltSave.StatusWord & ~context.FltSave.ControlWord),
          kept == 0 ? 0 : (raised & ~std::uintptr_t{0xFFFFFFFF}) | kept};
}

Callers CallersOf(CONTEXT context) {
  Callers callers;
  while (callers.count < Callers::kMax) {
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function != nullptr) {
      void* handlerData = nullptr;
      DWORD64 establisher = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                       nullptr);
    } else if (OnStack(context.Rsp)) {  // a leaf: its return address is on top
      context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
      context.Rsp += 8;
    } else {
      break;
    }
    if (context.Rip == 0 || (entryFrame != 0 && context.Rsp > entryFrame)) break;
    callers.address[callers.count++] = context.Rip;
  }
  return callers;
}

}  // namespace runtime::platform
