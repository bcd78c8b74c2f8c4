// The programs' loop with nothing in it but the pause and the key test:
// bench/ratios.sh measures what Delay(ms) alone costs the machine, the floor
// under a running program's CPU share. Arguments: the pause in ms.
#include <cstdlib>

#include "crt/crt.h"
#include "runtime/runtime.h"

int ProgramMain(int argc, char** argv) {
  CrtStart();
  const auto ms = static_cast<std::uint16_t>(argc > 1 ? std::atoi(argv[1]) : 1);
  do Delay(ms);
  while (!KeyPressed());
  return 0;
}
