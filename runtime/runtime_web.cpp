// The runtime on the web (Emscripten: a browser page, or node for the tool
// and the tests).
//
// There are no signals and no x87: the software arithmetic finds its own
// faults and calls the error stop, whose report goes to standard output (the
// page's report, or node's). WebAssembly keeps its return addresses outside
// memory, so the report lists the faulting call alone, as an offset in the
// module's code. The normal end and the error stop both leave through the C
// library's exit, which runs the exit hooks and tells the page the status.
//
// Under node the process's descriptors are node's own, reached through its
// fs and tty modules (runtime/node.h): standard output and error are written
// to directly and synchronously (through the C library they would become
// console lines queued in node, which may be lost at exit), and a node
// error's code becomes the C library's errno value through Emscripten's own
// table of them (ERRNO_CODES, which its node file system brings).
#include <emscripten.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "runtime/node.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace {

EM_JS(bool, UnderNode, (), { return typeof ENVIRONMENT_IS_NODE != "undefined" && ENVIRONMENT_IS_NODE; });

// One write where the descriptor stands; a pipe that node has made
// non-blocking and that is full is waited on, a millisecond at a time.
EM_JS(int, WriteToNode, (int fd, const char* data, int size), {
  for (;;) {
    try {
      return require("fs").writeSync(fd, HEAPU8.subarray(data, data + size));
    } catch (e) {
      if (e.code != "EAGAIN") return -(ERRNO_CODES[e.code] || ERRNO_CODES.EIO);
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
    }
  }
});

// The access mode in the system's own account of the descriptor (Linux's
// /proc/self/fdinfo), -1 without one.
EM_JS(int, NodeAccessMode, (int fd), {
  try {
    var flags = new RegExp("^flags:[^0-7]*([0-7]+)$", "m")
                    .exec(require("fs").readFileSync("/proc/self/fdinfo/" + fd, "latin1"));
    return flags ? parseInt(flags[1], 8) & 3 : -1;
  } catch (e) {
    return -1;
  }
});

// True when the descriptor is the null device.
EM_JS(bool, IsNullDevice, (int fd), {
  var fs = require("fs");
  try {
    var st = fs.fstatSync(fd);
    return st.isCharacterDevice() && st.rdev == fs.statSync("/dev/null").rdev;
  } catch (e) {
    return false;
  }
});

EM_JS(bool, NodeIsTerminal, (int fd), { return require("tty").isatty(fd); });

bool closedAtStart[3] = {};

}  // namespace

namespace runtime {

bool node::Present() { return UnderNode(); }

int node::AccessMode(int fd) { return NodeAccessMode(fd); }

int WriteAllCounted(int fd, const char* data, std::size_t size, volatile std::size_t& sent) {
  if (!node::Present()) return platform::WriteBySystem(fd, data, size, sent);
  while (size > 0) {
    const int w = WriteToNode(fd, data, static_cast<int>(size < (1 << 30) ? size : (1 << 30)));
    if (w < 0) return -w;
    if (w == 0) return EIO;
    data += w;
    size -= static_cast<std::size_t>(w);
    sent = sent + static_cast<std::size_t>(w);
  }
  return 0;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  volatile std::size_t sent = 0;
  return WriteAllCounted(fd, data, size, sent);
}

bool ClosedAtStart(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

// A page has no terminal; under node a descriptor is one as the system says.
bool IsTerminal(int fd) { return node::Present() && NodeIsTerminal(fd); }

// Under node the module cannot ask which process group has the terminal,
// nor its width: a line redrawn in place is never drawn (foreground false).
TerminalView ViewTerminal(int fd) {
  TerminalView view;
  view.present = IsTerminal(fd);
  return view;
}

void platform::EndProcess(int code) { emscripten_force_exit(code); }

void Start(const void* entry) {
  platform::entryFrame = reinterpret_cast<std::uintptr_t>(entry);
  // Node opens a standard stream that was closed when it started on the null
  // device, for reading and writing, before the module runs: such a one is
  // taken as closed. (One the caller opened so, as Python's DEVNULL does, is
  // taken as closed too: nothing tells them apart.)
  if (node::Present())
    for (const int fd : {kStandardOutput, kStandardError})
      closedAtStart[fd] = IsNullDevice(fd) && node::AccessMode(fd) == O_RDWR;
  SetProgramFpEnvironment();
}

}  // namespace runtime
