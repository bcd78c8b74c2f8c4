// Process entry: the runtime starts first, then the program.
#include "runtime/runtime.h"

int main(int argc, char** argv) {
  runtime::Start(__builtin_frame_address(0));
  return ProgramMain(argc, argv);
}
