// The runtime's portable part: the exit hooks and the run-time error report.
//
// The error stop may run inside a signal handler (an x87 fault) on the thread
// that faulted: it allocates nothing and takes no lock. It formats its report
// into a fixed buffer, writes it, and ends the process.
#include "runtime/runtime.h"

#include <stdlib.h>

#include <atomic>

#include "runtime/platform.h"

namespace runtime {
namespace {

ExitHook hooks[kMaxExitHooks];
std::atomic<int> hookCount{0};
std::atomic<bool> hooksRun{false};
int reportDescriptor = kStandardOutput;

void RunExitHooksAtExit() { RunExitHooks(); }

// The error stop's report, formatted without allocation.
struct Report {
  char text[4096];
  int length = 0;

  void Append(const char* s) {
    while (*s && length < static_cast<int>(sizeof text)) text[length++] = *s++;
  }
  void AppendDecimal(int v) {
    char digits[12];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10), v /= 10;
    while (v > 0);
    while (n > 0 && length < static_cast<int>(sizeof text)) text[length++] = digits[--n];
  }
  // "0x" and the address as eight upper-case hex digits; an address that
  // needs more gets them all rather than being cut.
  void AppendAddress(std::uintptr_t a) {
    Append("0x");
    int digits = 8;
    while (digits < static_cast<int>(2 * sizeof a) && (a >> (4 * digits)) != 0) ++digits;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
      if (length < static_cast<int>(sizeof text)) text[length++] = "0123456789ABCDEF"[(a >> shift) & 0xF];
  }
};

}  // namespace

std::uintptr_t platform::entryFrame = 0;
std::uintptr_t platform::stackLow = 0;
std::uintptr_t platform::stackHigh = 0;

void AddExitHook(ExitHook hook) {
  // The normal end runs the hooks too, also in a process that never called
  // Start() (a tool or test that only uses a library).
  static const bool atExit = atexit(RunExitHooksAtExit) == 0;
  (void)atExit;
  const int n = hookCount.load();
  if (n >= kMaxExitHooks) {
    static constexpr char kFull[] = "runtime: more exit hooks than the table holds\n";
    WriteAll(kStandardError, kFull, sizeof kFull - 1);
    abort();
  }
  hooks[n] = hook;
  hookCount.store(n + 1);
}

void AddExitHookOnce(ExitHook hook) {
  const int n = hookCount.load();
  for (int i = 0; i < n; ++i)
    if (hooks[i] == hook) return;
  AddExitHook(hook);
}

void RunExitHooks() {
  if (hooksRun.exchange(true)) return;
  const int n = hookCount.load();
  for (int i = 0; i < n; ++i) hooks[i]();
}

Callers CallersFromFrame(std::uintptr_t frame) {
  // Up to and including the return address into main(): its own caller is
  // the C library, not the program.
  Callers callers;
  while (callers.count < Callers::kMax && platform::OnStack(frame)) {
    // A frame record: the saved frame pointer, then the return address.
    const auto* f = reinterpret_cast<const std::uintptr_t*>(frame);  // NOLINT(performance-no-int-to-ptr)
    if (f[1] == 0) break;
    callers.address[callers.count++] = f[1];
    if (f[0] == platform::entryFrame || f[0] <= frame) break;
    frame = f[0];
  }
  return callers;
}

void SetReportDescriptor(int fd) { reportDescriptor = fd; }

[[noreturn]] void ErrorStop(RunTimeError error, std::uintptr_t address, const Callers& callers) {
  RunExitHooks();  // the window is closed before the report is written
  static Report report;
  report.length = 0;
  report.Append("Runtime error ");
  report.AppendDecimal(static_cast<int>(error));
  report.Append(" at ");
  report.AppendAddress(address);
  report.Append("\n  ");
  report.AppendAddress(address);
  report.Append("\n");
  for (int i = 0; i < callers.count; ++i) {
    report.Append("  ");
    report.AppendAddress(callers.address[i]);
    report.Append("\n");
  }
  report.Append("\n");
  WriteAll(reportDescriptor, report.text, static_cast<std::size_t>(report.length));
  platform::EndProcess(static_cast<int>(error));
}

}  // namespace runtime
