// The surface shrunk with no lit pixel lost (web/reduce.mjs), under node:
// small surfaces drawn by hand.
//
//   node --test tests/web/reduce_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { reduceRect, reducedSize } from '../../web/reduce.mjs';

// A surface from rows of letters: . black, b the dark blue trail, y yellow,
// r red.
const colours = { '.': [0, 0, 0], b: [0, 0, 168], y: [252, 252, 84], r: [252, 84, 84] };
function surface(rows) {
  const width = rows[0].length, height = rows.length, data = new Uint8ClampedArray(width * height * 4);
  rows.forEach((row, y) => [...row].forEach((c, x) => data.set([...colours[c], 255], (y * width + x) * 4)));
  return { width, height, data };
}
function letters(s) {
  const names = Object.fromEntries(Object.entries(colours).map(([c, rgb]) => [rgb.join(), c]));
  const rows = [];
  for (let y = 0; y < s.height; y++) {
    let row = '';
    for (let x = 0; x < s.width; x++) row += names[[...s.data.subarray((y * s.width + x) * 4, (y * s.width + x) * 4 + 3)].join()] ?? '?';
    rows.push(row);
  }
  return rows;
}
function reduce(rows, k) {
  const from = surface(rows);
  const to = { width: reducedSize(from.width, k), height: reducedSize(from.height, k) };
  to.data = new Uint8ClampedArray(to.width * to.height * 4);
  reduceRect(from, to, k, 0, 0, from.width, from.height);
  return letters(to);
}

describe('at less than a device pixel a surface pixel', () => {
  test('a one-pixel trail on black stays lit at a half', () => {
    assert.deepEqual(reduce(['b...', '.b..', '..b.', '...b'], 1 / 2), ['b.', '.b']);
  });

  test('the brightest pixel of a block wins: the yellow centre over the trail', () => {
    assert.deepEqual(reduce(['by..', 'bb..', '...r', '....'], 1 / 2), ['y.', '.r']);
  });

  test('at 2/3 blocks of one and two pixels alternate, and each pixel is in one', () => {
    // Surface x 0, 1, 2 lie in device 0, 0, 1 (floor of 0, 0.67, 1.33); 3, 4, 5 in 2, 2, 3.
    assert.deepEqual(reducedSize(6, 2 / 3), 4);
    assert.deepEqual(reduce(['..b..b', '......', '......'], 2 / 3), ['.b.b', '....']);
    assert.deepEqual(reduce(['.b....', '......', '......'], 2 / 3), ['b...', '....']);
    assert.deepEqual(reduce(['....b.', '......', '......'], 2 / 3), ['..b.', '....']);
  });

  test('a rectangle recomputes only the device pixels it touches', () => {
    const from = surface(['b...', '....', '....', '...r']);
    const to = { width: 2, height: 2, data: new Uint8ClampedArray(16) };
    assert.deepEqual(reduceRect(from, to, 1 / 2, 3, 3, 1, 1), { x: 1, y: 1, w: 1, h: 1 });
    assert.deepEqual([...to.data.subarray(0, 4)], [0, 0, 0, 0], 'untouched');
    assert.deepEqual([...to.data.subarray(12, 16)], [252, 84, 84, 255]);
  });
});
