// A small program on the runtime and console layers, for the terminal tests:
// waits for a key like the programs do. Once the console is taken, "fault"
// ends it with a run-time error, "crash" with a segmentation fault, "divide"
// with an integer division by zero, "divide-on-library-thread" with the same
// on a thread started as a library starts one (where the processor does not
// fault on it, the probe says "no fault" and ends with kNoFault); "open"
// exits at once with the descriptor that opening a file gets; "announce"
// writes "taken" once the console is taken.
#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/extended.h"
#include "crt/crt.h"
#include "runtime/runtime.h"
#include "tests/support/library_thread.h"

namespace {

constexpr int kNoFault = 3;

// A call of its own, so the report has callers to list.
__attribute__((noinline)) double Quotient(double a, double b) { return D(Extended{a} / Extended{b}); }

// The processor's integer division of operands the compiler cannot see
// (noipa), unchecked by the sanitizer (which would stop the probe first).
__attribute__((noipa, no_sanitize_undefined)) int IntegerQuotient(int a, int b) { return a / b; }

void DivideByZero() {
  volatile int one = 1, zero = 0;
  volatile int q = IntegerQuotient(one, zero);
  (void)q;
  runtime::WriteAll(runtime::kStandardOutput, "no fault\n", 9);
  std::_Exit(kNoFault);
}

}  // namespace

int ProgramMain(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "open") == 0) std::_Exit(open("/dev/null", O_RDONLY));
  CrtStart();
  if (std::strcmp(mode, "announce") == 0) runtime::WriteAll(runtime::kStandardOutput, "taken\n", 6);
  for (;;) {
    Delay(1);
    if (std::strcmp(mode, "fault") == 0) {
      volatile double zero = 0;
      volatile double r = Quotient(zero, zero);
      (void)r;
    }
    if (std::strcmp(mode, "crash") == 0) std::raise(SIGSEGV);
    if (std::strcmp(mode, "divide") == 0) DivideByZero();
    if (std::strcmp(mode, "divide-on-library-thread") == 0) RunOnLibraryThread(DivideByZero);
    if (KeyPressed()) return 0;
  }
}
