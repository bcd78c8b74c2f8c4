#include "tools/orbits/output.h"

#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

namespace output {
namespace {

char buffer[1 << 16];
std::size_t used = 0;
int error = 0;  // the first write error, if any; nothing is written after it

void Send(const char* p, std::size_t n) {
  if (error == 0) error = runtime::WriteAll(runtime::kStandardOutput, p, n);
}

// Sends the buffer up to and including its last newline and keeps the rest:
// a line is written whole or not at all, so output cut short by a signal
// ends with a whole line.
void SendWholeLines() {
  std::size_t whole = used;
  while (whole > 0 && buffer[whole - 1] != '\n') --whole;
  if (whole == 0) return;
  Send(buffer, whole);
  std::memmove(buffer, buffer + whole, used - whole);
  used -= whole;
}

}  // namespace

void Start() { runtime::AddExitHook(SendWholeLines); }

void Flush() {
  Send(buffer, used);
  used = 0;
}

void Write(const char* text, std::size_t length) {
  if (used + length > sizeof buffer) SendWholeLines();
  if (used + length > sizeof buffer) Flush();  // a line longer than the buffer
  if (length > sizeof buffer) return Send(text, length);
  std::memcpy(buffer + used, text, length);
  used += length;
}

void Put(char c) { Write(&c, 1); }

bool Failed() { return error != 0; }

int Finish() {
  Flush();
  if (error == 0) return 0;
  std::fprintf(stderr, "orbits: cannot write standard output: %s\n", std::strerror(error));
  return runtime::kExitFailure;
}

}  // namespace output
