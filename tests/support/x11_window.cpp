/*
 * Runs a private Xvfb server for a test, and through one Xlib connection finds, inspects, captures
 * and drives that test's windows. PrivateXServer forks Xvfb on an unused display number and waits
 * for its socket; X11Session then connects to $DISPLAY and installs a process-wide error handler
 * that records each error code in lastError instead of ending the program, so that requests about
 * vanished windows simply fail. WaitForWindow walks the window tree until a matching window is
 * mapped, and the other methods take the Window it returns. Capture turns server pixels into Rgb
 * through the visual's masks or colour map, and CaptureAsSeen does so through the screen's
 * installed map; RequestClose and TypeKey send synthetic events.
 */
#include "tests/support/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Counts the mask's trailing zero bits, which is the channel's position in a pixel: 0xF800 gives
// 11, and a zero mask gives 0.
int Shift(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++s;
  return s;
}

// Reads _NET_WM_PID as a single 32-bit item, which Xlib hands back as an unsigned long; the result
// is 0 when the property is absent or the atom has never been created (the True argument creates
// nothing).
pid_t WindowPid(Display* d, Window w) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  if (pidAtom == None) return 0;
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data != nullptr && items == 1)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return pid;
}

// Windows come and go under the tests' feet: a request about one that is
// gone fails quietly and reads as "no such window".
int lastError = 0;
// Returning normally keeps Xlib's default handler, which ends the process, from running; lastError
// keeps only the latest code, and Capture prints it.
int IgnoreErrors(Display*, XErrorEvent* e) {
  lastError = e->error_code;
  return 0;
}

// The atoms of a window's list property, e.g. _NET_WM_STATE.
std::vector<Atom> AtomList(Display* d, Window w, const char* property) {
  std::vector<Atom> atoms;
  const Atom name = XInternAtom(d, property, True);
  if (name == None) return atoms;
  Atom type;
  int format;
  unsigned long items = 0, after;
  unsigned char* data = nullptr;
  // Reads at most 64 atoms; the format 32 check ensures that data really holds unsigned longs
  // before it is copied.
  if (XGetWindowProperty(d, w, name, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32)
    atoms.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + items);
  if (data != nullptr) XFree(data);
  return atoms;
}

}  // namespace

// Tries display numbers 200 to 259, skipping any number whose socket or lock file exists, and
// stops at the first server whose socket appears; the child silences its stdio and exits 127 if
// Xvfb cannot be executed.
PrivateXServer::PrivateXServer(const std::string& screen) {
  for (int n = 200; n < 260 && pid_ < 0; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
    name_ = ":" + std::to_string(n);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    // Ready once its socket is there (a bounded wait).
    for (int i = 0; i < 400 && access(socket.c_str(), F_OK) != 0; ++i) usleep(10000);
    // The socket never appeared within 400 × 10 ms = 4 s, so the child is killed and reaped, pid_
    // goes back to -1, and the loop moves on to the next number.
    if (access(socket.c_str(), F_OK) != 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
}

PrivateXServer::~PrivateXServer() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

X11Session::X11Session() {
  // The handler applies to every display in the process, not only display_.
  XSetErrorHandler(IgnoreErrors);
  // A busy server may turn a connection away for a moment: try for a while.
  const char* name = std::getenv("DISPLAY");
  // Retries, for up to 100 × 20 ms = 2 s, only when DISPLAY is set; with it unset,
  // XOpenDisplay(nullptr) has nothing to connect to, so one attempt is made.
  const int attempts = name != nullptr && *name != '\0' ? 100 : 1;
  for (int attempt = 0; attempt < attempts && display_ == nullptr; ++attempt) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) usleep(20000);
  }
}
X11Session::~X11Session() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::string X11Session::Title(Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display_, w, &name) && name != nullptr) title = name;
  if (name != nullptr) XFree(name);
  return title;
}

bool X11Session::IsMapped(Window w) {
  XWindowAttributes a{};
  // IsViewable requires that the window and all of its ancestors are mapped, so a client window
  // inside an unmapped frame does not count.
  return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
}

Window X11Session::WaitForWindow(const std::string& title, pid_t pid, int timeoutMs) {
  // Depth first through the whole tree: a reparenting window manager puts the
  // client window inside a frame of its own.
  auto find = [&](auto& self, Window w) -> Window {
    if (Title(w) == title && (pid == 0 || WindowPid(display_, w) == pid) && IsMapped(w)) return w;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == 0; ++i) found = self(self, children[i]);
      if (children != nullptr) XFree(children);
    }
    return found;
  };
  // Polls every 5 ms, but the limit counts only the sleeps: with timeoutMs 1000 there are 201
  // passes, and the time the walks take comes on top.
  for (int waited = 0; waited <= timeoutMs; waited += 5) {
    if (const Window found = find(find, DefaultRootWindow(display_)); found != 0) return found;
    usleep(5000);
  }
  return 0;
}

// If the window has gone, a stays zeroed and the size reads 0 × 0.
void X11Session::Size(Window w, int& width, int& height) {
  XWindowAttributes a{};
  XGetWindowAttributes(display_, w, &a);
  width = a.width;
  height = a.height;
}

void X11Session::ScreenSize(int& width, int& height) {
  width = DisplayWidth(display_, DefaultScreen(display_));
  height = DisplayHeight(display_, DefaultScreen(display_));
}

// An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root window; if the atom does not
// exist, no client has ever set it.
bool X11Session::WindowManagerRuns() {
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long items = 0, after;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &items, &after, &data) == Success &&
                     items == 1;
  if (data != nullptr) XFree(data);
  return found;
}

// Without a window manager, nothing sets _NET_WM_STATE, so the size is compared with the screen
// instead; with one, both the vertical and the horizontal state are required.
bool X11Session::IsMaximised(Window w) {
  if (!WindowManagerRuns()) {
    int width = 0, height = 0, sw = 0, sh = 0;
    Size(w, width, height);
    ScreenSize(sw, sh);
    return width == sw && height == sh;
  }
  const std::vector<Atom> state = AtomList(display_, w, "_NET_WM_STATE");
  auto has = [&](const char* name) {
    const Atom a = XInternAtom(display_, name, True);
    return a != None && std::find(state.begin(), state.end(), a) != state.end();
  };
  return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

// XSync waits for the server to handle the kill, so the client is already cut off when this
// returns.
void X11Session::KillClient(Window w) {
  XKillClient(display_, w);
  XSync(display_, False);
}

// Integer division drops partial blocks at the edges: a 10 × 7 shot with k 3 gives 3 × 2, ignoring
// the last column and row. k must be at least 1.
bool LogicalPicture(const WindowImage& shot, int k, WindowImage& logical) {
  logical = WindowImage{};
  logical.width = shot.width / k, logical.height = shot.height / k;
  bool blocks = true;
  for (int y = 0; y < logical.height; ++y)
    for (int x = 0; x < logical.width; ++x) {
      const Rgb colour = shot.At(x * k, y * k);
      logical.pixels.push_back(colour);
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) blocks = blocks && shot.At(x * k + i, y * k + j) == colour;
    }
  return blocks;
}

// Replaces the root window's RESOURCE_MANAGER property, and XSync makes sure the change is done
// before any client started afterwards reads it.
void X11Session::SetResources(const std::string& text) {
  XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display_, False);
}

WindowImage X11Session::CaptureAsSeen(Window w) {
  WindowImage image;
  Size(w, image.width, image.height);
  XImage* x = XGetImage(display_, w, 0, 0, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height),
                        AllPlanes, ZPixmap);
  XWindowAttributes attributes;
  int count = 0;
  Colormap* installed = XGetWindowAttributes(display_, w, &attributes) != 0
                            ? XListInstalledColormaps(display_, RootWindowOfScreen(attributes.screen), &count)
                            : nullptr;
  // Any failure gives an empty image, and whatever was fetched is freed first.
  if (x == nullptr || installed == nullptr || count == 0) {
    if (x != nullptr) XDestroyImage(x);
    if (installed != nullptr) XFree(installed);
    return WindowImage{};
  }
  // Each distinct pixel value looked up once in the installed map.
  std::map<unsigned long, Rgb> seen;
  for (int y = 0; y < image.height; ++y)
    for (int xx = 0; xx < image.width; ++xx) seen.emplace(XGetPixel(x, xx, y), Rgb{});
  std::vector<XColor> colours;
  colours.reserve(seen.size());
  for (const auto& entry : seen) {
    XColor c{};
    c.pixel = entry.first;
    colours.push_back(c);
  }
  // Uses only the first installed colour map.
  XQueryColors(display_, installed[0], colours.data(), static_cast<int>(colours.size()));
  XFree(installed);
  for (const XColor& c : colours)
    seen[c.pixel] = Rgb{static_cast<std::uint8_t>(c.red >> 8), static_cast<std::uint8_t>(c.green >> 8),
                        static_cast<std::uint8_t>(c.blue >> 8)};
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int xx = 0; xx < image.width; ++xx)
      image.pixels[static_cast<std::size_t>(y) * image.width + xx] = seen[XGetPixel(x, xx, y)];
  XDestroyImage(x);
  return image;
}

WindowImage X11Session::Capture(Window w) {
  WindowImage image;
  Size(w, image.width, image.height);
  XImage* x = XGetImage(display_, w, 0, 0, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height),
                        AllPlanes, ZPixmap);
  if (x == nullptr) {
    std::fprintf(stderr, "XGetImage failed: X error %d\n", lastError);
    return WindowImage{};
  }
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, w, &attributes);
  const Visual* v = attributes.visual;
  if (v->c_class == TrueColor || v->c_class == DirectColor) {
    // Each channel scaled from its mask's width to 0..255 (a 16-bit screen
    // keeps 5 or 6 bits of it, a 30-bit one 10).
    auto channel = [](unsigned long p, unsigned long mask) {
      // Rounds to the nearest value: for a mask of 0xF800, Shift gives 11 and top is 31, so a
      // field of 31 maps to 255 and a field of 16 maps to (4080 + 15) / 31 = 132.
      const unsigned long top = mask >> Shift(mask);
      return static_cast<std::uint8_t>(top == 0 ? 0 : (((p & mask) >> Shift(mask)) * 255 + top / 2) / top);
    };
    for (int y = 0; y < image.height; ++y)
      for (int xx = 0; xx < image.width; ++xx) {
        const unsigned long p = XGetPixel(x, xx, y);
        image.pixels[static_cast<std::size_t>(y) * image.width + xx] =
            Rgb{channel(p, v->red_mask), channel(p, v->green_mask), channel(p, v->blue_mask)};
      }
  } else {
    // A colour map: each pixel value looked up in it.
    std::vector<XColor> colours(static_cast<std::size_t>(v->map_entries));
    // Queries every entry 0 to map_entries − 1, and the modulo below keeps any larger pixel value
    // inside the vector.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i].pixel = i;
    XQueryColors(display_, attributes.colormap, colours.data(), static_cast<int>(colours.size()));
    for (int y = 0; y < image.height; ++y)
      for (int xx = 0; xx < image.width; ++xx) {
        const XColor& c = colours[XGetPixel(x, xx, y) % colours.size()];
        image.pixels[static_cast<std::size_t>(y) * image.width + xx] =
            Rgb{static_cast<std::uint8_t>(c.red >> 8), static_cast<std::uint8_t>(c.green >> 8),
                static_cast<std::uint8_t>(c.blue >> 8)};
      }
  }
  XDestroyImage(x);
  return image;
}

// Sends the WM_DELETE_WINDOW protocol message, which a client acts on only if it lists that
// protocol; XFlush sends it without waiting for any reply.
void X11Session::RequestClose(Window w) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, w, False, NoEventMask, &e);
  XFlush(display_);
}

// A press and then a release, both sent as synthetic events; a keysym name that Xlib does not know
// gives keycode 0.
void X11Session::TypeKey(Window w, const char* keysym) {
  for (int type : {KeyPress, KeyRelease}) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xkey.type = type;
    e.xkey.display = display_;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(display_);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XSendEvent(display_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }
  XFlush(display_);
}
