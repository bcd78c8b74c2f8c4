// Which input the web page takes as typed to the program (web/input.mjs),
// under node: keys as a browser reports them, presses as points and times.
//
//   node --test tests/web/input_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { isProgramKey, Press } from '../../web/input.mjs';

describe('keys', () => {
  // [the key as the browser reports it, typed to the program]
  const cases = [
    [{ key: 'x' }, true],
    [{ key: ' ' }, true],
    [{ key: 'Escape' }, true],
    [{ key: 'ArrowLeft' }, true],
    [{ key: '+' }, true],
    [{ key: 'Enter' }, true],
    [{ key: 'X' }, true],  // with Shift: a capital letter is typed
    [{ key: 'f', ctrlKey: true }, false],  // find
    [{ key: 'r', metaKey: true }, false],  // reload
    [{ key: 'Tab', altKey: true }, false],  // another window
    [{ key: 'ArrowLeft', altKey: true }, false],  // back
    [{ key: 'F5' }, false],
    [{ key: 'F11' }, false],
    [{ key: 'F1' }, false],
    [{ key: 'F24' }, false],
    [{ key: 'Tab' }, false],
    [{ key: 'Shift' }, false],
    [{ key: 'Control', ctrlKey: true }, false],
    [{ key: 'CapsLock' }, false],
    [{ key: 'Unidentified' }, false],
    [{ key: 'Fx' }, true],  // no function key
  ];
  for (const [key, typed] of cases)
    test(`${JSON.stringify(key)}: ${typed ? 'the program\'s' : 'the browser\'s'}`, () => {
      assert.equal(isProgramKey(key), typed);
    });
});

describe('presses on the picture', () => {
  // [case, the points (x, y) after the first at (100, 100), lifted at ms, a tap, a drag]
  const cases = [
    ['still, lifted at once', [], 80, true, false],
    ['a finger\'s wobble of 4 px', [[102, 103], [104, 100]], 200, true, false],
    ['9.9 px away and back', [[109.9, 100], [100, 100]], 499, true, false],
    ['10 px: a drag, even back where it began', [[110, 100], [100, 100]], 300, false, true],
    ['held 501 ms without moving: neither', [[101, 101]], 501, false, false],
    ['held exactly 500 ms: a tap', [], 500, true, false],
    ['a long drag', [[130, 100], [160, 140]], 2000, false, true],
  ];
  for (const [name, points, liftedAt, tap, drag] of cases)
    test(name, () => {
      const press = new Press(100, 100, 0);
      let dragging = false;
      for (const [x, y] of points) dragging = press.move(x, y);
      assert.equal(dragging, drag, 'a drag');
      assert.equal(press.isTap(liftedAt), tap, 'a tap');
    });
});
