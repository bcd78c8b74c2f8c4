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
// -1 for a closed pipe, -2 for another error, -3 when not under node.
EM_JS(int, WriteUnderNode, (int fd, const char* data, int size), {
  if (typeof ENVIRONMENT_IS_NODE == 'undefined' || !ENVIRONMENT_IS_NODE) return -3;
  var fs = require('fs');
  for (;;) {
    try {
      return fs.writeSync(fd, HEAPU8.subarray(data, data + size));
    } catch (e) {
      if (e.code == 'EPIPE') return -1;
      if (e.code != 'EAGAIN') return -2;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);  // a millisecond
    }
  }
});

}  // namespace

namespace runtime {

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0 && (fd == kStandardOutput || fd == kStandardError)) {
    const int w = WriteUnderNode(fd, data, static_cast<int>(size < (1 << 30) ? size : (1 << 30)));
    if (w == -3) break;
    if (w == -1) return EPIPE;
    if (w < 0) return EIO;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return platform::WriteBySystem(fd, data, size);
}

// A page has no terminal; node's standard streams are seen as files.
bool IsTerminal(int) { return false; }
TerminalView ViewTerminal(int) { return {}; }

void platform::EndProcess(int code) { emscripten_force_exit(code); }

void Start(const void* entry) {
  platform::entryFrame = reinterpret_cast<std::uintptr_t>(entry);
  SetProgramFpEnvironment();
}

}  // namespace runtime
