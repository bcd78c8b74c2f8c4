// Crt on the Windows console.
//
// CrtStart switches the console's input to single key events: no line
// editing, no echo, no processed input (Ctrl+C is a key, not the end of the
// program) and no mouse events. A console that still reports Ctrl+C as a
// control event (Wine's, on a terminal, whatever the input mode) has it
// counted as a key too; Ctrl+Break still ends the program. Its mode comes back on every way out
// (runtime exit hooks, the console being closed included), with any unread
// events discarded so the key that ended a program never reaches the shell.
//
// KeyPressed never takes the key it finds: it looks at the pending events and
// drops only those ahead of it that are no key press (key releases, mouse,
// focus and size events, and Shift, Ctrl, Alt, Caps Lock, Num Lock or Scroll
// Lock pressed alone).
//
// Standard input that is no console counts any byte as a key: a file's
// unread bytes are seen from its position; a pipe's first byte is read by a
// thread of its own (not every pipe can be peeked at: Wine's Unix pipes
// cannot). A device such as NUL never gives a key.
#include "crt/crt.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

#include "runtime/runtime.h"

namespace {

enum class Input { Console, Pipe, File, Device };

HANDLE input = INVALID_HANDLE_VALUE;
Input kind = Input::Console;
DWORD savedMode = 0;
bool consoleTaken = false;
std::atomic<bool> pipeByteArrived{false};
std::atomic<bool> controlCPressed{false};

void RestoreConsole() {
  if (!consoleTaken) return;
  FlushConsoleInputBuffer(input);
  SetConsoleMode(input, savedMode);
}

[[noreturn]] void ConsoleFailure(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::exit(runtime::kExitFailure);
}

// Keys that never count on their own.
constexpr WORD kModifierKeys[] = {VK_SHIFT,    VK_CONTROL, VK_MENU,  VK_LSHIFT,  VK_RSHIFT,  VK_LCONTROL,
                                  VK_RCONTROL, VK_LMENU,   VK_RMENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};

bool IsModifierAlone(WORD key) {
  return std::find(std::begin(kModifierKeys), std::end(kModifierKeys), key) != std::end(kModifierKeys);
}

bool CountsAsKey(const INPUT_RECORD& event) {
  return event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
         !IsModifierAlone(event.Event.KeyEvent.wVirtualKeyCode);
}

// Runs on a thread the system starts, before the runtime's own handler.
BOOL WINAPI OnControlC(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  controlCPressed.store(true);
  return TRUE;
}

bool ConsoleKeyWaiting() {
  if (controlCPressed.load()) return true;
  for (;;) {
    INPUT_RECORD event;
    DWORD count = 0;
    if (!PeekConsoleInputW(input, &event, 1, &count) || count == 0) return false;
    if (CountsAsKey(event)) return true;
    ReadConsoleInputW(input, &event, 1, &count);  // not a key: out of the way
  }
}

// Waits for the pipe's first byte for as long as the process runs; an end
// of the pipe before any byte means no key can come.
std::atomic<bool> pipeEnded{false};
void WatchPipe() {
  char byte;
  DWORD got = 0;
  if (ReadFile(input, &byte, 1, &got, nullptr) && got == 1)
    pipeByteArrived.store(true);
  else
    pipeEnded.store(true);
}

bool FileByteWaiting() {
  LARGE_INTEGER position{}, size{};
  return SetFilePointerEx(input, LARGE_INTEGER{}, &position, FILE_CURRENT) && GetFileSizeEx(input, &size) &&
         position.QuadPart < size.QuadPart;
}

}  // namespace

void CrtStart() {
  input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) ConsoleFailure("No way to get the console handle");
  if (!GetConsoleMode(input, &savedMode)) {
    // Not a console: a pipe or a file, whose bytes are keys as they stand.
    switch (GetFileType(input)) {
      case FILE_TYPE_PIPE:
        kind = Input::Pipe;
        std::thread(WatchPipe).detach();
        return;
      case FILE_TYPE_DISK:
        kind = Input::File;
        return;
      case FILE_TYPE_CHAR:
        kind = Input::Device;
        return;
      default:
        ConsoleFailure("No way to get the console handle");
    }
  }
  // The console's screen buffer must be there too.
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  const bool screenReadable = screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info);
  if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  if (!screenReadable) ConsoleFailure("No way to get console screen buffer info");
  kind = Input::Console;
  consoleTaken = true;
  runtime::AddExitHook(RestoreConsole);
  SetConsoleCtrlHandler(OnControlC, TRUE);
  SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                        ENABLE_MOUSE_INPUT));
}

bool KeyPressed() {
  switch (kind) {
    case Input::Console:
      return ConsoleKeyWaiting();
    case Input::Pipe:
      return pipeByteArrived.load();
    case Input::File:
      return FileByteWaiting();
    case Input::Device:
      return false;
  }
  return false;
}

bool KeysCanCome() {
  switch (kind) {
    case Input::Console:
      return true;
    case Input::Pipe:
      return !pipeEnded.load();
    case Input::File:
      return FileByteWaiting();
    case Input::Device:
      return false;  // NUL: never a key
  }
  return true;
}

// Sleeps, then sleeps again for what is left: Sleep may wake up to a tick
// early. The finest timer resolution is asked for once.
void Delay(std::uint16_t ms) {
  static const LONGLONG ticksPerSecond = [] {
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR) timeBeginPeriod(caps.wPeriodMin);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const LONGLONG until = now.QuadPart + ticksPerSecond * ms / 1000;
  for (;;) {
    QueryPerformanceCounter(&now);
    if (now.QuadPart >= until) return;
    const LONGLONG left = (until - now.QuadPart) * 1000 / ticksPerSecond;
    Sleep(static_cast<DWORD>(left > 0 ? left : 1));
  }
}
