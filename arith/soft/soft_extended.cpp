// soft::Extended's fault entry: the run-time error stop, or a record of the
// flags for the type's own tests.
#include "arith/soft/soft_extended.h"

#include <cstdint>

#include "runtime/runtime.h"

namespace soft {
namespace {
bool recording = false;
unsigned recorded = 0;
}  // namespace

void RecordFaultsInstead(bool record) { recording = record; }

unsigned TakeRecordedFlags() {
  const unsigned flags = recorded;
  recorded = 0;
  return flags;
}

void FaultAt(unsigned flags, const void* address, const void* frame) {
  if (recording) {
    recorded |= flags;
    return;
  }
  const runtime::RunTimeError error = runtime::ErrorOfFlags(flags, runtime::RunTimeError::Overflow);
  // The frame record holds the frame of the code at `address`, from which its
  // callers follow.
  runtime::ErrorStop(error, reinterpret_cast<std::uintptr_t>(address),
                     runtime::CallersFromFrame(*static_cast<const std::uintptr_t*>(frame)));
}

void Fault(unsigned flags) { FaultAt(flags, __builtin_return_address(0), __builtin_frame_address(0)); }

}  // namespace soft
