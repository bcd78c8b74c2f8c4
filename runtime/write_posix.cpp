// Writing a whole buffer through write(2), on the systems whose C library has
// it: POSIX, and the web's (Emscripten's).
#include <unistd.h>

#include <cerrno>

#include "runtime/platform.h"

namespace runtime {

int platform::WriteBySystem(int fd, const char* data, std::size_t size, volatile std::size_t& sent, Put put) {
  while (size > 0) {
    const long w = put != nullptr ? put(fd, data, size) : write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    sent = sent + static_cast<std::size_t>(w);
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace runtime
