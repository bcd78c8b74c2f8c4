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

void Fault(unsigned flags) {
  if (recording) {
    recorded |= flags;
    return;
  }
  const runtime::RunTimeError error = runtime::ErrorOfFlags(flags, runtime::RunTimeError::Overflow);
  // Reported at the code that made the faulting call; the callers are found
  // from that code's frame, which this function's frame record names.
  const auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const auto frame = *static_cast<const std::uintptr_t*>(__builtin_frame_address(0));
  runtime::ErrorStop(error, address, runtime::CallersFromFrame(frame));
}

}  // namespace soft
