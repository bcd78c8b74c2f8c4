// The web page's player (web/player.mjs) under node, on a clock of the
// test's own: the time moves only when the test moves it or when passes run
// (each pass costs the machine's time a pass), so every case is exact.
//
//   node --test tests/web/player_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Player } from '../../web/player.mjs';

// A player on a clock of its own, and a program whose passes cost `msAPass`
// each of that clock's milliseconds; `endsAt`: the pass after which a key
// has ended it (no more passes run).
function setUp(delayMs, { msAPass = 0.0034, endsAt = Infinity, ...options } = {}) {
  const machine = { t: 0, calls: [] };
  machine.player = new Player(delayMs, () => machine.t, options);
  machine.run = (count) => {
    machine.calls.push(count);
    const ran = Math.max(0, Math.min(count, endsAt - machine.player.passes));
    machine.t += ran * msAPass;
    return ran;
  };
  // A frame at time `at`: the passes it ran.
  machine.frameAt = (at) => {
    assert.ok(at >= machine.t, `the clock goes forward (${machine.t} to ${at})`);
    machine.t = at;
    return machine.player.frame(machine.run).ran;
  };
  return machine;
}

describe('what each frame runs', () => {
  // [case, delay, speed, ms a pass, the passes each frame runs, one every 16 ms]
  const cases = [
    ['a spatial program at its pace', 1, 1, 0.0034, [16, 16, 16]],
    ['a planar program at its pace: the rest of a pass is carried', 3, 1, 0.0034, [5, 5, 6]],
    ['a spatial program at 10x', 1, 10, 0.0034, [160, 160, 160]],
    ['a planar program at 100x', 3, 100, 0.0034, [533, 533, 534]],
    ['a spatial program at 100x', 1, 100, 0.0034, [1600, 1600, 1600]],
    // Slices of 500 passes of 5 ms: the third spends the 12 ms budget.
    ['at 100x on a machine that cannot keep up: what the budget allows', 1, 100, 0.01, [1500, 1500, 1500]],
    // One slice of 500 passes takes 15 ms, past the budget: one a frame.
    ['at 100x on a machine far too slow: one slice a frame', 1, 100, 0.03, [500, 500]],
    // 500 passes take 1.7 ms: eight slices (13.6 ms) spend the 12 ms.
    ['as fast as it goes: slices until the budget is spent', 1, Infinity, 0.0034, [4000, 4000]],
    ['as fast as it goes, a planar program: the same', 3, Infinity, 0.0034, [4000, 4000]],
  ];
  for (const [what, delay, speed, msAPass, want] of cases) {
    test(what, () => {
      const m = setUp(delay, { msAPass });
      m.player.speed = speed;
      assert.deepEqual(want.map((_, i) => m.frameAt(16 * (i + 1))), want);
    });
  }

  test('credit the budget could not run is dropped: the next frame owes its own time alone', () => {
    const m = setUp(1, { msAPass: 0.01 });
    m.player.speed = 100;
    assert.equal(m.frameAt(16), 1500);  // 1600 owed, 100 dropped
    m.run = (count) => count;  // the machine free again: passes cost nothing
    assert.equal(m.frameAt(32), 1600);
  });

  test('a frame ends past its budget by one slice at most, at every speed', () => {
    // [speed, ms a pass, the frame's ms]: 12 ms, then the slice under way.
    for (const [speed, msAPass, ms] of [[1, 1, 16], [100, 0.01, 15], [100, 0.05, 25], [Infinity, 0.02, 20]]) {
      const m = setUp(1, { msAPass });
      m.player.speed = speed;
      m.frameAt(16);
      assert.ok(Math.abs(m.t - 16 - ms) < 1e-9, `${speed}x at ${msAPass} ms a pass: ${m.t - 16} ms`);
    }
  });

  test('a program that ends in a slice ends the frame', () => {
    const m = setUp(1, { endsAt: 1234 });
    m.player.speed = 100;
    assert.equal(m.frameAt(16), 1234);
    assert.deepEqual(m.calls, [500, 500, 500]);
    assert.equal(m.player.passes, 1234);
  });

  test('no pass beyond stopAt, until it is lifted', () => {
    const m = setUp(1, { stopAt: 700 });
    m.player.speed = 100;
    assert.deepEqual([m.frameAt(16), m.frameAt(32)], [700, 0]);
    m.player.stopAt = null;
    assert.equal(m.frameAt(48), 1600);
  });
});

describe('pause, hidden, step', () => {
  // [case, what stops the run, what starts it again, the frames while it is
  // stopped (a browser sends none to a hidden page), the passes of the 8 ms
  // after it starts again]. The frame before it stops leaves 1 ms of credit:
  // a pause forgets it (8 ms: 2 passes), hiding keeps it (9 ms: 3).
  const cases = [
    ['paused, then resumed', (p) => p.pause(true), (p) => p.pause(false), [32, 1032], 2],
    ['paused with no frame meanwhile', (p) => p.pause(true), (p) => p.pause(false), [], 2],
    ['hidden, then seen', (p) => p.setHidden(true), (p) => p.setHidden(false), [32, 1032], 3],
    ['hidden with no frame meanwhile', (p) => p.setHidden(true), (p) => p.setHidden(false), [], 3],
  ];
  for (const [what, stop, go, meanwhile, after] of cases) {
    test(`${what}: no pass meanwhile, and no burst of the time in between`, () => {
      const m = setUp(3);
      assert.equal(m.frameAt(16), 5);  // 15 ms run, 1 ms carried
      stop(m.player);
      assert.deepEqual(meanwhile.map((t) => m.frameAt(t)), meanwhile.map(() => 0));
      m.t = 2000;
      go(m.player);
      assert.equal(m.frameAt(2008), after);
    });
  }

  test('a run started hidden waits until it is seen', () => {
    const m = setUp(1, { hidden: true });
    assert.equal(m.frameAt(500), 0);
    m.player.setHidden(false);
    assert.equal(m.frameAt(516), 16);
  });

  test('a step runs exactly one pass, and only while paused', () => {
    const m = setUp(1);
    assert.equal(m.player.step(m.run), 0, 'running: no step');
    assert.deepEqual(m.calls, []);
    m.frameAt(16);
    m.player.pause(true);
    assert.equal(m.player.step(m.run), 1);
    assert.equal(m.player.passes, 17);
    assert.deepEqual(m.calls, [16, 1]);
  });

  test('a step of a program that a key has ended runs nothing', () => {
    const m = setUp(1, { endsAt: 16 });
    m.frameAt(16);
    m.player.pause(true);
    assert.equal(m.player.step(m.run), 0);
    assert.equal(m.player.passes, 16);
  });
});

describe('go to pass N', () => {
  test('runs there at full speed, whatever the speed, and pauses exactly there', () => {
    const m = setUp(1, { goal: 10000 });
    // 4000 a frame (eight slices of 1.7 ms), then the 2000 left.
    const frames = [16, 32, 48].map((at) => {
      m.t = at;
      return m.player.frame(m.run);
    });
    assert.deepEqual(frames, [{ ran: 4000, atGoal: false }, { ran: 4000, atGoal: false }, { ran: 2000, atGoal: true }]);
    assert.equal(m.player.passes, 10000);
    assert.equal(m.player.paused, true);
    assert.equal(m.player.goal, null);
    assert.equal(m.frameAt(64), 0, 'paused there');
  });

  test('a goal within the first slices: no pass beyond it', () => {
    const m = setUp(3, { goal: 1234 });
    assert.equal(m.frameAt(16), 1234);
    assert.deepEqual(m.calls, [500, 500, 234]);
  });

  // [case, the run's passes, the goal, whether this run can reach it]
  const goals = [['a pass ahead', 16, 100, true], ['the pass it is at', 16, 16, true], ['a pass behind', 16, 15, false]];
  for (const [what, passes, goal, reached] of goals) {
    test(`${what}: ${reached ? 'this run goes there' : 'only a run from the start reaches it'}`, () => {
      const m = setUp(1);
      assert.equal(m.frameAt(passes), passes);
      assert.equal(m.player.goTo(goal), reached);
      assert.equal(m.player.goal, reached ? goal : null);
      if (reached) {
        assert.deepEqual(m.player.frame(m.run), { ran: goal - passes, atGoal: true });
        assert.equal(m.player.passes, goal);
      }
    });
  }

  test('a paused run told to go to a pass runs again', () => {
    const m = setUp(1);
    m.frameAt(16);
    m.player.pause(true);
    m.player.goTo(116);
    assert.equal(m.frameAt(32), 100);
  });

  test('its progress is shown once it has taken more than half a second', () => {
    // 500 passes of 0.03 ms: one 15 ms slice a frame.
    const m = setUp(1, { goal: 1000, msAPass: 0.03 });
    assert.equal(m.frameAt(0), 500);
    const at = (t) => { m.t = t; return m.player.progress(); };
    // (15 ms of passes measured: the machine's speed not known yet.)
    assert.deepEqual([at(400), at(500), at(501)], [null, null, { percent: 50, leftMs: null }]);
    m.player.pause(true);
    assert.equal(m.player.progress(), null, 'paused on the way: no progress');
    m.player.pause(false);
    assert.equal(m.frameAt(501), 500);
    assert.equal(m.player.progress(), null, 'there: no progress');
  });
});

describe('the machine\'s speed', () => {
  test('measured from the passes at full speed only; unknown until they have taken 100 ms', () => {
    // At its pace (a frame's 16 passes of 0.01 ms) nothing is measured.
    const m = setUp(1, { msAPass: 0.01 });
    for (let t = 16; t <= 1600; t += 16) m.frameAt(t);
    assert.equal(m.player.passesASecond(), null);
    // Slices of 500 passes, 5 ms each, until the 12 ms budget is spent:
    // 1,500 passes in 15 ms a frame, 100 passes a ms.
    m.player.speed = Infinity;
    for (let i = 0; i < 6; i++) m.frameAt(m.t + 4);
    assert.equal(m.player.passesASecond(), null, '90 ms');
    m.frameAt(m.t + 4);
    assert.equal(m.player.passesASecond(), 100000, '105 ms');
    // 10^12 passes from 1,600 + 7 x 1,500 at 100,000 a second.
    assert.equal(m.player.msTo(1e12), 1000 * (1e12 - 12100) / 100000);
    assert.equal(m.player.msTo(0), 0, 'behind: nothing to go');
  });
});
