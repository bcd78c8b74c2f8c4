// Test support where the program's own system calls cannot be caught (an
// emulator runs it, or a processor this file has no registers for).
#include "tests/support/syscall_stop.h"

bool CanStopAtCalls() { return false; }
void BeginTraced() {}
bool SignalJustBeforeAWrite(pid_t, int, int) { return false; }
