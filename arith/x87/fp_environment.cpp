// The x87 backend's part of the runtime: the program's control word and the
// default environment of the library threads.
#include "arith/x87/control_word.h"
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

}  // namespace runtime
