// Test support: finding, reading back and closing a window on the X server.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "graph/palette.h"

struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The picture of a screen scaled by k: the top-left pixel of each k x k
// block of `shot` into `logical`; false when a block holds more than one
// colour.
bool LogicalPicture(const WindowImage& shot, int k, WindowImage& logical);

// An X server of a test's own (Xvfb with the given screen, "640x480x8"), on a
// free display number, gone with the object. name() is empty when it could
// not be started.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& screen);
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& name() const { return pid_ > 0 ? name_ : none_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string none_;
};

class X11Session {
 public:
  X11Session();  // connects to $DISPLAY
  ~X11Session();
  bool connected() const { return display_ != nullptr; }

  // The mapped client window with this title, of process pid (0: any),
  // wherever it sits in the tree (a window manager reparents it into a
  // frame); 0 when none shows up within the time limit.
  Window WaitForWindow(const std::string& title, pid_t pid, int timeoutMs);
  std::string Title(Window w);
  void Size(Window w, int& width, int& height);
  bool IsMapped(Window w);
  // The window's content as the X server holds it.
  WindowImage Capture(Window w);
  // The window's content as a person sees it: its pixel values through the
  // colour map the screen has installed (which is the window's own only if
  // something installed it).
  WindowImage CaptureAsSeen(Window w);
  // Asks the window to close, as the window manager's close button does.
  void RequestClose(Window w);
  // Types a key into the window.
  void TypeKey(Window w, const char* keysym);
  // The screen's size.
  void ScreenSize(int& width, int& height);
  // Sets the display's X resources (what xrdb loads: "Xft.dpi:\t192\n").
  void SetResources(const std::string& text);
  // Whether a window manager runs on the display.
  bool WindowManagerRuns();
  // Maximised as the display allows: the window manager says so, or, with
  // none, the window covers the screen.
  bool IsMaximised(Window w);
  // Ends the window's client's connection to the server, as
  // "xdotool windowkill" does.
  void KillClient(Window w);

 private:
  Display* display_ = nullptr;
};
