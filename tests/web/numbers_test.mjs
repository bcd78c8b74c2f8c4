// The numbers behind the picture (web/numbers.mjs), under node, at the
// programs' starting states, worked out by hand from their catalogue rows.
//
//   node --test tests/web/numbers_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { describe as words, numbersOf } from '../../web/numbers.mjs';

const near = (got, want, what) => assert.ok(Math.abs(got - want) <= 1e-12 * Math.max(1, Math.abs(want)),
                                          `${what}: ${got}, not ${want}`);

describe('the numbers of a state', () => {
  test('orbit2d-d at pass 0: two bodies 80 from the centre, no coupling', () => {
    // x1 vx1 y1 vy1 x2 vx2 y2 vy2 = 80 0 0 -5 -80 0 0 7.07; C -2000; step 0.9.
    const v = numbersOf([8, 0.9, -2000, 0, 0, 80, 0, 0, -5, -80, 0, 0, 7.07], 0);
    assert.deepEqual(v.bodies, [{ position: [80, 0], velocity: [0, -5] }, { position: [-80, 0], velocity: [0, 7.07] }]);
    assert.deepEqual([v.r1, v.r2, v.d, v.time, v.equal], [80, 80, 160, 0, true]);
    // 25 / 2 + 49.9849 / 2 - 2000 / 80 - 2000 / 80 - 0 / 160
    near(v.energy, 12.5 + 24.99245 - 50, 'E');
    // 80 x (-5) + (-80) x 7.07
    near(v.momentum, -400 - 565.6, 'L');
  });

  test('orbit3d-a at pass 0: the coupling pushes (-150), so -G / d adds', () => {
    // x1 vx1 y1 vy1 z1 vz1 = 0 0 0 1.62 100 0; body 2: 100 0 0 -1.62 0 0; C -300; G -150.
    const v = numbersOf([12, 0.5, -300, -150, -150, 0, 0, 0, 1.62, 100, 0, 100, 0, 0, -1.62, 0, 0], 2000);
    assert.deepEqual(v.bodies[0], { position: [0, 0, 100], velocity: [0, 1.62, 0] });
    assert.deepEqual(v.bodies[1], { position: [100, 0, 0], velocity: [0, -1.62, 0] });
    assert.equal(v.time, 1000);
    near(v.d, 100 * Math.SQRT2, 'd');
    // 2.6244 / 2 x 2 - 300 / 100 x 2 + 150 / 141.42135623730951
    near(v.energy, 2.6244 - 6 + 1.0606601717798212, 'E');
    // (0, 0, 100) x (0, 1.62, 0) = (-162, 0, 0); (100, 0, 0) x (0, -1.62, 0) = (0, 0, -162)
    assert.deepEqual(v.momentum, [-162, 0, -162]);
  });

  test('orbit2d-a: couplings 90 and 100, no energy and no momentum', () => {
    const v = numbersOf([8, 0.9, -1000, 90, 100, 415, -1.8, -60, -1.8, 400, -1.8, -60, 1.2], 3);
    assert.deepEqual([v.equal, v.couplings, v.energy, v.momentum], [false, [90, 100], null, null]);
    // 3 x 0.9 in binary64, as orbits trace writes the time
    assert.equal(v.time, 2.7);
    near(v.d, 15, 'd');  // (415 - 400, -60 + 60)
  });
});

describe('a program in words', () => {
  // [the row's values (N, step, C, G1, G2, the starting state), the words]: orbit2d-a to -e and orbit3d-a.
  const cases = [
    [[8, 0.9, -1000, 90, 100, 415, -1.8, -60, -1.8, 400, -1.8, -60, 1.2],
     'The centre pulls each body with 1000. Body 1 is pulled toward body 2 with 90; body 2 is pulled toward body 1 ' +
     'with 100. Body 1 starts at (415, -60), moving (-1.8, -1.8); body 2 at (400, -60), moving (-1.8, 1.2).'],
    [[8, 0.9, -1000, 0, 4, 150, 0, 0, 2.5, 400, -1, -60, -0.3],
     'The centre pulls each body with 1000. Body 1 feels nothing of body 2; body 2 is pulled toward body 1 with 4. ' +
     'Body 1 starts at (150, 0), moving (0, 2.5); body 2 at (400, -60), moving (-1, -0.3).'],
    [[8, 0.9, -2000, 0, 0, 80, 0, 0, -5, -80, 0, 0, 7.07],
     'The centre pulls each body with 2000. The bodies do not feel each other: each moves about the centre alone. ' +
     'Body 1 starts at (80, 0), moving (0, -5); body 2 at (-80, 0), moving (0, 7.07).'],
    [[12, 0.5, -300, -150, -150, 0, 0, 0, 1.62, 100, 0, 100, 0, 0, -1.62, 0, 0],
     'The centre pulls each body with 300. The bodies push each other away with 150. Body 1 starts at (0, 0, 100), ' +
     'moving (0, 1.62, 0); body 2 at (100, 0, 0), moving (0, -1.62, 0).'],
  ];
  for (const [values, said] of cases) test(said.slice(0, 60), () => assert.equal(words(values), said));
});
