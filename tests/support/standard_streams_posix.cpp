// Test support, POSIX: dup2 and a pipe.
#include <unistd.h>

#include "tests/support/standard_streams.h"

void StandardOutputToStandardError() { dup2(STDERR_FILENO, STDOUT_FILENO); }

bool KeyWaitingOnStandardInput(char key) {
  int keys[2];
  return pipe(keys) == 0 && write(keys[1], &key, 1) == 1 && dup2(keys[0], STDIN_FILENO) == STDIN_FILENO;
}
