// The web page (web/): which of the user's input is typed to the program.
// No DOM: page.js gives each key's fields and each press's points and times.
//
// The programs' rule is that a key ends the run. On a page, a key with
// Control, Alt or Meta, a function key, and a modifier or lock key alone are
// the browser's and the system's (find, reload, full screen, switching
// windows), not keys typed to the program. Tab moves the focus.
//
// On the picture, a press that stays within kTapSlopCss of where it began
// and lifts within kTapMs is a tap (the program's key); one that moves
// further is a drag (it pans); one held longer without moving is neither.

// A finger's width, in CSS pixels.
export const kTapSlopCss = 10;
export const kTapMs = 500;

const modifierAndLockKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn',
                                     'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);

// Whether the key (a KeyboardEvent's key, ctrlKey, altKey and metaKey) is
// typed to the program.
export function isProgramKey({ key, ctrlKey = false, altKey = false, metaKey = false }) {
  if (ctrlKey || altKey || metaKey) return false;
  if (modifierAndLockKeys.has(key) || key === 'Tab' || key === 'Unidentified') return false;
  return !/^F[0-9]{1,2}$/.test(key);
}

// One press on the picture, from its first point and time (ms).
export class Press {
  constructor(x, y, t) {
    this.x0 = x, this.y0 = y, this.t0 = t;
    this.dragging = false;
  }

  // The pointer at (x, y): true once the press is a drag (from then on).
  move(x, y) {
    if (!this.dragging && Math.hypot(x - this.x0, y - this.y0) >= kTapSlopCss) this.dragging = true;
    return this.dragging;
  }

  // Lifted at time t: whether the press was a tap.
  isTap(t) { return !this.dragging && t - this.t0 <= kTapMs; }
}
