// Test support: a signal that a program takes just before it makes a system
// call, the moment a write of its is about to wait. With ptrace: the call is
// caught as it is entered, undone, the signal sent, and the program let go at
// the call's instruction again, so that its handler runs before the call is
// made. Only where this process can trace the program's own calls (x86-64
// without an emulator): tests/support/syscall_stop_{x86_64,none}.cpp.
#pragma once

#include <sys/types.h>

// True where SignalJustBeforeAWrite works.
bool CanStopAtCalls();
// In the child, before it runs the program: to be traced, stopped until the
// tracer is ready.
void BeginTraced();
// Runs the traced pid until it enters a call that writes or waits to write
// (write, writev, sendto, poll, ppoll), then makes it take `sig` just before
// that call, and lets it go. False when it ended first or no such call came
// within timeoutMs.
bool SignalJustBeforeAWrite(pid_t pid, int sig, int timeoutMs);
