// The console library on the Windows console, driven through the console's
// own input queue (WriteConsoleInput): what counts as a key, that the key is
// left unread, the input mode while the console is taken and after, and
// Delay's lower bound. Each case runs in a child process with a console of
// its own (under Wine a new console needs an X display: the test script
// gives the Windows tests one).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "crt/crt.h"
#include "runtime/runtime.h"
#include "tests/support/std_regex.h"

namespace {

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }

// A console of this process's own as its standard input.
bool OwnConsole() {
  FreeConsole();
  // Wine starts a console host for it, which a loaded machine may keep
  // from answering in time: a few tries, a bounded while apart.
  bool allocated = false;
  for (int attempt = 0; attempt < 20 && !(allocated = AllocConsole()); ++attempt) Sleep(250);
  if (!allocated) return false;
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  return in != INVALID_HANDLE_VALUE && SetStdHandle(STD_INPUT_HANDLE, in);
}

INPUT_RECORD Key(WORD virtualKey, bool down, wchar_t c = 0) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  r.Event.KeyEvent.uChar.UnicodeChar = c;
  return r;
}

INPUT_RECORD Focus() {
  INPUT_RECORD r{};
  r.EventType = FOCUS_EVENT;
  r.Event.FocusEvent.bSetFocus = TRUE;
  return r;
}

bool Put(std::initializer_list<INPUT_RECORD> events) {
  DWORD written = 0;
  return WriteConsoleInputW(Input(), events.begin(), static_cast<DWORD>(events.size()), &written) &&
         written == events.size();
}

DWORD Pending() {
  DWORD n = 0;
  GetNumberOfConsoleInputEvents(Input(), &n);
  return n;
}

// Ends the child with 0 when `ok`, else with the line number of the check.
#define CHECK_OR_EXIT(ok) \
  if (!(ok)) std::_Exit(__LINE__)

TEST(Win32Console, ModifiersAloneReleasesAndOtherEventsAreNoKey) {
  EXPECT_EXIT(
      {
        CHECK_OR_EXIT(OwnConsole());
        CrtStart();
        for (WORD modifier : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL, VK_LSHIFT, VK_RMENU})
          CHECK_OR_EXIT(Put({Key(modifier, true), Key(modifier, false)}));
        CHECK_OR_EXIT(Put({Key('Q', false, L'q'), Focus()}));
        CHECK_OR_EXIT(!KeyPressed());
        CHECK_OR_EXIT(Pending() == 0);  // what is no key does not pile up
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// With processed input off, Ctrl+C reaches the queue as a key like any other.
TEST(Win32Console, CtrlCIsAKey) {
  EXPECT_EXIT(
      {
        CHECK_OR_EXIT(OwnConsole());
        CrtStart();
        INPUT_RECORD control = Key(VK_CONTROL, true);
        control.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        INPUT_RECORD c = Key('C', true, 0x03);
        c.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        CHECK_OR_EXIT(Put({control, c}));
        CHECK_OR_EXIT(KeyPressed());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Win32Console, WithoutAConsoleHandleItSaysSoAndEnds) {
  EXPECT_EXIT(
      {
        SetStdHandle(STD_INPUT_HANDLE, nullptr);
        CrtStart();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), MatchesStdRegex("^No way to get the console handle\n$"));
}

TEST(Win32Console, AKeyPressIsSeenAndLeftUnread) {
  EXPECT_EXIT(
      {
        CHECK_OR_EXIT(OwnConsole());
        CrtStart();
        CHECK_OR_EXIT(Put({Key(VK_SHIFT, true), Key('A', true, L'A'), Key('A', false, L'A')}));
        CHECK_OR_EXIT(KeyPressed());
        CHECK_OR_EXIT(KeyPressed());  // still there
        INPUT_RECORD first;
        DWORD n = 0;
        CHECK_OR_EXIT(PeekConsoleInputW(Input(), &first, 1, &n) && n == 1);
        CHECK_OR_EXIT(first.EventType == KEY_EVENT && first.Event.KeyEvent.wVirtualKeyCode == 'A');
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Win32Console, TakenWithoutLineEchoProcessedOrMouseInputAndGivenBack) {
  EXPECT_EXIT(
      {
        CHECK_OR_EXIT(OwnConsole());
        DWORD before = 0;
        DWORD taken = 0;
        DWORD after = 0;
        CHECK_OR_EXIT(GetConsoleMode(Input(), &before));
        CrtStart();
        CHECK_OR_EXIT(GetConsoleMode(Input(), &taken));
        constexpr DWORD kOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT;
        CHECK_OR_EXIT((taken & kOff) == 0);
        CHECK_OR_EXIT(Put({Key('K', true, L'k')}));
        runtime::RunExitHooks();
        CHECK_OR_EXIT(GetConsoleMode(Input(), &after) && after == before);
        CHECK_OR_EXIT(Pending() == 0);  // the key that ended it does not reach the shell
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Win32Console, DelaySleepsAtLeastWhatIsAsked) {
  for (std::uint16_t ms : {1, 2, 5, 16}) {
    const auto start = std::chrono::steady_clock::now();
    Delay(ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
  }
}

}  // namespace
