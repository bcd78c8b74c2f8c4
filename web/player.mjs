// The web page (web/): the player around a program, as arithmetic. What each
// animation frame owes and runs: at the program's pace (a pass every 1 or
// 3 ms) times the speed, or everything at full speed and while going to a
// pass; pause, one pass at a time, go to pass N. No DOM: the clock and the
// passes themselves are given (page.js gives performance.now(), or the
// tests' clock, and the program's run).
//
// One rule for every speed: a frame runs what it owes in slices, until the
// owed passes are done or the frame's time budget is spent. Credit that the
// budget could not run is dropped, so a machine that cannot keep the pace
// falls behind rather than freezing the page to catch up.

// A frame runs passes for at most about this long (it ends after the slice
// that spends it): the page stays answering, at 60 frames a second, on a
// machine of any speed.
export const kFrameBudgetMs = 12;
// Passes a slice: short beside the budget on a slow machine (500 passes take
// 1.7 ms at 3.4 µs a pass), long beside the cost of a call.
export const kSlicePasses = 500;
// Going to a pass shows its progress once it has taken this long.
export const kShowProgressAfterMs = 500;
// The machine's speed is known once passes at full speed have taken this
// long in all.
export const kSpeedKnownAfterMs = 100;

export class Player {
  // `delayMs`: the program's pause after each pass; `clock()`: the time in
  // ms that the pace and each frame's budget are measured by. `goal`: run
  // to that pass and pause; `stopAt`: no pass beyond it (for tests, until
  // it is set to null); `hidden`: the page is not seen (no time is owed).
  constructor(delayMs, clock, { goal = null, stopAt = null, hidden = false } = {}) {
    this.delayMs = delayMs;
    this.clock = clock;
    this.passes = 0;
    this.speed = 1;  // times the program's pace; Infinity: as fast as the machine goes
    this.paused = false;
    this.hidden = hidden;
    this.goal = goal;
    this.stopAt = stopAt;
    this.credit = 0;  // ms owed at the pace that make no whole pass yet
    this.lastTick = clock();
    this.goalSince = this.lastTick;
    this.busyMs = 0;  // the time that passes at full speed took, and how many they were
    this.busyPasses = 0;
  }

  // Passes a second at full speed on this machine, as measured so far;
  // null before kSpeedKnownAfterMs of them.
  passesASecond() { return this.busyMs < kSpeedKnownAfterMs ? null : 1000 * this.busyPasses / this.busyMs; }

  // How long going from here to pass `goal` takes at full speed, in ms
  // (null while the speed is not known).
  msTo(goal) {
    const speed = this.passesASecond();
    return speed === null ? null : 1000 * Math.max(0, goal - this.passes) / speed;
  }

  // No time is owed for the while before now (paused, hidden, or a clock
  // changed).
  sinceNow() { this.lastTick = this.clock(); }

  fullSpeed() { return this.goal !== null || this.speed === Infinity; }

  // One animation frame: runs what is owed through `run(count)`, which runs
  // up to `count` passes and returns how many ran (fewer when the program
  // has ended, and then the frame ends). Returns { ran, atGoal }; at the
  // goal the player pauses.
  frame(run) {
    const now = this.clock();
    const elapsed = Math.max(0, now - this.lastTick);
    this.lastTick = now;
    if (this.paused || this.hidden) return { ran: 0, atGoal: false };
    let owed = Infinity;
    if (!this.fullSpeed()) {
      this.credit += elapsed * this.speed;
      owed = Math.floor(this.credit / this.delayMs);
      this.credit -= owed * this.delayMs;  // run now, or dropped
    }
    if (this.stopAt !== null) owed = Math.min(owed, this.stopAt - this.passes);
    if (this.goal !== null) owed = Math.min(owed, this.goal - this.passes);
    const until = now + kFrameBudgetMs;
    let ran = 0, at = now;
    while (ran < owed) {
      const count = Math.min(owed - ran, kSlicePasses);
      const done = run(count);
      ran += done;
      this.passes += done;
      at = this.clock();
      if (done < count || at >= until) break;
    }
    if (this.fullSpeed()) {
      this.busyMs += at - now;
      this.busyPasses += ran;
    }
    const atGoal = this.goal !== null && this.passes >= this.goal;
    if (atGoal) {
      this.goal = null;
      this.pause(true);
    }
    return { ran, atGoal };
  }

  pause(paused) {
    this.paused = paused;
    this.credit = 0;
    this.sinceNow();
  }

  setHidden(hidden) {
    this.hidden = hidden;
    this.sinceNow();
  }

  // One pass while paused, through `run` (as for frame): how many ran.
  step(run) {
    if (!this.paused) return 0;
    const ran = run(1);
    this.passes += ran;
    return ran;
  }

  // Runs to pass `goal` at full speed and pauses there. False when that
  // pass is behind this run's: only a run from the start reaches it.
  goTo(goal) {
    if (goal < this.passes) return false;
    this.goal = goal;
    this.goalSince = this.clock();
    this.paused = false;
    this.sinceNow();
    return true;
  }

  // Going to a pass (not paused on the way) for longer than
  // kShowProgressAfterMs: { percent (whole, of the way done), leftMs (null
  // while the speed is not known) }; else null.
  progress() {
    if (this.goal === null || this.paused || this.clock() - this.goalSince <= kShowProgressAfterMs) return null;
    return { percent: Math.floor(100 * this.passes / Math.max(1, this.goal)), leftMs: this.msTo(this.goal) };
  }
}
