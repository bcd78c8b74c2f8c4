// The window backend on Windows: the surface shown in a desktop window
// through GDI.
//
// The window thread is this file's own. In order:
//   environment  the default (masked) floating-point environment
//   class        the window class ("Window registration failed" when it
//                cannot be registered)
//   window       "Graph window application", maximised ("Window creation
//                failed" when it cannot be made); the surface is its client
//                area; an 8-bit DIB section with the palette holds what is shown
//   handshake    painted black, then InitGraph may return
//   loop         sleeps until a message comes or a drawing call wakes it, and
//                shows what changed at most once a display frame
//   teardown     everything taken is released on every path
// A failure is shown in a message box; InitGraph returns once the user has
// dismissed it. Keys reaching the window are dropped. Closing the window makes
// every later drawing call a no-op; the program runs on. InitGraph waits a
// bounded time for the thread to answer.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "graph/graph_backend.h"
#include "graph/palette.h"
#include "graph/window_thread.h"

namespace {

constexpr wchar_t kClassName[] = L"OrbitsGraphWindow";
constexpr wchar_t kTitle[] = L"Graph window application";
constexpr auto kFrame = std::chrono::milliseconds(16);

// The backend's own state beside the window thread's (graph/window_thread.h);
// only this file touches it. A drawing call wakes the sleeping thread through
// the event `wake`.
struct WindowBackend {
  HANDLE wake = nullptr;
};
WindowBackend backend;

void Fail(const wchar_t* message) {
  if (!Answer(Opening::Failing)) return;
  MessageBoxW(nullptr, message, kTitle, MB_OK | MB_ICONERROR);
  Answer(Opening::Failed);
}

// --- the window ------------------------------------------------------------------------

// The window and what it shows: a DIB section, selected into a memory DC,
// that holds an 8-bit copy of the surface with the palette.
struct Shown {
  HWND window = nullptr;
  HBITMAP bitmap = nullptr;
  HDC memory = nullptr;
  HGDIOBJ previous = nullptr;
  std::uint8_t* bits = nullptr;
  int stride = 0;  // DIB rows are whole 32-bit words
  int scale = 1;   // each surface pixel is scale x scale on the screen
  std::vector<std::uint8_t> pixels;
  ~Shown() {
    if (window != nullptr) DestroyWindow(window);
    if (memory != nullptr) SelectObject(memory, previous), DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
};
Shown* shownNow = nullptr;  // for the window procedure; the window thread's alone

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      if (shownNow != nullptr && shownNow->memory != nullptr) {
        // The surface's pixels under the area, each drawn k x k.
        const int k = shownNow->scale;
        const RECT& r = paint.rcPaint;
        const int x0 = r.left / k, y0 = r.top / k, x1 = (r.right + k - 1) / k, y1 = (r.bottom + k - 1) / k;
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x0 * k, y0 * k, (x1 - x0) * k, (y1 - y0) * k, shownNow->memory, x0, y0, x1 - x0, y1 - y0,
                   SRCCOPY);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:  // the user closed it: drawing becomes a no-op
      MarkWindowGone();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (shownNow != nullptr) shownNow->window = nullptr;
      PostQuitMessage(0);
      return 0;
    default:  // keys and the rest: the system's default, which draws nothing
      return DefWindowProcW(window, message, w, l);
  }
}

bool RegisterWindowClass() {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = WindowProcedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  c.lpszClassName = kClassName;
  return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The DIB section: 8-bit, top-down, the palette's colours.
bool MakeBitmap(Shown& shown, int width, int height) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[kPaletteSize];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = kPaletteSize;
  ConvertPalette(info.colours, [](Rgb c) { return RGBQUAD{c.b, c.g, c.r, 0}; });
  const HDC screen = GetDC(shown.window);
  void* bits = nullptr;
  shown.bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  shown.memory = CreateCompatibleDC(screen);
  ReleaseDC(shown.window, screen);
  if (shown.bitmap == nullptr || shown.memory == nullptr) return false;
  shown.previous = SelectObject(shown.memory, shown.bitmap);
  shown.bits = static_cast<std::uint8_t*>(bits);
  shown.stride = (width + 3) & ~3;
  return true;
}

// Opens the maximised window and the surface of its client area.
bool OpenWindow(Shown& shown) {
  // Made over the desktop's work area, then maximised: a desktop that
  // maximises nothing (no window manager under Wine) still shows it whole.
  RECT work{0, 0, 800, 600};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  shown.window = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, work.left, work.top,
                                 work.right - work.left, work.bottom - work.top, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (shown.window == nullptr) return false;
  ShowWindow(shown.window, SW_SHOWMAXIMIZED);
  RECT client;
  if (!GetClientRect(shown.window, &client)) return false;
  int width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return false;
  // A desktop scaled by a whole number k (display scaling at 200%: 192
  // pixels to the inch) gets a surface of the logical size, each pixel a
  // k x k block; a fraction is taken down.
  const HDC screen = GetDC(shown.window);
  const long scale = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) / 96 : 1;
  if (screen != nullptr) ReleaseDC(shown.window, screen);
  shown.scale = ScaleToLogical(scale, width, height);
  SizeSurfaces(shown.pixels, width, height);
  return MakeBitmap(shown, width, height);
}

// Shows what changed (everything when `all`). False when the program holds
// the surface just now; nothing is lost, the changes wait.
bool Show(Shown& shown, bool all) {
  DirtyRegion d;
  if (!TakeChangesToShow(shown.pixels, all, d)) return false;
  GdiFlush();  // GDI is done with the bits before they change
  for (int i = 0; i < d.count; ++i) {
    const Rect& r = d.rects[i];
    const int width = r.x1 - r.x0 + 1;
    for (int y = r.y0; y <= r.y1; ++y)
      std::memcpy(shown.bits + static_cast<std::size_t>(y) * shown.stride + r.x0,
                  shown.pixels.data() + static_cast<std::size_t>(y) * windowThread.width + r.x0, width);
    const int k = shown.scale;
    const RECT area{r.x0 * k, r.y0 * k, (r.x1 + 1) * k, (r.y1 + 1) * k};
    InvalidateRect(shown.window, &area, FALSE);
  }
  UpdateWindow(shown.window);
  return true;
}

// Sleeps until a message comes or a drawing call wakes the thread, and shows
// changes at the pace of ShowPacing. Ends when the window is closed or the
// exit hook asks.
void EventLoop(Shown& shown) {
  ShowPacing pacing(kFrame);
  while (!windowThread.closeRequested.load()) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      DispatchMessageW(&message);
    }
    if (shown.window == nullptr) return;
    pacing.ShowIfDue([&](bool all) { return Show(shown, all); });
    const ShowPacing::Sleep sleep = pacing.NextSleep();
    MsgWaitForMultipleObjects(sleep.wakeable ? 1 : 0, &backend.wake, FALSE,
                              sleep.timeoutMs < 0 ? INFINITE : static_cast<DWORD>(sleep.timeoutMs), QS_ALLINPUT);
  }
}

// --- the thread ------------------------------------------------------------------------

void RunWindow() {
  // The window draws its own blocks on a scaled (high-DPI) desktop: the
  // system would otherwise stretch the picture and blur it.
  SetProcessDPIAware();
  if (!RegisterWindowClass()) return Fail(L"Window registration failed");
  Shown shown;
  shownNow = &shown;
  struct Forget {
    ~Forget() { shownNow = nullptr; }
  } forget;
  if (!OpenWindow(shown)) return Fail(L"Window creation failed");
  Show(shown, true);  // painted black before InitGraph returns
  ServeOpenWindow([&] { EventLoop(shown); });
}

void StartThread() { std::thread(RunAsWindowThread, RunWindow).detach(); }

void WakeThread() { SetEvent(backend.wake); }

}  // namespace

extern const bool kBackendHasWindowThread = true;

bool BackendOpen() {
  if (backend.wake == nullptr && (backend.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr)) == nullptr) {
    std::fputs("Window creation failed\n", stderr);
    return false;
  }
  return OpenThroughWindowThread(StartThread);
}

void BackendChanged() { MarkChangedFor(WakeThread); }

void BackendClose() { CloseThroughWindowThread(WakeThread); }
