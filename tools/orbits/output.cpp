#include "tools/orbits/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

namespace output {
namespace {

// [0, sent) of the buffer has reached standard output, [sent, used) waits.
// Both are read by the exit hook, which may run at any moment (a signal):
// they change only in an order that leaves it a true picture.
char buffer[1 << 16];
volatile std::size_t used = 0;
volatile std::size_t sent = 0;
int error = 0;  // the first write error, if any; nothing is written after it

// Sends the buffer up to `end`, counting each byte as it goes out: a signal
// that cuts the write short leaves `sent` exact for the hook.
void SendTo(std::size_t end) {
  if (error == 0 && sent < end && runtime::ClosedAtStart(runtime::kStandardOutput)) error = EBADF;
  if (error == 0 && sent < end)
    error = runtime::WriteAllCounted(runtime::kStandardOutput, buffer + sent, end - sent, sent);
}

// Sends what waits up to and including its last newline: a line is written
// whole or not at all, so output cut short by a signal ends with a whole
// line, each byte sent once.
void SendWholeLines() {
  std::size_t whole = used;
  while (whole > sent && buffer[whole - 1] != '\n') --whole;
  SendTo(whole);
}

// Moves what has not been sent (less than a line) to the front.
void Compact() {
  const std::size_t done = sent;
  if (done == 0) return;
  std::memmove(buffer, buffer + done, used - done);
  used = used - done;  // now sent >= used: the hook finds nothing to send
  sent = 0;
}

}  // namespace

void Start() { runtime::AddExitHook(SendWholeLines); }

void Flush() {
  SendTo(used);
  Compact();
}

void Write(const char* text, std::size_t length) {
  if (error != 0) return;  // nothing more reaches standard output
  if (used + length > sizeof buffer) {
    SendWholeLines();
    Compact();
  }
  if (used + length > sizeof buffer) Flush();  // a line longer than the buffer
  if (error != 0) return;
  if (length > sizeof buffer) {
    if (error == 0) error = runtime::WriteAll(runtime::kStandardOutput, text, length);
    return;
  }
  std::memcpy(buffer + used, text, length);
  used = used + length;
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
