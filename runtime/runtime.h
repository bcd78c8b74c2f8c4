// The runtime: program start, the floating-point environment, the ways out.
// The portable part is runtime/runtime.cpp; the operating system's, the
// processor's and the arithmetic backend's parts are in files of their own
// behind runtime/platform.h.
//
// main() (runtime/main.cpp) calls Start() before any of the program's code and
// then ProgramMain(). Start() makes sure standard output and error are open,
// sets the program's x87 environment on this thread and arranges that every
// way out of the process runs the exit hooks (restore the terminal, close the
// window, remove a tool's temporary file, flush its output):
//  - the normal end (exit or return from ProgramMain);
//  - the run-time error stop: an x87 invalid operation, division by zero or
//    overflow ends the program with error 207, 200 or 205 and a report on
//    standard output;
//  - on POSIX, every signal whose default action ends the process
//    (runtime/signals_posix.h says which), a crash on any thread included (an
//    integer division by zero too: only the x87's faults are run-time
//    errors): the hooks run, then the process ends by that same signal. A
//    signal inherited as ignored stays ignored.
//  - on Windows, a crash (an integer division by zero among them), abort, and
//    the console's Ctrl+C, Ctrl+Break and close events: the hooks run, then
//    the process ends with the exception's code or STATUS_CONTROL_C_EXIT.
// Exit hooks run inside signal handlers (on Windows, on the thread that a
// console event starts, the program's thread held meanwhile): they must be
// async-signal-safe, take no lock and allocate nothing. On the ways out but
// the normal end, their writes wait for readers at most about a second in all,
// and a second signal or console event ends the process at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runtime {

enum class RunTimeError : int { DivisionByZero = 200, Overflow = 205, InvalidOperation = 207 };

// The x87 exception flags (status and control word bits) that the program's
// environment makes faults, and the error each one stops the program with.
// When several are raised at once, the first in this table is reported.
struct FaultFlag {
  unsigned bit;
  RunTimeError error;
};
inline constexpr FaultFlag kFaultFlags[] = {
    {0x01, RunTimeError::InvalidOperation}, {0x04, RunTimeError::DivisionByZero}, {0x08, RunTimeError::Overflow}};

// The error of the first fault flag set in `flags`; `otherwise` when none is.
constexpr RunTimeError ErrorOfFlags(unsigned flags, RunTimeError otherwise) {
  for (const FaultFlag& f : kFaultFlags)
    if (flags & f.bit) return f.error;
  return otherwise;
}

// The exit statuses of the programs and the tool besides the run-time
// errors: success, and a failure the program reports in one line.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// The program's floating-point environment: 64-bit significand, round to
// nearest, invalid operation, division by zero and overflow are faults
// (x87 control word 0x1332). The arithmetic backend provides it.
void SetProgramFpEnvironment();
// The default environment, every exception masked: for threads of the
// libraries, which run no code of the program.
void SetDefaultFpEnvironment();

// Prepares the process and installs the handlers of the ways out. main()
// passes its own frame, where the run-time error report's list of callers
// ends; without it the list runs to the end of the stack.
void Start(const void* entryFrame = nullptr);

using ExitHook = void (*)();
inline constexpr int kMaxExitHooks = 8;
// Adds a hook to run on every way out, once, in the order added. More than
// kMaxExitHooks is a programming error: it stops the process at once.
void AddExitHook(ExitHook hook);
// Adds the hook unless it is in the table already: for code that may run
// more than once and needs its hook once.
void AddExitHookOnce(ExitHook hook);

// Runs the exit hooks (once per process; later calls do nothing).
void RunExitHooks();

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of [data, data + size) to fd, resuming after interrupted and
// partial writes. 0 on success, else the errno of the write that failed.
// Async-signal-safe.
int WriteAll(int fd, const char* data, std::size_t size);
// The same, adding the bytes of each write to `sent` as it returns. A signal
// or console event that would end the process takes effect between two
// counted writes, never inside one: the exit hooks then know exactly which
// bytes went out. While such a write waits on its reader (a full pipe, a
// stopped terminal), it takes effect at once on POSIX, where the write waits
// with the ending signals open (runtime/runtime_posix.cpp); on Windows once
// the write returns, or, if it does not within the way out's time, the hooks
// write nothing more (ETIMEDOUT).
int WriteAllCounted(int fd, const char* data, std::size_t size, volatile std::size_t& sent);

// True when standard output or error (fd 1 or 2) was closed when the
// process started. Start() opens it on the null device, so that no later
// file takes its number; data meant for it is then a write error (EBADF),
// as the shell's own tools report it, not silently lost.
bool ClosedAtStart(int fd);

// True when fd is a terminal (a console on Windows).
bool IsTerminal(int fd);

// What the terminal on fd is like, for a line redrawn in place.
struct TerminalView {
  bool present = false;     // fd is a terminal (a console on Windows)
  bool foreground = false;  // this process's group has it: writing to it never stops the process
  bool controls = false;    // it understands control sequences (erase to the end of the line)
  int columns = 0;          // its width in characters; 0 when unknown
};
TerminalView ViewTerminal(int fd);

// The return addresses the run-time error report lists after the faulting
// instruction, innermost first, ending with the one into main().
struct Callers {
  static constexpr int kMax = 64;
  std::uintptr_t address[kMax];
  int count = 0;
};

// The callers found by walking frame records (the saved frame pointer, then
// the return address) from frame pointer `frame`, for code that keeps them.
Callers CallersFromFrame(std::uintptr_t frame);

// Where the run-time error report goes: standard output (the programs'
// rule), or standard error for a tool whose standard output carries its
// data, so that the report never lands inside a trace or a picture.
void SetReportDescriptor(int fd);

// Writes the run-time error report for `error` at `address` with its
// callers, and ends the process with the error's number. The x87's faults
// reach it through the system's fault handler, the software type's by a call.
[[noreturn]] void ErrorStop(RunTimeError error, std::uintptr_t address, const Callers& callers);

}  // namespace runtime

// The program's own entry, called by the runtime's main() after Start().
int ProgramMain(int argc, char** argv);
