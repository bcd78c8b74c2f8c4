// The program driver: start, the endless pass-pause-key loop, the end.
//
//   start     take the console, then the shared start (programs/program_pass.h)
//   pass      plot and step
//   pause     Delay(delayMs)
//   key test  KeyPressed: true ends the loop, nothing else does
//   end       back to the runtime, exit code 0
//
// The runtime's start (floating-point environment, ways out) has run before
// ProgramMain. Nothing is allocated in the loop.
#pragma once

#include "crt/crt.h"
#include "programs/program_pass.h"

template <Model M>
int RunProgram(const VariantParameters<M>& p) {
  CrtStart();
  StartProgram(p);
  do {
    RunPass(p);
    Delay(ModelConstants<M>::delayMs);
  } while (!KeyPressed());
  return 0;
}
