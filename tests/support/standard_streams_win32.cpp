// Test support, Windows: the C runtime's _dup2 and _pipe.
#include <fcntl.h>
#include <io.h>

#include "tests/support/standard_streams.h"

// _dup2 onto 0, 1 or 2 sets the process's standard handle as well.
void StandardOutputToStandardError() { _dup2(2, 1); }

bool KeyWaitingOnStandardInput(char key) {
  int keys[2];
  return _pipe(keys, 64, _O_BINARY) == 0 && _write(keys[1], &key, 1) == 1 && _dup2(keys[0], 0) == 0;
}
