// The web page (web/): the surface shown at less than one device pixel a
// surface pixel, with no lit pixel lost. No DOM: RGBA bytes in, RGBA bytes
// out.
//
// At k < 1 device pixels a surface pixel, surface pixel sx lies in device
// pixel floor(sx * k): each device pixel takes the brightest (largest
// R + G + B) of the surface pixels that lie in it, so a block with any
// lit pixel in it is lit. (A browser's own shrinking picks one pixel a
// block, or averages them, and a one-pixel trail on black fades or drops
// out.)

// The reduced size of `size` surface pixels at k.
export const reducedSize = (size, k) => Math.floor((size - 1) * k) + 1;

// The first surface pixel that lies in device pixel i.
const firstIn = (i, k) => Math.ceil(i / k - 1e-9);

// Recomputes the device pixels of `to` ({ data, width, height }, RGBA) that
// surface rectangle (x, y, w, h) of `from` (the same form) touches; returns
// that device rectangle { x, y, w, h }.
export function reduceRect(from, to, k, x, y, w, h) {
  const i0 = Math.floor(x * k), i1 = Math.floor((x + w - 1) * k);
  const j0 = Math.floor(y * k), j1 = Math.floor((y + h - 1) * k);
  const src = from.data, dst = to.data;
  for (let j = j0; j <= j1; j++) {
    const sy0 = firstIn(j, k), sy1 = Math.min(from.height, firstIn(j + 1, k));
    for (let i = i0; i <= i1; i++) {
      const sx0 = firstIn(i, k), sx1 = Math.min(from.width, firstIn(i + 1, k));
      let best = -1, at = 0;
      for (let sy = sy0; sy < sy1; sy++)
        for (let p = (sy * from.width + sx0) * 4, end = (sy * from.width + sx1) * 4; p < end; p += 4) {
          const v = src[p] + src[p + 1] + src[p + 2];
          if (v > best) best = v, at = p;
        }
      const q = (j * to.width + i) * 4;
      dst[q] = src[at], dst[q + 1] = src[at + 1], dst[q + 2] = src[at + 2], dst[q + 3] = 255;
    }
  }
  return { x: i0, y: j0, w: i1 - i0 + 1, h: j1 - j0 + 1 };
}
