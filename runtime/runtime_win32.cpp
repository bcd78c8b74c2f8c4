// The runtime on Windows: the process's start, its exception and console
// control handlers, and the handles it writes to.
//
// An x87 invalid operation, division by zero or overflow reaches a vectored
// exception handler on the thread that faulted: that is the run-time error
// stop. Its report is the Linux build's: the faulting x87 instruction, then
// the return addresses back to main, found as the processor needs
// (runtime/frame_win32_*.cpp). Every other way out runs the exit hooks first:
// a crash, an integer division by zero among them (the unhandled-exception
// filter, which then ends the process with the exception's code), abort, and
// the console's Ctrl+C, Ctrl+Break, close, log-off and shut-down events (which
// then end it with STATUS_CONTROL_C_EXIT).
//
// A console event runs its handler on a thread of its own, and a crash may
// come on any thread, while the program's thread goes on writing. So the
// program's counted writes hold a lock, and a way out on another thread first
// takes it (no write of the program's is then under way, each one counted) and
// suspends the program's thread before it runs the hooks. A write that waits
// on a reader who takes nothing holds the lock beyond kWayOutWaitMs: the hooks
// then write nothing more to it. Whatever the hooks wait on, the process ends
// kWayOutWaitMs after the way out began; a second event ends it at once.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <iterator>

#include "runtime/frame_win32.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace runtime {
namespace {

// The exceptions that are the run-time error stop: the x87's. An integer
// division by zero is a crash, as on POSIX.
constexpr DWORD kArithmeticFaults[] = {EXCEPTION_FLT_INVALID_OPERATION, EXCEPTION_FLT_DIVIDE_BY_ZERO,
                                       EXCEPTION_FLT_OVERFLOW,          EXCEPTION_FLT_STACK_CHECK,
                                       EXCEPTION_FLT_DENORMAL_OPERAND,  EXCEPTION_FLT_UNDERFLOW,
                                       EXCEPTION_FLT_INEXACT_RESULT};

bool IsArithmeticFault(DWORD code) {
  return std::find(std::begin(kArithmeticFaults), std::end(kArithmeticFaults), code) != std::end(kArithmeticFaults);
}

// The error from the x87 state the context saved: the exceptions pending
// and not masked, the same reading as on Linux.
RunTimeError ErrorOf(const EXCEPTION_RECORD& record, const platform::X87Fault& x87) {
  const RunTimeError byCode = record.ExceptionCode == EXCEPTION_FLT_DIVIDE_BY_ZERO ? RunTimeError::DivisionByZero
                              : record.ExceptionCode == EXCEPTION_FLT_OVERFLOW     ? RunTimeError::Overflow
                                                                                   : RunTimeError::InvalidOperation;
  return ErrorOfFlags(x87.pending, byCode);
}

// The faulting instruction: the x87's own where it kept one.
std::uintptr_t AddressOf(const EXCEPTION_RECORD& record, const platform::X87Fault& x87) {
  const auto raised = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
  return x87.instruction == 0 ? raised : x87.instruction;
}

// The program's thread (the one that called Start()), and the lock that its
// counted writes hold: a mutex, which the thread that holds it may take again.
HANDLE programThread = nullptr;
DWORD programThreadId = 0;
HANDLE writeLock = nullptr;

// The way out under way, its end, and the status it ends the process with.
std::atomic<bool> wayOutBegun{false};
std::atomic<ULONGLONG> wayOutEnds{0};
std::atomic<int> wayOutCode{0};

DWORD WINAPI EndWhenTimeIsUp(void*) {
  Sleep(platform::kWayOutWaitMs);
  platform::EndProcess(wayOutCode.load());
}

// Milliseconds left to wait on a write: all the time there is, until a way
// out begins.
DWORD TimeLeftToWrite() {
  if (!wayOutBegun.load()) return INFINITE;
  const ULONGLONG now = GetTickCount64(), ends = wayOutEnds.load();
  return now < ends ? static_cast<DWORD>(ends - now) : 0;
}

// The start of every way out but the normal end: the process will end with
// `code` kWayOutWaitMs from now, whatever the hooks wait on, and the program's
// thread, when it is another, stops between two counted writes. False when a
// way out is under way already: a second Ctrl+C, say, which ends the process
// at once.
bool BeginWayOut(int code) {
  ULONGLONG unset = 0;
  wayOutEnds.compare_exchange_strong(unset, GetTickCount64() + platform::kWayOutWaitMs);
  if (wayOutBegun.exchange(true)) return false;
  wayOutCode.store(code);
  if (const HANDLE timer = CreateThread(nullptr, 0, EndWhenTimeIsUp, nullptr, 0, nullptr)) CloseHandle(timer);
  if (programThread == nullptr || GetCurrentThreadId() == programThreadId) return true;
  // Half the time for the program's write to return; the lock is this
  // thread's from now on, if had. The hooks have the rest.
  WaitForSingleObject(writeLock, platform::kWayOutWaitMs / 2);
  SuspendThread(programThread);
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(programThread, &context);  // returns once the thread is suspended
  return true;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* e) {
  if (!IsArithmeticFault(e->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  const EXCEPTION_RECORD& record = *e->ExceptionRecord;
  const platform::X87Fault x87 = platform::X87FaultOf(record, *e->ContextRecord);
  const RunTimeError error = ErrorOf(record, x87);
  BeginWayOut(static_cast<int>(error));
  ErrorStop(error, AddressOf(record, x87), platform::CallersOf(*e->ContextRecord));
}

// A crash nothing handled: the hooks, then the end Windows would give it,
// without the error-reporting dialog.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
  const int code = static_cast<int>(e->ExceptionRecord->ExceptionCode);
  if (BeginWayOut(code)) RunExitHooks();
  platform::EndProcess(code);
}

// The C library ends the process with 3 once the handler returns.
void OnAbort(int) {
  if (BeginWayOut(3)) RunExitHooks();
}

// Runs on a thread of its own that the system starts. The hooks run, then
// the process ends as Windows' own handler ends it, with the status that says
// Ctrl+C ended it (Wine's own handler would end it with 0, as if it had
// finished its work).
BOOL WINAPI OnConsoleControl(DWORD) {
  const int code = static_cast<int>(STATUS_CONTROL_C_EXIT);
  if (BeginWayOut(code)) RunExitHooks();
  platform::EndProcess(code);
}

// A standard output or error with no handle is opened on NUL, so that no
// later file takes its number (ClosedAtStart then says so). Both are binary:
// a trace or a picture has the same bytes as on every other system.
bool closedAtStart[3] = {};
void PrepareStandardStreams() {
  for (int fd : {kStandardOutput, kStandardError}) {
    if (_get_osfhandle(fd) < 0) {
      closedAtStart[fd] = true;
      const int null = _open("NUL", _O_WRONLY | _O_BINARY);
      if (null >= 0 && null != fd) _dup2(null, fd), _close(null);
    }
    _setmode(fd, _O_BINARY);
  }
}

}  // namespace

bool ClosedAtStart(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

int WriteAll(int fd, const char* data, std::size_t size) {
  volatile std::size_t sent = 0;
  return WriteAllCounted(fd, data, size, sent);
}

namespace {

// The errno of a failed WriteFile.
int WriteError(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

int WriteHandle(HANDLE handle, const char* data, std::size_t size, volatile std::size_t& sent) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(handle, data, chunk, &written, nullptr)) return WriteError(GetLastError());
    if (written == 0) return EIO;
    data += written;
    size -= written;
    sent = sent + written;
  }
  return 0;
}

}  // namespace

// Under the write lock, so that a way out on another thread finds no write
// under way; on the way out, one whose lock the program's thread still holds
// (its write waits on the reader) writes nothing: ETIMEDOUT.
int WriteAllCounted(int fd, const char* data, std::size_t size, volatile std::size_t& sent) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  if (writeLock == nullptr) return WriteHandle(handle, data, size, sent);  // no Start(): one thread
  const DWORD taken = WaitForSingleObject(writeLock, TimeLeftToWrite());
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return ETIMEDOUT;
  const int error = WriteHandle(handle, data, size, sent);
  ReleaseMutex(writeLock);
  return error;
}

bool IsTerminal(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

TerminalView ViewTerminal(int fd) {
  TerminalView view;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  view.present = GetConsoleMode(handle, &mode) != 0;
  if (!view.present) return view;
  view.foreground = true;  // a console has no background jobs
  view.controls = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(handle, &info)) view.columns = info.srWindow.Right - info.srWindow.Left + 1;
  return view;
}

void platform::EndProcess(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  for (;;) Sleep(INFINITE);
}

void Start(const void* entry) {
  platform::entryFrame = reinterpret_cast<std::uintptr_t>(entry);
  PrepareStandardStreams();
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  platform::stackLow = low;
  platform::stackHigh = high;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &programThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  programThreadId = GetCurrentThreadId();
  writeLock = CreateMutexW(nullptr, FALSE, nullptr);
  AddVectoredExceptionHandler(1, OnException);
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  SetProgramFpEnvironment();
}

}  // namespace runtime
