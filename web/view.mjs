// The web page (web/): the view's geometry, where the program's surface
// shows in the page's area and how large. No DOM: the area's size and the
// device pixel ratio are given, and page.js puts the placement on the canvas.
//
// k is device pixels per surface pixel: a whole number wherever it is one or
// more, so every surface pixel is a crisp block; below one the picture is
// shrunk to fit. The fit makes the scene as large as the area allows and
// centres it; the zoom is a factor of the fit, and (x, y) the surface's
// origin in the area, in CSS pixels.

// The zooms offered, as factors of the fit.
export const kZooms = [1 / 8, 1 / 4, 1 / 3, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16];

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

  // One zoom step in (+1) or out (-1), the surface point under (px, py)
  // staying where it is; past the first or last zoom it stays there.
  zoomAbout(step, px, py, ratio) {
    const at = kZooms.findIndex((z) => z >= this.zoom - 1e-9);
    const next = kZooms[Math.max(0, Math.min(kZooms.length - 1, (at < 0 ? kZooms.length - 1 : at) + step))];
    const before = this.k() / ratio;
    const ux = (px - this.x) / before, uy = (py - this.y) / before;
    this.zoom = next;
    const after = this.k() / ratio;
    this.x = px - ux * after;
    this.y = py - uy * after;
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
