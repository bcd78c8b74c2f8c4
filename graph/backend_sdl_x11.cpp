// The window backend: the surface shown in a desktop window through SDL2 on X11.
//
// The window thread is this file's own. In order:
//   environment  the default (masked) floating-point environment, every
//                asynchronous signal blocked (they belong to the program's thread)
//   video        SDL's video on the named display, nothing else
//   window       "Graph window application", maximised; the surface is its
//                client area; an 8-bit copy of the surface with the palette
//   handshake    painted black, then InitGraph may return
//   loop         sleeps until an event comes or a drawing call wakes it, and
//                shows what changed at most once a display frame
//   teardown     everything taken is released on every path
// Keys reaching the window are dropped. Closing the window, or losing the
// display's connection, makes every later drawing call a no-op; the program
// runs on. InitGraph waits a bounded time for the thread to answer.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graph/graph_backend.h"
#include "graph/palette.h"
#include "graph/window_thread.h"
#include "runtime/signals_posix.h"

namespace {

constexpr const char* kTitle = "Graph window application";
constexpr Uint32 kMaximiseWaitMs = 500;  // a window manager's answer

// The backend's own state beside the window thread's (graph/window_thread.h);
// only this file touches it. A drawing call wakes the sleeping thread through
// the pipe `wake`.
struct WindowBackend {
  int wake[2] = {-1, -1};
  XIOErrorHandler previousIOErrorHandler = nullptr;  // Xlib's, for connections not ours
};
WindowBackend backend;

// True on the window thread alone (a property of the thread, not of the state).
thread_local bool onWindowThread = false;

// --- failure ------------------------------------------------------------------------

// An environment variable that is set to something.
bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool DisplayIsSet() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

// SDL shows its X message box from a child process it forks. That child
// must not outlive the program (it would wait for a click, every signal
// blocked, as the window thread has them): it dies with its parent.
void ChildDiesWithItsParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

void Fail(const char* message) {
  if (!Answer(Opening::Failing)) return;
  static std::once_flag forkHook;
  std::call_once(forkHook, [] { pthread_atfork(nullptr, nullptr, ChildDiesWithItsParent); });
  // A message box where one can be shown, standard error where none can.
  if (!DisplayIsSet() || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, message, nullptr) != 0)
    std::fprintf(stderr, "%s\n", message);
  Answer(Opening::Failed);
}

// --- X11 -----------------------------------------------------------------------------

// An X request about a window that is already gone (the user closed it, or
// the process is ending) fails quietly instead of ending the process, which
// is what Xlib's own handler would do.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The connection to the X server is gone (the server ended, or killed this
// client). Xlib would end the process once this handler returns, while the
// program's thread is still drawing; so the window counts as closed, and the
// window thread parks here for good, with every signal blocked.
int OnConnectionLost(Display* display) {
  if (!onWindowThread) return backend.previousIOErrorHandler != nullptr ? backend.previousIOErrorHandler(display) : 0;
  MarkWindowGone();
  windowThread.connectionLost.store(true);
  {
    std::lock_guard<std::mutex> hold(windowThread.openingLock);
    if (windowThread.opening == Opening::Pending) {
      std::fputs("Window creation failed\n", stderr);
      windowThread.opening = Opening::Failed;
      windowThread.openingDone.notify_all();
    }
  }
  for (;;) pause();
}

void OnConnectionExit(Display* display, void*) { OnConnectionLost(display); }

// Makes OnConnectionLost the handler of a lost connection. SDL may set its own
// while it starts, so this runs again once SDL has started, and once more for
// the window's display, whose exit handler would otherwise end the process.
void GuardConnection(Display* display) {
  const XIOErrorHandler previous = XSetIOErrorHandler(OnConnectionLost);
  if (previous != OnConnectionLost) backend.previousIOErrorHandler = previous;
  if (display != nullptr) XSetIOErrorExitHandler(display, OnConnectionExit, nullptr);
}

Display* XDisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// True when a window manager runs on the window's X display (it then
// maximises the window and decides the size of its client area).
bool WindowManagerRuns(SDL_Window* window) {
  Display* d = XDisplayOf(window);
  if (d == nullptr) return false;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long items = 0, after;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                        &after, &data) == Success &&
                     items == 1;
  if (data != nullptr) XFree(data);
  return found;
}

// --- video -----------------------------------------------------------------------------

bool RealVideoDriver() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name != nullptr && std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0 &&
         std::strcmp(name, "evdev") != 0;
}

void SetHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The window's own framebuffer, not a texture: the pixels reach the screen
  // as they are, and the window is never re-created behind our back.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Only the named display counts: no quiet fall-back to another driver.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && !IsSet("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

// SDL's video subsystem for the thread's lifetime.
struct Video {
  bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  ~Video() {
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// --- the window ------------------------------------------------------------------------

// The window and what it shows: an 8-bit copy of the surface, and the same
// pixels in the window's own visual (any depth the X server offers: 8-bit
// colour maps, 15 to 32-bit true colour), put to the window with Xlib.
struct Shown {
  SDL_Window* window = nullptr;
  std::vector<std::uint8_t> pixels;
  Display* display = nullptr;
  ::Window xwindow = 0;
  GC gc = nullptr;
  XImage* image = nullptr;                   // the surface in the window's format
  unsigned long pixelOf[kPaletteSize] = {};  // palette index -> the visual's pixel value
  int scale = 1;                             // each surface pixel is scale x scale on the screen
  ~Shown() {
    if (image != nullptr) XDestroyImage(image);  // frees its data too
    if (gc != nullptr) XFreeGC(display, gc);
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

// The largest window SDL makes (a wider screen gets a window this wide).
constexpr int kLargestSide = 16384;

// A channel of 0..255 in the bits of `mask`, rounded.
unsigned long Channel(std::uint8_t value, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return ((value * top + 127) / 255) << shift;
}

// The visual's pixel value of each palette colour: from the channel masks of
// a true-colour visual, else allocated in the window's colour map (a
// direct-colour map's ramps are whatever its owner stored: allocated too).
void MapPalette(Shown& shown, const XWindowAttributes& attributes) {
  const Visual* v = attributes.visual;
  const bool trueColour = v->c_class == TrueColor;
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb c = PaletteColour(static_cast<std::uint8_t>(i));
    if (trueColour) {
      shown.pixelOf[i] = Channel(c.r, v->red_mask) | Channel(c.g, v->green_mask) | Channel(c.b, v->blue_mask);
      continue;
    }
    if (i > 0 && c == PaletteColour(0)) {  // the indices past the sixteen colours: black too
      shown.pixelOf[i] = shown.pixelOf[0];
      continue;
    }
    XColor colour{};
    colour.red = static_cast<unsigned short>(c.r * 257), colour.green = static_cast<unsigned short>(c.g * 257);
    colour.blue = static_cast<unsigned short>(c.b * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    const bool allocated = XAllocColor(shown.display, attributes.colormap, &colour) != 0;
    shown.pixelOf[i] = allocated ? colour.pixel : BlackPixelOfScreen(attributes.screen);
  }
}

// A window's colours show only while its colour map is installed, which is
// a window manager's task. With none running (a bare X server, a kiosk) and
// the window's map not installed (a screen of 8-bit colour maps, where a
// window of another visual or with a map of its own would show its pixels
// through the screen's default map), the window installs its own.
void InstallColourMapWithoutWindowManager(Display* display, const XWindowAttributes& attributes) {
  char selection[32];
  std::snprintf(selection, sizeof selection, "WM_S%d", XScreenNumberOfScreen(attributes.screen));
  if (XGetSelectionOwner(display, XInternAtom(display, selection, False)) != None) return;
  int count = 0;
  Colormap* installed = XListInstalledColormaps(display, RootWindowOfScreen(attributes.screen), &count);
  const bool shown =
      installed != nullptr && std::find(installed, installed + count, attributes.colormap) != installed + count;
  if (installed != nullptr) XFree(installed);
  if (!shown) XInstallColormap(display, attributes.colormap);
}

// The window's X side: its visual, an image of the surface's size in it,
// and a graphics context to put it with. False when any of it cannot be had.
bool PrepareImage(Shown& shown, int width, int height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(shown.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  shown.display = info.info.x11.display;
  shown.xwindow = info.info.x11.window;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(shown.display, shown.xwindow, &attributes) == 0) return false;
  // In the screen's own visual the window takes the screen's default colour
  // map, which is always installed: its colours are right with or without a
  // window manager.
  if (attributes.visual == DefaultVisualOfScreen(attributes.screen) &&
      attributes.colormap != DefaultColormapOfScreen(attributes.screen)) {
    attributes.colormap = DefaultColormapOfScreen(attributes.screen);
    XSetWindowColormap(shown.display, shown.xwindow, attributes.colormap);
  }
  MapPalette(shown, attributes);
  InstallColourMapWithoutWindowManager(shown.display, attributes);
  shown.image = XCreateImage(shown.display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                             nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (shown.image == nullptr) return false;
  shown.image->data = static_cast<char*>(
      std::calloc(static_cast<std::size_t>(shown.image->bytes_per_line), static_cast<std::size_t>(height)));
  if (shown.image->data == nullptr) return false;
  shown.gc = XCreateGC(shown.display, shown.xwindow, 0, nullptr);
  return shown.gc != nullptr;
}

// One rectangle of the surface into the image, in the visual's format, each
// pixel a scale x scale block: each surface row is converted once, into the
// block's first image row, whose bytes are then copied to the rest (the k
// rows of a block are always alike, so a byte shared with a pixel beside
// the rectangle is alike too).
void Convert(Shown& shown, const Rect& r, int width) {
  XImage* image = shown.image;
  const int bytes = image->bits_per_pixel / 8;
  const int k = shown.scale;
  const bool native = (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(r.x0) * k * image->bits_per_pixel / 8;
  const std::ptrdiff_t end = (static_cast<std::ptrdiff_t>(r.x1 + 1) * k * image->bits_per_pixel + 7) / 8;
  for (int y = r.y0; y <= r.y1; ++y) {
    const std::uint8_t* from = &shown.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
    const int imageY = y * k;
    char* row = image->data + static_cast<std::ptrdiff_t>(imageY) * image->bytes_per_line;
    for (int x = r.x0; x <= r.x1; ++x) {
      const unsigned long p = shown.pixelOf[from[x]];
      for (int imageX = x * k; imageX < (x + 1) * k; ++imageX) {
        if (native && bytes == 4) {
          const std::uint32_t v = static_cast<std::uint32_t>(p);
          std::memcpy(row + static_cast<std::ptrdiff_t>(imageX) * 4, &v, 4);
        } else if (native && bytes == 2) {
          const std::uint16_t v = static_cast<std::uint16_t>(p);
          std::memcpy(row + static_cast<std::ptrdiff_t>(imageX) * 2, &v, 2);
        } else if (bytes == 1 && image->bits_per_pixel == 8) {
          row[imageX] = static_cast<char>(p);
        } else {
          XPutPixel(image, imageX, imageY, p);  // any other layout, the slow and sure way
        }
      }
    }
    for (int copy = 1; copy < k; ++copy)
      std::memcpy(row + static_cast<std::ptrdiff_t>(copy) * image->bytes_per_line + first, row + first,
                  static_cast<std::size_t>(end - first));
  }
}

// The size of the window's client area once it is maximised: with a window
// manager, after it has answered (a bounded wait); without one, as created.
void ClientSize(SDL_Window* window, int& width, int& height) {
  if (WindowManagerRuns(window)) {
    const Uint32 until = SDL_GetTicks() + kMaximiseWaitMs;
    bool maximised = false;
    while (!maximised && SDL_GetTicks() < until) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 10) && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
        maximised = true;
      if (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) maximised = true;
    }
    SDL_PumpEvents();
  }
  SDL_GetWindowSize(window, &width, &height);
}

// The desktop's scale as a whole number: GDK_SCALE where it is set, else the
// X resources' Xft.dpi over 96 (192 is 2), a fraction taken down; 1 when
// neither says. A scaled desktop shows each surface pixel as a k x k block,
// so the programs look as they do at 100% on a screen of the logical size.
long DesktopScale(Display* display) {
  if (const char* gdk = std::getenv("GDK_SCALE"); gdk != nullptr && *gdk >= '1' && *gdk <= '9' && gdk[1] == '\0')
    return *gdk - '0';
  const char* resources = XResourceManagerString(display);
  for (const char* line = resources; line != nullptr && *line != '\0';) {
    if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
      const long dpi = std::strtol(line + 8, nullptr, 10);
      return dpi / 96;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return 1;
}

// What the screen says before the window opens, on a connection of its own:
// SDL is asked for a window in the screen's default visual (it would pick a
// direct-colour one on a screen of 8-bit colour maps, whose map of its own
// shows right only while installed); the desktop's scale is returned.
long PrepareForScreen() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const std::string id = std::to_string(XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display))));
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id.c_str());
  const long scale = DesktopScale(display);
  XCloseDisplay(display);
  return scale;
}

// Opens the maximised window and the surface of its client area.
bool OpenWindow(Shown& shown) {
  SDL_Rect usable;
  const long scale = PrepareForScreen();
  if (!RealVideoDriver() || SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return false;
  // On a screen wider or taller than SDL makes a window, the largest it makes.
  usable.w = std::min(usable.w, kLargestSide), usable.h = std::min(usable.h, kLargestSide);
  shown.window = SDL_CreateWindow(kTitle, usable.x, usable.y, usable.w, usable.h,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
  if (shown.window == nullptr) return false;
  SDL_StopTextInput();
  int width = usable.w, height = usable.h;
  ClientSize(shown.window, width, height);
  if (width <= 0 || height <= 0) width = usable.w, height = usable.h;
  width = std::min(width, kLargestSide), height = std::min(height, kLargestSide);
  // A surface of the logical size; the image, whole blocks of the window.
  shown.scale = ScaleToLogical(scale, width, height);
  SizeSurfaces(shown.pixels, width, height);
  return PrepareImage(shown, width * shown.scale, height * shown.scale);
}

// Shows what changed (everything when `all`). False when the program holds
// the surface just now; nothing is lost, the changes wait.
bool Show(Shown& shown, bool all) {
  DirtyRegion d;
  if (!TakeChangesToShow(shown.pixels, all, d)) return false;
  if (d.Empty()) return true;
  for (int i = 0; i < d.count; ++i) {
    const Rect& r = d.rects[i];
    Convert(shown, r, windowThread.width);
    const int k = shown.scale;
    XPutImage(shown.display, shown.xwindow, shown.gc, shown.image, r.x0 * k, r.y0 * k, r.x0 * k, r.y0 * k,
              static_cast<unsigned>((r.x1 - r.x0 + 1) * k), static_cast<unsigned>((r.y1 - r.y0 + 1) * k));
  }
  XFlush(shown.display);
  return true;
}

int FrameMs(SDL_Window* window) {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window);
  if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) return 17;
  return (1000 + mode.refresh_rate - 1) / mode.refresh_rate;
}

// Takes every event SDL has; false once the user has closed the window.
bool TakeEvents(ShowPacing& pacing) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) return false;
    if (e.type != SDL_WINDOWEVENT) continue;  // keys and the rest: dropped
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        return false;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        pacing.ShowAllNext();
        break;
      default:
        break;
    }
  }
  return true;
}

// Sleeps until the X server sends something or a drawing call wakes the
// thread, and shows changes at the pace of ShowPacing.
void EventLoop(Shown& shown) {
  Display* display = XDisplayOf(shown.window);
  const int xfd = display != nullptr ? ConnectionNumber(display) : -1;
  ShowPacing pacing(std::chrono::milliseconds(FrameMs(shown.window)));
  // SDL's events come from the X connection: they are taken when it has
  // sent something, or when Xlib has already read something in (a show's
  // requests may do that), not on every wake for a show.
  bool eventsWaiting = true;
  while (!windowThread.closeRequested.load()) {
    if ((eventsWaiting || XEventsQueued(display, QueuedAlready) > 0) && !TakeEvents(pacing)) {
      MarkWindowGone();
      return;
    }
    // Events that the X calls of a show brought in would not wake the poll.
    if (pacing.ShowIfDue([&](bool all) { return Show(shown, all); }) && display != nullptr &&
        XEventsQueued(display, QueuedAlready) > 0)
      continue;
    ShowPacing::Sleep sleep = pacing.NextSleep();
    const int frameMs = static_cast<int>(pacing.frame().count());
    if (xfd < 0 && (sleep.timeoutMs < 0 || sleep.timeoutMs > frameMs)) sleep.timeoutMs = frameMs;
    pollfd fds[2] = {{xfd, POLLIN, 0}, {backend.wake[0], POLLIN, 0}};
    poll(xfd < 0 ? fds + 1 : fds, (xfd < 0 ? 0 : 1) + (sleep.wakeable ? 1 : 0), sleep.timeoutMs);
    eventsWaiting = xfd < 0 || fds[0].revents != 0;  // without the connection's fd: every wake
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(backend.wake[0], drain, sizeof drain) > 0) {
      }
    }
  }
}

// --- the thread ------------------------------------------------------------------------

void RunWindow() {
  if (!DisplayIsSet()) return Fail("Window creation failed");  // SDL would only fall back off-screen
  SetHints();
  XSetErrorHandler(IgnoreXErrors);
  GuardConnection(nullptr);
  Video video;
  if (!video.started) return Fail("Window registration failed");
  GuardConnection(nullptr);
  Shown shown;
  if (!OpenWindow(shown)) return Fail("Window creation failed");
  GuardConnection(XDisplayOf(shown.window));
  SDL_PumpEvents();
  Show(shown, true);  // painted black before InitGraph returns
  ServeOpenWindow([&] { EventLoop(shown); });
}

void RunWindowThread() {
  onWindowThread = true;
  RunAsWindowThread(RunWindow);
}

// Starts the window thread with every signal blocked but a crash of its own:
// signals are for the program's thread, whose handlers restore the terminal
// and close the window.
void StartThread() {
  sigset_t all = runtime::LibraryThreadMask(), previous;
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread(RunWindowThread).detach();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void WakeThread() { (void)!write(backend.wake[1], "", 1); }

}  // namespace

extern const bool kBackendHasWindowThread = true;

bool BackendOpen() {
  if (backend.wake[0] < 0 && pipe2(backend.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fputs("Window creation failed\n", stderr);
    return false;
  }
  return OpenThroughWindowThread(StartThread);
}

void BackendChanged() { MarkChangedFor(WakeThread); }

void BackendClose() { CloseThroughWindowThread(WakeThread); }
