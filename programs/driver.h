// The program driver: start, the endless pass-pause-key loop, the end.
//
//   start     take the console, then the shared start (programs/program_pass.h)
//   pass      plot and step
//   pause     Delay(delayMs)
//   key test  KeyPressed: true ends the loop. So does a window that is gone
//             (closed, or its display lost) when no key can ever come
//             (standard input at its end: a desktop launcher, < /dev/null):
//             nothing but a signal could end the program otherwise. Where
//             keys can come, closing the window does not end it.
//   end       back to the runtime, exit code 0
//
// The runtime's start (floating-point environment, ways out) has run before
// ProgramMain. Nothing is allocated in the loop.
#pragma once

#include "crt/crt.h"
#include "graph/graph_hooks.h"
#include "programs/program_pass.h"

template <Model M>
int RunProgram(const VariantParameters<M>& p) {
  CrtStart();
  StartProgram(p);
  do {
    RunPass(p);
    Delay(ModelConstants<M>::delayMs);
  } while (!KeyPressed() && !(WindowGone() && !KeysCanCome()));
  return 0;
}
