#include "tools/orbits/output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

namespace output {
namespace {

// [0, sent) of the buffer has reached standard output, [sent, used) waits.
// Both are read by the exit hook, which may run at any moment (a signal
// handler on this thread; on Windows another thread, once this one is held
// between two writes): `used` grows only after the bytes it counts are in the
// buffer (a release store, which the hook's acquire load pairs with, so no
// compiler or processor puts the count ahead of its bytes), and `sent` only
// as the runtime counts each write.
char buffer[1 << 16];
std::atomic<std::size_t> used{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free, "the exit hook reads it inside a signal handler");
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
  std::size_t whole = used.load(std::memory_order_acquire);
  while (whole > sent && buffer[whole - 1] != '\n') --whole;
  SendTo(whole);
}

// Moves what has not been sent to the front: less than a line, once every
// whole line has gone (after a failed write nothing is sent again). A hook
// that runs in between finds no newline in [sent, used), whichever of the
// counts it sees: the bytes moved hold none.
void Compact() {
  const std::size_t done = sent;
  if (done == 0) return;
  const std::size_t waiting = used.load(std::memory_order_relaxed) - done;
  std::memmove(buffer, buffer + done, waiting);
  used.store(waiting, std::memory_order_release);
  sent = 0;
}

}  // namespace

void Start() { runtime::AddExitHook(SendWholeLines); }

void Flush() {
  SendTo(used.load(std::memory_order_relaxed));
  Compact();
}

void Write(const char* text, std::size_t length) {
  if (error != 0) return;  // nothing more reaches standard output
  if (used.load(std::memory_order_relaxed) + length > sizeof buffer) {
    SendWholeLines();
    Compact();
  }
  if (used.load(std::memory_order_relaxed) + length > sizeof buffer) Flush();  // a line longer than the buffer
  if (error != 0) return;
  if (length > sizeof buffer) {
    if (error == 0) error = runtime::WriteAll(runtime::kStandardOutput, text, length);
    return;
  }
  const std::size_t at = used.load(std::memory_order_relaxed);
  std::memcpy(buffer + at, text, length);
  used.store(at + length, std::memory_order_release);  // the bytes first, then their count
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
