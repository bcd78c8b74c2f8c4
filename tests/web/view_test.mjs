// The web page's view (web/view.mjs) under node: the fit, the zoom about a
// point, the pan and where the canvas goes. Every expected value is worked
// out by hand in the comments beside it.
//
//   node --test tests/web/view_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { View, fitK } from '../../web/view.mjs';

// A scene of 100 x 50 surface pixels whose corner is (10, 20): its centre is
// (60, 45).
const box = { x0: 10, y0: 20, x1: 109, y1: 69 };
const scene = { x0: 10, y0: 20, width: 100, height: 50 };
const area = { width: 450, height: 300 };

describe('the fit', () => {
  // [case, area, device pixel ratio, device pixels a surface pixel]
  const cases = [
    ['the narrower way decides, taken down to a whole number', area, 1, 4],  // min(4.5, 6)
    ['at 2 device pixels a CSS pixel', area, 2, 9],  // min(9, 12)
    ['at 1.5', area, 1.5, 6],  // min(6.75, 9)
    ['an area too small shrinks the picture, as it is', { width: 90, height: 40 }, 1, 0.8],  // min(0.9, 0.8)
    ['too narrow', { width: 80, height: 100 }, 1, 0.8],  // min(0.8, 2)
    ['exactly one', { width: 100, height: 60 }, 1, 1],  // min(1, 1.2)
  ];
  for (const [what, a, ratio, k] of cases) test(what, () => assert.equal(fitK(scene, a, ratio), k));

  test('the surface holds the scene and the area around it; the scene is centred', () => {
    const v = new View(box, area, 1);
    // At 4 device pixels a pixel the area is 112.5 x 75 surface pixels about
    // the centre: to 60 + 56.25 and 45 + 37.5, rounded up.
    assert.deepEqual([v.width, v.height], [117, 83]);
    // The centre (60, 45) at 4 CSS pixels a pixel lies at the area's (225, 150).
    assert.deepEqual([v.zoom, v.x, v.y, v.moved], [1, -15, -30, false]);
    assert.deepEqual(v.placement(1), { width: 468, height: 332, left: -15, top: -30 });
  });

  test('at 2 device pixels a CSS pixel the area holds more surface pixels', () => {
    // 9 device pixels a pixel, 4.5 CSS pixels: the area is 100 x 66.67
    // surface pixels about the centre (60, 45): to 110 and 78.33, rounded up.
    const v = new View(box, area, 2);
    assert.deepEqual([v.fitK, v.width, v.height], [9, 110, 79]);
    // The centre at (225, 150): 225 - 60 * 4.5, 150 - 45 * 4.5.
    assert.deepEqual(v.placement(2), { width: 495, height: 355.5, left: -45, top: -52.5 });
  });

  test('the canvas\'s corner on a whole device pixel', () => {
    // 451 CSS pixels wide: the centre at 225.5, so x = 225.5 - 240 = -14.5.
    const wide = { width: 451, height: 300 };
    const v = new View(box, wide, 1);
    assert.equal(v.x, -14.5);
    assert.equal(v.placement(1).left, -14);  // -14.5 to the nearest device pixel, up
    const scaled = new View(box, wide, 1.5);  // k = 6 (min(6.765, 9)): again 4 CSS pixels a pixel
    assert.equal(scaled.x, -14.5);
    assert.equal(scaled.placement(1.5).left, -22 / 1.5);  // -21.75 device pixels: -22
  });
});

describe('the zoom', () => {
  // [the zoom before, the step, the zoom after]
  const steps = [[1, 1, 2], [1, -1, 1 / 2], [2, 1, 3], [4, 1, 6], [1 / 2, -1, 1 / 3], [1 / 3, 1, 1 / 2],
                 [16, 1, 16], [1 / 8, -1, 1 / 8], [12, 1, 16], [1 / 4, -1, 1 / 8],
                 // from a zoom between the steps (an address's, a pinch's): the next step that way
                 [5, 1, 6], [5, -1, 4], [1.5, 1, 2], [1.5, -1, 1], [0.2, -1, 1 / 8], [0.2, 1, 1 / 4]];
  for (const [from, step, to] of steps) {
    test(`from ${from} a step ${step > 0 ? 'in' : 'out'} is ${to}`, () => {
      const v = new View(box, area, 1, from);
      v.zoomAbout(step, 0, 0, 1);
      assert.equal(v.zoom, to);
    });
  }

  // [the fit's device pixels a pixel (from the area), the zoom, at that zoom]:
  // whole numbers from one up, the fraction below one.
  const ks = [[4, 1 / 8, 0.5], [4, 1 / 3, 1], [4, 1 / 4, 1], [4, 1 / 2, 2], [4, 3, 12], [0.8, 2, 2],
              [0.8, 1, 0.8], [0.8, 1 / 2, 0.4], [5, 1 / 3, 2]];
  const areas = { 4: area, 0.8: { width: 80, height: 40 }, 5: { width: 500, height: 300 } };
  for (const [fit, zoom, k] of ks) {
    test(`a fit of ${fit} at zoom ${zoom.toFixed(3)}: ${k} device pixels a pixel`, () => {
      const v = new View(box, areas[fit], 1, zoom);
      assert.equal(v.fitK, fit);
      assert.equal(v.k(), k);
    });
  }

  test('about a point: the surface pixel under it stays under it', () => {
    // Fitted: 4 CSS pixels a pixel, the corner at (-15, -30); under (100, 50)
    // lies the surface's (28.75, 20).
    const v = new View(box, area, 1);
    v.zoomAbout(1, 100, 50, 1);  // zoom 2: 8 a pixel; 100 - 28.75 * 8, 50 - 20 * 8
    assert.deepEqual([v.zoom, v.x, v.y, v.moved], [2, -130, -110, true]);
    v.zoomAbout(-1, 100, 50, 1);
    v.zoomAbout(-1, 100, 50, 1);  // zoom 1/2: 2 a pixel; 100 - 28.75 * 2, 50 - 20 * 2
    assert.deepEqual([v.zoom, v.x, v.y], [1 / 2, 42.5, 10]);
  });

  test('at the least and the most zoom no step is left that way', () => {
    // [the zoom, a step in left, a step out left]
    for (const [zoom, canIn, canOut] of [[16, false, true], [1 / 8, true, false], [1, true, true], [15.9, true, true]]) {
      const v = new View(box, area, 1, zoom);
      assert.deepEqual([v.canStep(1), v.canStep(-1)], [canIn, canOut], `at ${zoom}`);
    }
  });

  test('a zoom to any factor keeps the point under (px, py), within 1/8 to 16', () => {
    // Fitted: 4 a pixel, the corner at (-15, -30); under (100, 50) the
    // surface's (28.75, 20). Zoom 1.5: 6 a pixel; 100 - 28.75 * 6, 50 - 20 * 6.
    const v = new View(box, area, 1);
    v.zoomTo(1.5, 100, 50, 1);
    assert.deepEqual([v.zoom, v.x, v.y, v.moved], [1.5, -72.5, -70, true]);
    v.zoomTo(40, 100, 50, 1);
    assert.equal(v.zoom, 16);
    v.zoomTo(0.01, 100, 50, 1);
    assert.equal(v.zoom, 1 / 8);
  });

  test('the centre: the surface point at the middle of the area, and back', () => {
    // Fitted: the scene's centre (60, 45) at the middle of the area.
    const v = new View(box, area, 1);
    assert.deepEqual(v.centre(area, 1), { x: 60, y: 45 });
    v.pan(-40, 20);  // 4 a pixel: 10 pixels right, 5 up of the middle
    assert.deepEqual(v.centre(area, 1), { x: 70, y: 40 });
    const w = new View(box, area, 1);
    w.centreOn({ x: 70, y: 40 }, area, 1);
    assert.deepEqual([w.x, w.y, w.moved], [v.x, v.y, true]);
  });

  test('a pan moves the surface; the fit takes it back, at the zoom it is given', () => {
    const v = new View(box, area, 1);
    v.pan(10, -5);
    assert.deepEqual([v.x, v.y, v.moved], [-5, -35, true]);
    v.fit(area, 1, 2);  // 8 a pixel: the centre (60, 45) at (225, 150)
    assert.deepEqual([v.zoom, v.x, v.y, v.moved], [2, -255, -210, false]);
    assert.deepEqual(v.placement(1), { width: 936, height: 664, left: -255, top: -210 });
  });
});
