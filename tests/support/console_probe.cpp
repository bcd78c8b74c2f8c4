// A small program on the runtime and console layers, for the terminal tests:
// waits for a key like the programs do. "fault" ends it with a run-time
// error, "crash" with a segmentation fault, once the console is taken;
// "open" exits at once with the descriptor that opening a file gets;
// "announce" writes "taken" once the console is taken.
#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/extended.h"
#include "crt/crt.h"
#include "runtime/runtime.h"

namespace {

// A call of its own, so the report has callers to list.
__attribute__((noinline)) double Quotient(double a, double b) { return D(Extended{a} / Extended{b}); }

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
    if (KeyPressed()) return 0;
  }
}
