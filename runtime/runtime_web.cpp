// The runtime on the web (Emscripten: a browser page, or node for the tool
// and the tests).
//
// There are no signals and no x87: the software arithmetic finds its own
// faults and calls the error stop, whose report goes to standard output (the
// page's report, or node's). WebAssembly keeps its return addresses outside
// memory, so the report lists the faulting call alone, as an offset in the
// module's code. The normal end and the error stop both leave through the C
// library's exit, which runs the exit hooks and tells the page the status.
#include <emscripten.h>
#include <cerrno>
#include <cstdlib>

#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace {

// Under node, standard output and error are node's own descriptors, written
// to directly and synchronously: through the C library they would become
// console lines queued in node, which may be lost at exit. A pipe that node
// has made non-blocking is waited on while full. Returns the bytes written,
// or a negative code: kNotUnderNode, or the write's error as its index + 1 in
// kNodeErrors, negated (-1 - kNodeErrors.size() for any other).
constexpr int kNotUnderNode = -1000;
EM_JS(int, WriteUnderNode, (int fd, const char* data, int size), {
  if (typeof ENVIRONMENT_IS_NODE == 'undefined' || !ENVIRONMENT_IS_NODE) return -1000;
  var fs = require('fs');
  var known = [ 'EPIPE', 'ENOSPC', 'EBADF', 'EFBIG', 'EDQUOT', 'EACCES', 'EPERM', 'EROFS', 'EINVAL' ];
  for (;;) {
    try {
      return fs.writeSync(fd, HEAPU8.subarray(data, data + size));
    } catch (e) {
      if (e.code == 'EAGAIN') {
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);  // a millisecond
        continue;
      }
      var i = known.indexOf(e.code);
      return i >= 0 ? -1 - i : -1 - known.length;
    }
  }
});

// The errno values of the names in WriteUnderNode's list, in its order.
constexpr int kNodeErrors[] = {EPIPE, ENOSPC, EBADF, EFBIG, EDQUOT, EACCES, EPERM, EROFS, EINVAL};
int NodeError(int code) {
  const int i = -code - 1;
  return i >= 0 && i < static_cast<int>(sizeof kNodeErrors / sizeof kNodeErrors[0]) ? kNodeErrors[i] : EIO;
}

}  // namespace

namespace runtime {

int WriteAllCounted(int fd, const char* data, std::size_t size, volatile std::size_t& sent) {
  while (size > 0 && (fd == kStandardOutput || fd == kStandardError)) {
    const int w = WriteUnderNode(fd, data, static_cast<int>(size < (1 << 30) ? size : (1 << 30)));
    if (w == kNotUnderNode) break;
    if (w < 0) return NodeError(w);
    data += w;
    size -= static_cast<std::size_t>(w);
    sent = sent + static_cast<std::size_t>(w);
  }
  return platform::WriteBySystem(fd, data, size, sent);
}

int WriteAll(int fd, const char* data, std::size_t size) {
  volatile std::size_t sent = 0;
  return WriteAllCounted(fd, data, size, sent);
}

// Node opens a closed standard stream on the null device itself, before the
// module runs: nothing here can tell.
bool ClosedAtStart(int) { return false; }

// A page has no terminal; node's standard streams are seen as files.
bool IsTerminal(int) { return false; }
TerminalView ViewTerminal(int) { return {}; }

void platform::EndProcess(int code) { emscripten_force_exit(code); }

void Start(const void* entry) {
  platform::entryFrame = reinterpret_cast<std::uintptr_t>(entry);
  SetProgramFpEnvironment();
}

}  // namespace runtime
