// The web page (web/): the view's geometry, where the program's surface
// shows in the page's area and how large. No DOM: the area's size and the
// device pixel ratio are given, and page.js puts the placement on the canvas.
//
// k is device pixels per surface pixel: a whole number wherever it is one or
// more, so every surface pixel is a crisp block; below one the picture is
// shrunk to fit. The fit makes the scene as large as the area allows and
// centres it; the zoom is a factor of the fit, and (x, y) the surface's
// origin in the area, in CSS pixels.

// The zoom's steps (− and +), as factors of the fit; any zoom between the
// least and the most is taken (an address, a pinch).
export const kZooms = [1 / 8, 1 / 4, 1 / 3, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16];
export const kLeastZoom = kZooms[0];
export const kMostZoom = kZooms[kZooms.length - 1];

// Device pixels per surface pixel that show the scene whole, as large as the
// area allows.
export function fitK(scene, area, ratio) {
  const k = Math.min(area.width * ratio / scene.width, area.height * ratio / scene.height);
  return k >= 1 ? Math.floor(k) : k;
}

export class View {
  // `box` is the scene's surface pixels, { x0, y0, x1, y1 } inclusive. The
  // surface holds the scene and all of the area around it at the fit; the
  // view starts fitted at `zoom`.
  constructor(box, area, ratio, zoom = 1) {
    this.scene = { x0: box.x0, y0: box.y0, width: box.x1 - box.x0 + 1, height: box.y1 - box.y0 + 1 };
    const k = fitK(this.scene, area, ratio);
    const centreX = this.scene.x0 + this.scene.width / 2, centreY = this.scene.y0 + this.scene.height / 2;
    this.width = Math.max(box.x1 + 1, Math.ceil(centreX + area.width * ratio / k / 2));
    this.height = Math.max(box.y1 + 1, Math.ceil(centreY + area.height * ratio / k / 2));
    this.fit(area, ratio, zoom);
  }

  // Device pixels per surface pixel at this zoom.
  k() {
    const k = this.fitK * this.zoom;
    return k >= 1 ? Math.max(1, Math.round(k)) : k;
  }

  // The scene whole and centred, at `zoom` times the fit.
  fit(area, ratio, zoom = 1) {
    this.fitK = fitK(this.scene, area, ratio);
    this.zoom = zoom;
    const css = this.k() / ratio;
    this.x = area.width / 2 - (this.scene.x0 + this.scene.width / 2) * css;
    this.y = area.height / 2 - (this.scene.y0 + this.scene.height / 2) * css;
    this.moved = false;
  }

  // Whether a step in (+1) or out (-1) is left.
  canStep(step) { return step > 0 ? this.zoom < kMostZoom - 1e-9 : this.zoom > kLeastZoom + 1e-9; }

  // One zoom step in (+1) or out (-1), to the next of kZooms beyond the
  // zoom, the surface point under (px, py) staying where it is; past the
  // first or last step it stays there.
  zoomAbout(step, px, py, ratio) {
    const next = step > 0 ? kZooms.find((z) => z > this.zoom + 1e-9) ?? kMostZoom
      : kZooms.findLast((z) => z < this.zoom - 1e-9) ?? kLeastZoom;
    this.zoomTo(next, px, py, ratio);
  }

  // The zoom `zoom` (taken into kLeastZoom..kMostZoom), the surface point
  // under (px, py) staying where it is.
  zoomTo(zoom, px, py, ratio) {
    const before = this.k() / ratio;
    const ux = (px - this.x) / before, uy = (py - this.y) / before;
    this.zoom = Math.min(kMostZoom, Math.max(kLeastZoom, zoom));
    const after = this.k() / ratio;
    this.x = px - ux * after;
    this.y = py - uy * after;
    this.moved = true;
  }

  // The surface point (in surface pixels) at the middle of the area.
  centre(area, ratio) {
    const css = this.k() / ratio;
    return { x: (area.width / 2 - this.x) / css, y: (area.height / 2 - this.y) / css };
  }

  // The surface point `at` moved to the middle of the area.
  centreOn(at, area, ratio) {
    const css = this.k() / ratio;
    this.x = area.width / 2 - at.x * css;
    this.y = area.height / 2 - at.y * css;
    this.moved = true;
  }

  // The surface moved by (dx, dy) CSS pixels.
  pan(dx, dy) {
    this.x += dx;
    this.y += dy;
    this.moved = true;
  }

  // The canvas's size and place in CSS pixels, its corner on a whole device
  // pixel.
  placement(ratio) {
    const css = this.k() / ratio;
    const onDevicePixels = (v) => Math.round(v * ratio) / ratio;
    return { width: this.width * css, height: this.height * css, left: onDevicePixels(this.x),
             top: onDevicePixels(this.y) };
  }
}
