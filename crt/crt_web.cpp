// Crt in a web page: the page's keys.
//
// The page decides what counts as a key (any key but a modifier or lock key
// alone, a tap or click on the picture) and reports it with crt_key_pressed.
// There is no console to take or give back. The page runs the passes owed
// by the time each animation frame and never sleeps: a browser's thread
// must return to it to show anything or see a key.
#include <emscripten.h>

#include "crt/crt.h"

namespace {
bool keyPressed = false;
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void crt_key_pressed() { keyPressed = true; }

void CrtStart() { keyPressed = false; }

bool KeyPressed() { return keyPressed; }

// The page's keys and taps can always come.
bool KeysCanCome() { return true; }

// Waits by watching the clock: a page cannot sleep (the program's loop on the
// page paces by animation frames instead, and never calls this).
void Delay(std::uint16_t ms) {
  const double until = emscripten_get_now() + ms;
  while (emscripten_get_now() < until) {
  }
}
