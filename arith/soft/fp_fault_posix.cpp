// The software backend on POSIX: its faults stop the program by a call
// (ErrorStop), never by a signal, so a SIGFPE is never the program's
// arithmetic: an integer division by zero, say, which is a crash.
#include "runtime/platform.h"

namespace runtime::platform {

bool DecodeFpFault(const void*, const void*, FpFault&) { return false; }

}  // namespace runtime::platform
