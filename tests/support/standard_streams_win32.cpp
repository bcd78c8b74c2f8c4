// Test support, Windows: the C runtime's _dup2, and a key in a file.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tests/support/standard_streams.h"

// _dup2 onto 0, 1 or 2 sets the process's standard handle as well.
void StandardOutputToStandardError() { _dup2(2, 1); }

// The key waits in a file, not a pipe: the console library sees a pipe's
// first byte through a thread of its own, whenever that thread has run (Wine
// cannot peek at its pipes), but a file's at once, as a key already pressed.
bool KeyWaitingOnStandardInput(char key) {
  std::FILE* keys = std::tmpfile();
  if (keys == nullptr || std::fputc(key, keys) == EOF || std::fflush(keys) != 0) return false;
  std::rewind(keys);
  return _dup2(_fileno(keys), 0) == 0;
}
