// The web page in a browser engine, against the native build.
//
//   node --test tests/web/page_test.mjs      with, in the environment,
//   ORBITS_ENGINE   chromium, firefox or webkit (engines.mjs); webkit draws
//                   into the X display in DISPLAY
//   ORBITS_SITE     the page's folder (build-web/site)
//   ORBITS_NATIVE   the native tool (build/orbits): the trajectories and
//                   pictures the page must match
//
// Every engine runs the same tests. Where an engine or its driver cannot do
// a thing, the test says so for that engine alone (`engines[...].lacks`).
//
// The page is served on 127.0.0.1 by a small server here. Every wait is on a
// condition with a bound; nothing is derived from a timing. Where nothing
// may happen, the page is given animation frames with its own clock still
// (or paused, hidden, ended) and its passes are counted: the check is about
// passes, never about how long was waited. (The pace by the wall clock is a
// benchmark's: bench/page_cost.mjs.)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { engines, openBrowser } from './engines.mjs';
import { serveSite } from './serve_site.mjs';

const site = process.env.ORBITS_SITE;
const native = process.env.ORBITS_NATIVE;
const engine = process.env.ORBITS_ENGINE || 'chromium';
const { lacks } = engines[engine];
assert.ok(site && native, 'ORBITS_SITE and ORBITS_NATIVE name the page and the native tool');
const programs = execFileSync(native, ['list'], { encoding: 'utf8' }).trim().split('\n').map((l) => l.split(' '));
const scratch = mkdtempSync(path.join(tmpdir(), 'orbits-page-'));

// --- the native side -----------------------------------------------------------

function nativeState(program, passes) {
  const lines = execFileSync(native, ['trace', program, '--steps', String(passes), '--every', String(passes)],
                             { encoding: 'utf8' }).trim().split('\n');
  return lines[lines.length - 1];
}

// The native picture as RGBA bytes, from the tool's PNG (8-bit, palette).
function nativePicture(program, passes, width, height) {
  const file = path.join(scratch, `${program}-${passes}-${width}x${height}.png`);
  execFileSync(native, ['render', program, '--passes', String(passes), '--size', `${width}x${height}`, '--quiet',
                        '--output', file]);
  return decodePng(readFileSync(file));
}

// A PNG's pixels as RGBA bytes: 8-bit palette (the tool's), RGB or RGBA (a
// browser's), not interlaced.
function decodePng(png) {
  let at = 8, width = 0, height = 0, type = 0, palette = null;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), chunk = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (chunk === 'IHDR') {
      width = body.readUInt32BE(0), height = body.readUInt32BE(4), type = body[9];
      assert.equal(body[8], 8, '8 bits a sample');
      assert.equal(body[12], 0, 'not interlaced');
    } else if (chunk === 'PLTE') palette = body;
    else if (chunk === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const bpp = { 3: 1, 2: 3, 6: 4 }[type];
  assert.ok(bpp, `colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * bpp;
  const rgba = Buffer.alloc(width * height * 4);
  let row = Buffer.alloc(stride), previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const line = raw.subarray(y * (stride + 1), (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? row[x - bpp] : 0, b = previous[x], c = x >= bpp ? previous[x - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][line[0]];
      row[x] = (line[1 + x] + predictor) & 0xFF;
    }
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      if (type === 3) {
        const p = row[x] * 3;
        rgba[i] = palette[p], rgba[i + 1] = palette[p + 1], rgba[i + 2] = palette[p + 2];
      } else {
        rgba[i] = row[x * bpp], rgba[i + 1] = row[x * bpp + 1], rgba[i + 2] = row[x * bpp + 2];
      }
      rgba[i + 3] = 255;
    }
    [row, previous] = [previous, row];
  }
  return { width, height, rgba };
}

// --- the page's side -------------------------------------------------------------

let server, origin, browser;
const failedRequests = [];  // every request the server could not answer

before(async () => {
  server = await serveSite(site, (url) => failedRequests.push(`404 ${url}`));
  origin = server.origin;
  browser = await openBrowser(engine, scratch);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const desktop = { width: 800, height: 600 };
const phone = { width: 390, height: 844, dpr: 3, touch: true };

// A page with nothing running yet (engines.mjs has what it can do).
async function openPage(screen = desktop, query = 'start=no') {
  const page = await browser.newPage(screen, `${origin}/?${query}`);
  await page.waitFor(() => document.querySelectorAll('#program option').length > 0);
  return page;
}

async function startAndWait(page, program, stopAt) {
  await page.evaluate(([p, n]) => window.orbitsPage.start(p, { stopAt: n }), [program, stopAt]);
  await page.waitFor((n) => window.orbitsPage.passes() === n, stopAt);
}

// The canvas's backing store, every pixel, as RGBA bytes (carried as base64).
// Starts a program and waits until it has run more than `passes` passes.
async function startRunning(page, program, passes) {
  await page.evaluate((p) => window.orbitsPage.start(p), program);
  await page.waitFor((n) => window.orbitsPage.passes() > n, passes);
}

// Resolves once the page has drawn `n` more animation frames: every frame
// the page asked for before has run.
function frames(page, n = 3) {
  return page.evaluate((count) => new Promise((resolve) => {
    const next = (left) => requestAnimationFrame(() => (left > 1 ? next(left - 1) : resolve()));
    next(count);
  }), n);
}

// The page's clock, held still at 0 (window.t) and moved on by the test.
const holdClock = (page) => page.evaluate(() => { window.t = 0; window.orbitsPage.useClock(() => window.t); });
const advanceClock = (page, ms) => page.evaluate((d) => { window.t += d; }, ms);

// The page hidden or shown, as a browser hides a page in a background tab.
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

async function canvasPixels(page) {
  const { width, height, base64 } = await page.evaluate(() => {
    const canvas = document.querySelector('#surface canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

function samePixels(got, want, what) {
  assert.equal(got.width, want.width, what + ': width');
  assert.equal(got.height, want.height, what + ': height');
  const differing = [];
  for (let i = 0; i < want.rgba.length && differing.length < 5; i += 4)
    if (got.rgba[i] !== want.rgba[i] || got.rgba[i + 1] !== want.rgba[i + 1] || got.rgba[i + 2] !== want.rgba[i + 2])
      differing.push(`(${(i / 4) % want.width},${Math.floor(i / 4 / want.width)})`);
  assert.deepEqual(differing, [], what + ': pixels that differ from the native picture');
}

// The programs' view centres, from their catalogue rows: the spatial
// programs' centre column and their two views' rows, the planar ones' centre.
const viewCentres = {
  'orbit3d-a': [320, 100, 320], 'orbit3d-b': [320, 50, 220], 'orbit3d-c': [320, 50, 220],
  'orbit2d-a': [200, 175], 'orbit2d-b': [149, 175], 'orbit2d-c': [250, 275], 'orbit2d-d': [149, 175],
  'orbit2d-e': [149, 175],
};

// The scene's box in surface pixels: the spatial views' labels (from the
// left edge) and discs of radius 45, the planar disc of radius 9.
function sceneBox(program) {
  const c = viewCentres[program];
  if (c.length === 3) return { x0: 0, y0: Math.max(0, c[1] - 45), x1: c[0] + 45, y1: c[2] + 45 };
  return { x0: c[0] - 9, y0: c[1] - 9, x1: c[0] + 9, y1: c[1] + 9 };
}

// The program's scene lies wholly inside the visible area, and each surface
// pixel is a whole number of device pixels on whole device pixels (where the
// screen allows at least one).
async function sceneInView(page, program, what) {
  const v = await page.evaluate(() => {
    const c = document.querySelector('#surface canvas'), box = c.getBoundingClientRect();
    const area = document.querySelector('#surface').getBoundingClientRect();
    return { left: box.left, top: box.top, css: box.width / c.width, cssY: box.height / c.height, dpr: devicePixelRatio,
             area: { left: area.left, top: area.top, right: area.right, bottom: area.bottom } };
  });
  const b = sceneBox(program);
  const x0 = v.left + b.x0 * v.css, y0 = v.top + b.y0 * v.css;
  const x1 = v.left + (b.x1 + 1) * v.css, y1 = v.top + (b.y1 + 1) * v.css;
  assert.ok(x0 >= v.area.left - 0.5 && y0 >= v.area.top - 0.5 && x1 <= v.area.right + 0.5 && y1 <= v.area.bottom + 0.5,
            `${program} ${what}: the scene ${x0},${y0}-${x1},${y1} in the area ${JSON.stringify(v.area)}`);
  // (Layout keeps sizes to 1/64 of a CSS pixel: a hair of slack.)
  const k = v.css * v.dpr;
  assert.ok(Math.abs(v.css / v.cssY - 1) < 1e-3, `${program} ${what}: square pixels`);
  if (k >= 1) {
    assert.ok(Math.abs(k - Math.round(k)) < 0.01, `${program} ${what}: ${k} device pixels a surface pixel`);
    assert.ok(Math.abs(v.left * v.dpr - Math.round(v.left * v.dpr)) < 0.05, `${program} ${what}: on device pixels`);
  }
}

describe('each program on the page', () => {
  for (const [program] of programs) {
    test(`${program}: the state and the picture after 600 passes are the native ones`, async () => {
      const page = await openPage();
      try {
        await startAndWait(page, program, 600);
        assert.equal(await page.evaluate(() => window.orbitsPage.state()), nativeState(program, 600));
        await frames(page);  // frames more: the count must stay at 600
        assert.equal(await page.evaluate(() => window.orbitsPage.passes()), 600);
        const got = await canvasPixels(page);
        samePixels(got, nativePicture(program, 600, got.width, got.height), program);
        assert.deepEqual((await page.messages()).filter((m) => m.startsWith('page error')), []);
      } finally {
        await page.close();
      }
    });
  }
});

describe('the page as a user meets it', () => {
  test('the address starts a program; its whole scene is in view, crisp', async () => {
    const page = await openPage(undefined, 'program=orbit3d-b');
    try {
      await page.waitFor(() => window.orbitsPage.passes() > 0);
      assert.equal(await page.value('#program'), 'orbit3d-b');
      await sceneInView(page, 'orbit3d-b', 'from the address');
    } finally {
      await page.close();
    }
  });

  test('at zoom 2 the surface shows at twice the fit, its pixels the native picture', async () => {
    const page = await openPage(undefined, 'program=orbit2d-a&zoom=2');
    try {
      await page.waitFor(() => window.orbitsPage.passes() > 0);
      assert.equal(await page.text('#zoom'), '200%');
      assert.equal(new URL(await page.address()).searchParams.get('zoom'), '2');
      await page.evaluate(() => window.orbitsPage.start('orbit2d-a', { stopAt: 300, zoom: 2 }));
      await page.waitFor(() => window.orbitsPage.passes() === 300);
      const got = await canvasPixels(page);
      samePixels(got, nativePicture('orbit2d-a', 300, got.width, got.height), 'zoom 2');
    } finally {
      await page.close();
    }
  });

  test('a key ends the program after its pass; the browser\'s keys do not; Go on takes it up where it ended', async () => {
    const page = await openPage();
    try {
      await startRunning(page, 'orbit3d-a', 50);
      // Modifier and lock keys alone, keys with Control, Alt or Meta, and
      // function keys. (Where the driver has no lock keys, without them.)
      const lockKeys = lacks.lockKeys ? [] : ['CapsLock', 'NumLock', 'ScrollLock'];
      for (const key of ['Shift', 'Control', 'Alt', ...lockKeys, 'Control+f', 'Alt+g', 'Meta+k', 'F2', 'F11'])
        await page.press(key);
      const before = await page.evaluate(() => window.orbitsPage.passes());
      await page.waitFor((n) => window.orbitsPage.passes() > n + 100, before);
      assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false, 'the browser\'s keys end nothing');
      await page.press('Escape');  // an ordinary key: the program's
      await page.waitFor(() => window.orbitsPage.ended());
      const stopped = await page.evaluate(() => window.orbitsPage.passes());
      await frames(page);
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), stopped, 'the count stops growing');
      assert.equal(await page.text('#status'), `orbit3d-a ended after ${stopped.toLocaleString('en')} passes.`);
      assert.equal(await page.count('#surface canvas'), 1, 'the picture stays');
      assert.equal(new URL(await page.address()).searchParams.get('pass'), String(stopped), 'the link names the pass');
      assert.equal(await page.evaluate(() => document.querySelector('#share').href), await page.address());
      assert.equal(await page.text('#pause'), 'Go on');
      await page.click('#pause');
      await page.waitFor((n) => window.orbitsPage.passes() > n + 20, stopped);
      assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false);
      await page.click('#pause');
      const paused = await page.evaluate(() => window.orbitsPage.passes());
      assert.equal(await page.evaluate(() => window.orbitsPage.state()), nativeState('orbit3d-a', paused),
                   'the run went on from where it ended');
    } finally {
      await page.close();
    }
  });

  test('a key pressed while the program is still loading ends it after its first pass', async () => {
    const page = await openPage();
    try {
      // In one task: the program cannot have loaded before the key.
      await page.evaluate(() => {
        window.orbitsPage.start('orbit2d-a');
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
      });
      await page.waitFor(() => window.orbitsPage.ended());
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), 1);
    } finally {
      await page.close();
    }
  });

  // A press on the picture at its centre, moved by each [dx, dy] in turn and
  // lifted, all in one task: lifted at once, whatever the machine's load.
  const pressInOneTask = (page, moves) => page.evaluate((moves) => {
    const area = document.querySelector('#surface'), box = area.getBoundingClientRect();
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    const at = (type, [dx, dy]) => area.dispatchEvent(new PointerEvent(type, {
      pointerId: 7, pointerType: 'touch', isPrimary: true, clientX: x + dx, clientY: y + dy, bubbles: true,
      cancelable: true }));
    at('pointerdown', [0, 0]);
    for (const move of moves) at('pointermove', move);
    at('pointerup', moves.length ? moves[moves.length - 1] : [0, 0]);
  }, moves);

  test('on a phone, a tap on the picture ends the program; a press that moves 4 px is no drag but a tap', async () => {
    const page = await openPage(phone);
    try {
      await startRunning(page, 'orbit2d-c', 20);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, 'the page fits the phone');
      await sceneInView(page, 'orbit2d-c', 'on the phone');
      await pressInOneTask(page, []);
      await page.waitFor(() => window.orbitsPage.ended());
      await page.click('#pause');  // Go on
      await page.waitFor(() => !window.orbitsPage.ended());
      const left = await page.evaluate(() => document.querySelector('#surface canvas').getBoundingClientRect().left);
      // A finger's wobble.
      await pressInOneTask(page, [[3, 1], [4, 2]]);
      await page.waitFor(() => window.orbitsPage.ended());
      assert.equal(await page.evaluate(() => document.querySelector('#surface canvas').getBoundingClientRect().left),
                   left, 'the picture did not move');
    } finally {
      await page.close();
    }
  });

  test('while the page is hidden the program pauses, and it takes up again with no burst of owed passes', async () => {
    const page = await openPage();
    try {
      await startRunning(page, 'orbit3d-a', 50);
      await holdClock(page);
      await frames(page);  // whatever was owed before is run
      // Hidden as a browser hides a page in a background tab (its frames may
      // go on here: the page must not run passes in them).
      await setHidden(page, true);
      const hidden = await page.evaluate(() => window.orbitsPage.passes());
      await advanceClock(page, 1000);
      await frames(page);
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), hidden, 'no pass while hidden');
      await setHidden(page, false);
      await advanceClock(page, 30);
      // A pass a millisecond from where it was, not the second hidden on top.
      await page.waitFor((n) => window.orbitsPage.passes() >= n + 30, hidden);
      await frames(page);
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), hidden + 30, 'the 30 ms seen, no more');
    } finally {
      await page.close();
    }
  });

  test('a run-time fault takes the picture away and shows the report, as the native programs print it', async () => {
    const page = await openPage();
    try {
      await startAndWait(page, 'orbit2d-b', 10);
      // Body 2 on body 1, the stop lifted: the next pass steps two bodies at one point.
      await page.evaluate(() => { window.orbitsPage.collide(); window.orbitsPage.resume(); });
      await page.waitFor(() => window.orbitsPage.ended());
      const report = await page.text('#report');
      assert.match(report, /^Runtime error 207 at (0x[0-9A-F]{8})\n {2}\1\n$/);
      assert.ok(await page.visible('#report'));
      assert.equal(await page.count('#surface canvas'), 0, 'the canvas is gone');
      assert.ok((await page.messages()).includes(report), 'the report is on the browser console too');
      assert.match(await page.text('#status'), /^orbit2d-b stopped with a run-time error after 10 passes\.$/);
    } finally {
      await page.close();
    }
  });
});

describe('the page explains itself and keeps its keys', () => {
  test('a heading, what the programs show and a legend; every file it asks for is there', async () => {
    failedRequests.length = 0;
    const page = await openPage({ width: 1280, height: 800 });
    try {
      assert.equal(await page.text('h1'), 'orbits');
      const about = await page.text('#about');
      for (const words of ['the xz plane', 'the xy plane', 'body 1', 'body 2', 'the centre'])
        assert.ok(about.includes(words), `the page says "${words}"`);
      // Open, the explanation scrolls within part of the window: the picture keeps the rest.
      await page.click('#about summary');
      const [open, area] = await page.evaluate(() => [document.querySelector('#about').getBoundingClientRect().height,
                                                      document.querySelector('#surface').getBoundingClientRect().height]);
      assert.ok(open <= 0.4 * 800 + 1 && area > 0.4 * 800, `the explanation ${open} px, the picture ${area} px`);
      assert.equal(await page.evaluate(() => document.querySelector('link[rel=icon]').href), `${origin}/favicon.svg`);
      // (A browser asks for the icon when it likes, or never: it is asked for here.)
      assert.equal(await page.evaluate(async () => (await fetch(document.querySelector('link[rel=icon]').href)).status),
                   200, 'the icon');
      await page.waitFor(() => document.readyState === 'complete');
      assert.deepEqual(failedRequests, []);
    } finally {
      await page.close();
    }
  });

  test('the check of this browser finds every program identical to the native build', async () => {
    const page = await openPage();
    try {
      await page.click('#about summary');
      await page.click('#check');
      await page.waitFor((n) => document.querySelectorAll('#check-results li').length === n &&
                                !document.querySelector('#check').disabled, programs.length, 120000);
      const lines = await page.evaluate(() => [...document.querySelectorAll('#check-results li')].map((l) => l.textContent));
      assert.deepEqual(lines, programs.map(([p]) => `${p}: identical to the native build, every state to pass 10,000.`));
    } finally {
      await page.close();
    }
  });

  test('beside the chooser, the chosen program in words: its forces and its starting state', async () => {
    const page = await openPage(desktop, 'start=no&program=orbit2d-a');
    try {
      assert.equal(await page.evaluate(() => document.querySelector('#program-details').open), false, 'closed at first');
      await page.click('#program-details summary');
      // From the catalogue's rows, by hand.
      assert.equal(await page.text('#program-about'), 'The centre pulls each body with 1000. Body 1 is pulled ' +
        'toward body 2 with 90; body 2 is pulled toward body 1 with 100. Body 1 starts at (415, -60), moving ' +
        '(-1.8, -1.8); body 2 at (400, -60), moving (-1.8, 1.2).');
      await page.select('#program', 'orbit2d-e');
      assert.equal(await page.text('#program-about'), 'The centre pulls each body with 1000. The bodies do not feel ' +
        'each other: each moves about the centre alone. Body 1 starts at (250, 0), moving (0, -1); body 2 at ' +
        '(1000, 50), moving (-5, 0).');
    } finally {
      await page.close();
    }
  });

  test('opened as a file it says it must be served; a zoom it does not offer is said', async () => {
    const page = await browser.newPage(desktop, 'file://' + path.resolve(site, 'index.html'));
    try {
      await page.waitFor(() => document.querySelector('#status').textContent.includes('served'));
      assert.match(await page.text('#status'), /scripts\/web\.sh/);
    } finally {
      await page.close();
    }
  });

  test('any zoom from 1/8 to 16 is taken from the address, − and + stop at the ends; what is not offered is said', async () => {
    // [the query, the zoom shown, + and − enabled, the status]
    const cases = [
      ['zoom=5&program=orbit2d-a', '500%', [true, true], /^orbit2d-a is running\.$/],
      ['zoom=16&program=orbit2d-a', '1600%', [false, true], /^orbit2d-a is running\.$/],
      ['zoom=0.125&program=orbit2d-a', '13%', [true, false], /^orbit2d-a is running\.$/],
      ['zoom=40&program=orbit2d-a', '100%', [true, true], /^orbit2d-a is running\. Zoom 40 is not offered \(1\/8 to 16 times the fit\)/],
      ['pass=-5&program=orbit2d-a', '100%', [true, true], /^orbit2d-a is running\. Pass -5 is negative: from the start\.$/],
    ];
    for (const [query, zoom, [zoomIn, zoomOut], status] of cases) {
      const page = await openPage(undefined, query);
      try {
        await page.waitFor(() => window.orbitsPage.passes() > 0);
        assert.equal(await page.text('#zoom'), zoom, query);
        assert.deepEqual(await page.evaluate(() => [!document.querySelector('#zoom-in').disabled,
                                                    !document.querySelector('#zoom-out').disabled]),
                         [zoomIn, zoomOut], `${query}: + and −`);
        assert.match(await page.text('#status'), status);
      } finally {
        await page.close();
      }
    }
    const waiting = await openPage(undefined, 'start=no&program=orbit2d-d');
    try {
      assert.equal(await waiting.text('#status'), 'Start runs orbit2d-d.');
      assert.equal(await waiting.text('#hint'), '');
    } finally {
      await waiting.close();
    }
  });

  test('Tab and the keys of a focused control are the control\'s; Enter on Restart restarts; a key on the page ends the run', async () => {
    const page = await openPage();
    try {
      await startRunning(page, 'orbit3d-a', 50);
      assert.equal(await page.text('#chooser button'), 'Restart');
      // Back and forth among the controls (a Shift+Tab from the first one
      // would leave the page, where no key reaches it).
      await page.focus('#program');
      for (let i = 0; i < 6; i++) await page.press(i % 2 ? 'Shift+Tab' : 'Tab');
      for (let i = 0; i < 4; i++) await page.press('Tab');
      await page.focus('#program');
      await page.press('ArrowDown');
      const before = await page.evaluate(() => window.orbitsPage.passes());
      await page.waitFor((n) => window.orbitsPage.passes() > n + 100, before);
      assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false, 'Tab and the chooser\'s keys end nothing');
      await page.select('#program', 'orbit3d-a');
      await page.focus('#chooser button');
      const running = await page.evaluate(() => window.orbitsPage.passes());
      await page.press('Enter');
      await page.waitFor((n) => window.orbitsPage.passes() < n, running);
      assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false, 'Enter restarted the run');
      await page.evaluate(() => document.activeElement.blur());
      await page.press('x');
      await page.waitFor(() => window.orbitsPage.ended());
      assert.equal(await page.text('#chooser button'), 'Start');
      assert.match(await page.text('#hint'), /^A key ended the program\. Go on takes it up where it ended/);
    } finally {
      await page.close();
    }
  });

  test('the surface is measured once the last report and status are gone', async () => {
    const long = 'x'.repeat(6000);
    for (const [options, query] of [[undefined, 'start=no'], [undefined, `program=${long}`],
                                    [phone, 'program=nothing-here']]) {
      const page = await openPage(options, query);
      try {
        if (query === 'start=no') {  // after a fault's report
          await startAndWait(page, 'orbit2d-b', 10);
          await page.evaluate(() => { window.orbitsPage.collide(); window.orbitsPage.resume(); });
          await page.waitFor(() => window.orbitsPage.ended());
        }
        await startRunning(page, 'orbit2d-a', 5);
        // Nothing but the bar takes room from the area: it reaches down to the
        // window's bottom.
        const [areaTop, areaBottom, barBottom, bottom] = await page.evaluate(() => {
          const area = document.querySelector('#surface').getBoundingClientRect();
          return [area.top, area.bottom, document.querySelector('header').getBoundingClientRect().bottom,
                  window.innerHeight];
        });
        assert.ok(Math.abs(areaTop - barBottom) < 1 && Math.abs(areaBottom - bottom) < 1,
                  `${query.slice(0, 30)}: the area ${areaTop}-${areaBottom}, the bar's bottom ${barBottom}, the window ${bottom}`);
        await sceneInView(page, 'orbit2d-a', query.slice(0, 30));
      } finally {
        await page.close();
      }
    }
  });

  test('a run started while the page is hidden waits, paused, until the page is seen', async () => {
    const page = await openPage();
    try {
      await setHidden(page, true);
      await page.evaluate(() => window.orbitsPage.start('orbit3d-b'));
      await page.waitFor(() => document.querySelector('#chooser button').textContent === 'Restart');  // started
      await frames(page);
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), 0, 'no pass while hidden');
      await setHidden(page, false);
      await page.waitFor(() => window.orbitsPage.passes() > 0);
    } finally {
      await page.close();
    }
  });
});

describe('the picture fits every screen; zoom and pan leave the run alone', () => {
  const screens = {
    'a 1280x800 desktop': { width: 1280, height: 800 },
    'a laptop at 150%': { width: 1280, height: 720, dpr: 1.5 },
    'a phone, portrait': phone,
    'a phone, landscape': { ...phone, width: 844, height: 390 },
  };
  for (const [screen, options] of Object.entries(screens)) {
    const skip = options.dpr % 1 ? lacks.fractionalDpr : undefined;
    test(`on ${screen} every program's scene is in view, crisp`, { skip }, async () => {
      const page = await openPage(options);
      try {
        for (const [program] of programs) {
          await startRunning(page, program, 3);
          await sceneInView(page, program, screen);
        }
      } finally {
        await page.close();
      }
    });
  }

  // On a phone either way up: the bar takes a small part of the screen
  // (upright at most a fifth, on its side at most a quarter), every control
  // is a finger's size (44 CSS px each way), the controls work, and neither a
  // message that wraps nor an open panel moves the picture: the panel opens
  // over it and scrolls on its own.
  const phones = { 'a phone, portrait': [phone, 1 / 5], 'a phone, landscape': [{ ...phone, width: 844, height: 390 }, 1 / 4] };
  for (const [screen, [options, most]] of Object.entries(phones)) {
    test(`on ${screen} the bar is small, its controls a finger's size, and an open panel scrolls over the picture`, async () => {
      const page = await openPage(options);
      // The visible controls (the summary alone of a closed panel) smaller
      // than a finger, and the picture's place.
      const small = () => page.evaluate(() => [...document.querySelectorAll(
        'header button, header select, header input, header summary, header a[href]')].filter((e) => {
        const closed = e.closest('details:not([open])');
        if (e.getClientRects().length === 0 || getComputedStyle(e).visibility === 'hidden' ||
            (closed && e.parentElement !== closed)) return false;
        const r = e.getBoundingClientRect();
        return r.width < 44 || r.height < 44;
      }).map((e) => `${e.id || e.textContent.trim() || e.tagName}: ${e.getBoundingClientRect().width}x${e.getBoundingClientRect().height}`));
      const picture = () => page.evaluate(() => {
        const r = document.querySelector('#surface canvas').getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      });
      try {
        await startRunning(page, 'orbit2d-c', 3);
        const bar = (await page.box('header')).height;
        assert.ok(bar <= options.height * most, `the bar takes ${bar} of ${options.height} CSS px`);
        assert.deepEqual(await small(), [], 'controls smaller than 44 x 44');
        assert.equal(await page.visible('#full-screen'), await page.evaluate(() => document.fullscreenEnabled === true),
                     'full screen offered where the browser has it');
        // The player's and the view's icons do what their words say.
        await page.click('#pause');
        await page.waitFor(() => window.orbitsPage.paused());
        const paused = await page.evaluate(() => window.orbitsPage.passes());
        await page.click('#step');
        await page.waitFor((n) => window.orbitsPage.passes() === n + 1, paused);
        await page.click('#zoom-in');
        await page.waitFor(() => document.querySelector('#zoom').textContent === '200%');
        await page.click('#fit');
        await page.waitFor(() => document.querySelector('#zoom').textContent === '100%');
        const before = await picture();
        // More: the rest of the controls, each a finger's size too.
        await page.click('#more');
        await page.waitFor(() => document.querySelector('#more-panel').getClientRects().length > 0);
        assert.deepEqual(await small(), [], 'in the panel, controls smaller than 44 x 44');
        // A message that wraps (a goal that is no pass, said) takes no more of the bar.
        await page.fill('#goal', 'twelve thousand three hundred and forty-five');
        await page.click('#goto button');
        await page.waitFor(() => document.querySelector('#status').textContent.startsWith('Pass twelve'));
        assert.ok(await page.evaluate(() => document.querySelector('#hint').getBoundingClientRect().bottom >
                                            document.querySelector('#counter').getBoundingClientRect().bottom + 5),
                  'what the page says wraps');
        assert.equal((await page.box('header')).height, bar, 'the bar\'s height with a message that wraps');
        // What is this?, open: the panel scrolls, the page does not, and the
        // picture stays where it was, part of it seen below the panel.
        await page.evaluate(() => document.querySelector('#about summary').scrollIntoView({ block: 'nearest' }));
        await page.click('#about summary');
        await page.waitFor(() => document.querySelector('#about').open);
        const panel = await page.evaluate(() => {
          const e = document.querySelector('#more-panel');
          return { bottom: e.getBoundingClientRect().bottom, scrolls: e.scrollHeight > e.clientHeight,
                   page: document.scrollingElement.scrollHeight };
        });
        assert.ok(panel.scrolls, 'the panel scrolls on its own');
        assert.ok(panel.bottom < options.height - 44, `the panel reaches ${panel.bottom} of ${options.height}`);
        assert.equal(panel.page, options.height, 'the page itself does not scroll');
        assert.deepEqual(await picture(), before, 'the picture did not move');
        assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false, 'no control ended the run');
      } finally {
        await page.close();
      }
    });
  }

  // What moves is seen on a phone: orbit2d-a's, -d's and -e's fit is on the
  // region where their bodies spend the start of their run (a circle of 120,
  // 160 and 250 about the centre, rows divided by 1.3456, a body's square 2
  // further), not on a body that leaves. Device pixels a surface pixel, worked
  // out by hand from those boxes and the area the bar leaves (390 x 705 and
  // 844 x 299 CSS px at 3 device pixels each):
  //   orbit2d-a  245 x 183: min(1170/245, 2115/183) = 4.8; min(2532/245, 897/183) = 4.9
  //   orbit2d-d  312 x 243 (from column 0): min(3.75, 8.7); min(8.1, 3.69)
  //   orbit2d-e  402 x 364 (from 0, 0): min(2.9, 5.8); min(6.3, 2.46)
  // Body 1 stays and leaves its trail, the programs' blue: all of it in view,
  // and no speck (at least a sixth of the area's narrower side across).
  const fits = [['orbit2d-a', 4], ['orbit2d-d', 3], ['orbit2d-e', 2]];
  for (const [screen, [options]] of Object.entries(phones)) {
    test(`on ${screen} what moves is seen: the fit of the programs whose bodies leave their first places`, async () => {
      const page = await openPage(options);
      try {
        for (const [program, k] of fits) {
          await startAndWait(page, program, 2000);
          await frames(page);
          assert.equal(await page.evaluate(() => window.orbitsPage.scale()), k, `${program}: device pixels a pixel`);
          const trail = await page.evaluate(() => {
            const c = document.querySelector('#surface canvas'), box = c.getBoundingClientRect();
            const area = document.querySelector('#surface').getBoundingClientRect();
            const css = box.width / c.width, d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let lit = 0, unseen = 0, x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
            for (let y = 0; y < c.height; y++)
              for (let x = 0; x < c.width; x++) {
                const p = (y * c.width + x) * 4;
                if (d[p] !== 0 || d[p + 1] !== 0 || d[p + 2] !== 168) continue;
                lit++;
                const cx = box.left + x * css, cy = box.top + y * css;
                if (cx < area.left || cy < area.top || cx + css > area.right || cy + css > area.bottom) unseen++;
                x0 = Math.min(x0, cx), x1 = Math.max(x1, cx), y0 = Math.min(y0, cy), y1 = Math.max(y1, cy);
              }
            return { lit, unseen, across: Math.max(x1 - x0, y1 - y0), side: Math.min(area.width, area.height) };
          });
          assert.ok(trail.lit > 50, `${program}: ${trail.lit} pixels of body 1's trail`);
          assert.equal(trail.unseen, 0, `${program}: pixels of body 1's trail out of view`);
          assert.ok(trail.across >= trail.side / 6, `${program}: body 1's trail ${trail.across} CSS px across`);
        }
      } finally {
        await page.close();
      }
    });
  }

  test('below a device pixel a surface pixel no lit pixel is lost', async () => {
    // At zoom 1/2 every program's scene is below a device pixel a pixel
    // here: a planar one (one-pixel trails) and a spatial one.
    for (const [program, query] of [['orbit2d-c', 'program=orbit2d-c&zoom=0.5'],
                                    ['orbit3d-a', 'program=orbit3d-a&zoom=0.5']]) {
      const page = await openPage(desktop, `${query}&start=no`);
      try {
        const zoom = Number(new URLSearchParams(query).get('zoom') ?? 1);
        await page.evaluate(([p, z]) => window.orbitsPage.start(p, { stopAt: 3000, zoom: z }), [program, zoom]);
        await page.waitFor(() => window.orbitsPage.passes() === 3000);
        await frames(page);
        const { k, lost, lit, shown } = await page.evaluate(() => {
          const [surface, reduced] = document.querySelectorAll('#surface canvas');
          const k = window.orbitsPage.scale();
          const s = surface.getContext('2d').getImageData(0, 0, surface.width, surface.height).data;
          const r = reduced.getContext('2d').getImageData(0, 0, reduced.width, reduced.height).data;
          let lost = 0, lit = 0;
          for (let y = 0; y < surface.height; y++)
            for (let x = 0; x < surface.width; x++) {
              const p = (y * surface.width + x) * 4;
              if (s[p] + s[p + 1] + s[p + 2] === 0) continue;
              lit++;
              const q = (Math.floor(y * k + 1e-9) * reduced.width + Math.floor(x * k + 1e-9)) * 4;
              if (r[q] + r[q + 1] + r[q + 2] < s[p] + s[p + 1] + s[p + 2]) lost++;
            }
          return { k, lost, lit, shown: getComputedStyle(reduced).visibility !== 'hidden' &&
                                          getComputedStyle(surface).visibility === 'hidden' };
        });
        assert.ok(k < 1, `${program}: ${k} device pixels a pixel`);
        assert.ok(lit > 100, `${program}: ${lit} lit pixels`);
        assert.equal(lost, 0, `${program}: lit pixels shown darker or not at all`);
        assert.ok(shown, 'the reduced picture is the one seen');
        await page.click('#zoom-in');
        await page.click('#zoom-in');
        assert.equal(await page.count('#surface canvas'), 1, 'at a device pixel or more, the surface alone');
      } finally {
        await page.close();
      }
    }
  });

  test('the wheel zooms about the pointer: the surface pixel under it stays under it', async () => {
    const page = await openPage();
    try {
      await startAndWait(page, 'orbit2d-a', 200);
      const canvas = () => page.evaluate(() => {
        const c = document.querySelector('#surface canvas'), r = c.getBoundingClientRect();
        return { left: r.left, top: r.top, css: r.width / c.width };
      });
      const area = await page.box('#surface');
      const at = { x: Math.round(area.x + area.width / 3), y: Math.round(area.y + area.height / 3) };
      const before = await canvas();
      await page.wheel(at, -100);  // away from the user: in
      await page.waitFor(() => document.querySelector('#zoom').textContent === '200%');
      const after = await canvas();
      // (Twice the fit, taken to whole device pixels a pixel.)
      assert.equal(after.css * await page.evaluate(() => devicePixelRatio), Math.round(2 * before.css),
                   `${before.css} to ${after.css} CSS pixels a pixel`);
      for (const [axis, edge] of [['x', 'left'], ['y', 'top']]) {
        const under = (c) => (at[axis] - c[edge]) / c.css;  // the surface coordinate under the pointer
        assert.ok(Math.abs(under(after) - under(before)) < 1, `${axis}: ${under(before)} then ${under(after)}`);
      }
      assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false, 'the wheel ended nothing');
    } finally {
      await page.close();
    }
  });

  test('on a phone, two fingers pinch to zoom in and out, following the fingers; a pinch is no tap', { skip: lacks.multiTouch }, async () => {
    const page = await openPage(phone);
    try {
      await startRunning(page, 'orbit2d-c', 20);
      const area = await page.box('#surface');
      const at = { x: area.x + area.width / 2, y: area.y + area.height / 2 };
      // The zoom follows the fingers: twice as far apart, twice the zoom.
      for (const [from, to, zoom] of [[60, 120, '200%'], [120, 60, '100%'], [100, 150, '150%'], [150, 75, '75%']]) {
        await page.pinch(at, from, to, 6);
        await page.waitFor((z) => document.querySelector('#zoom').textContent === z, zoom);
      }
      // Passes after the pinch: a key it had made would have ended the run.
      const after = await page.evaluate(() => window.orbitsPage.passes());
      await page.waitFor((n) => window.orbitsPage.passes() > n + 2, after);
      assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false, 'the pinch ended nothing');
    } finally {
      await page.close();
    }
  });

  test('zoom in, pan and fit change neither the run nor its pixels; a drag does not end it', async () => {
    const page = await openPage();
    try {
      await startAndWait(page, 'orbit3d-a', 400);
      const before = await page.evaluate(() => document.querySelector('#surface canvas').getBoundingClientRect().width);
      await page.click('#zoom-in');
      assert.equal(await page.text('#zoom'), '200%');
      const zoomed = await page.evaluate(() => document.querySelector('#surface canvas').getBoundingClientRect().width);
      assert.ok(Math.abs(zoomed / before - 2) < 1e-6, `zoomed in: ${before} to ${zoomed}`);
      const area = await page.box('#surface');
      await page.drag({ x: area.x + 100, y: area.y + 100 }, { x: area.x + 160, y: area.y + 130 }, 5);
      const left = await page.evaluate(() => document.querySelector('#surface canvas').getBoundingClientRect().left);
      // The link names the view: the surface point in the middle of the area.
      const centre = new URL(await page.address()).searchParams.get('centre');
      assert.ok(centre, 'the address names the centre');
      const [x, y] = centre.split(',').map(Number);
      const canvas = await page.box('#surface canvas');
      const css = canvas.width / await page.evaluate(() => document.querySelector('#surface canvas').width);
      const middle = { x: area.x + area.width / 2, y: area.y + area.height / 2 };
      // (The canvas's corner is put on a whole device pixel: half a CSS pixel of slack.)
      const slack = 0.5 / css + 0.05;
      assert.ok(Math.abs(x - (middle.x - canvas.x) / css) < slack && Math.abs(y - (middle.y - canvas.y) / css) < slack,
                `centre ${centre}: ${(middle.x - canvas.x) / css},${(middle.y - canvas.y) / css}`);
      await page.click('#fit');
      assert.equal(new URL(await page.address()).searchParams.get('centre'), null, 'fitted: no centre');
      assert.notEqual(left, await page.evaluate(() => document.querySelector('#surface canvas').getBoundingClientRect().left));
      await sceneInView(page, 'orbit3d-a', 'fitted again');
      assert.equal(await page.evaluate(() => window.orbitsPage.ended()), false, 'the drag ended nothing');
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), 400, 'the run neither restarted nor moved on');
      const got = await canvasPixels(page);
      samePixels(got, nativePicture('orbit3d-a', 400, got.width, got.height), 'after zoom, pan and fit');
    } finally {
      await page.close();
    }
  });
});

describe('a page people keep', () => {
  test('installable, and kept whole: loaded once, it starts a program again offline', { skip: lacks.offline }, async () => {
    const page = await openPage(desktop, 'program=orbit2d-a');
    try {
      await page.waitFor(() => window.orbitsPage.passes() > 0);
      const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href))
        .json());
      assert.deepEqual([manifest.short_name, manifest.start_url, manifest.display, manifest.icons[0].src],
                       ['orbits', './', 'standalone', 'favicon.svg']);
      await page.waitFor(() => navigator.serviceWorker.controller !== null);
      // The cache's name carries the build's version (the tool's) and a fingerprint of the site.
      const version = execFileSync(native, ['--version'], { encoding: 'utf8' }).split(' ')[1];
      const caches = await page.evaluate(() => caches.keys());
      assert.equal(caches.length, 1, caches.join(' '));
      assert.match(caches[0], new RegExp(`^orbits-${version.replaceAll('.', '\\.')}-[0-9a-f]{12}$`));
      await page.offline(true);
      await page.goto(`${origin}/?program=orbit3d-b`);
      await page.waitFor(() => window.orbitsPage.passes() > 0);
      assert.equal(await page.text('#status'), 'orbit3d-b is running.');
      assert.equal(await page.evaluate(async () => (await fetch('check.txt')).ok), true, 'the check\'s file too');
    } finally {
      await page.offline(false);
      await page.close();
    }
  });
});

describe('the page for everyone', () => {
  // axe-core, the accessibility checker, on the page before, during and
  // after a run.
  const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  async function violations(page) {
    await page.addScript(axe);
    return page.evaluate(async () => {
      const result = await window.axe.run(document);
      return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
    });
  }

  test('axe-core finds no violation before, during (the numbers open too) and after a run', async () => {
    const page = await openPage({ width: 1280, height: 800 });
    try {
      assert.deepEqual(await violations(page), [], 'before');
      await startRunning(page, 'orbit2d-a', 20);
      assert.deepEqual(await violations(page), [], 'during');
      await page.click('#numbers summary');
      await page.waitFor(() => document.querySelector('#numbers [data-name="pass"]') !== null);
      assert.deepEqual(await violations(page), [], 'with the numbers open');
      await page.evaluate(() => document.activeElement.blur());
      await page.press('x');
      await page.waitFor(() => window.orbitsPage.ended());
      assert.deepEqual(await violations(page), [], 'after');
    } finally {
      await page.close();
    }
  });

  test('axe-core finds no violation in the phone\'s bar, its icons and its panel open', async () => {
    const page = await openPage(phone);
    try {
      await startRunning(page, 'orbit2d-a', 20);
      assert.deepEqual(await violations(page), [], 'the icons');
      await page.click('#more');
      await page.evaluate(() => document.querySelector('#about summary').scrollIntoView({ block: 'nearest' }));
      await page.click('#about summary');
      await page.waitFor(() => document.querySelector('#about').open);
      assert.deepEqual(await violations(page), [], 'with More and What is this? open');
    } finally {
      await page.close();
    }
  });
});

describe('the player around the program', () => {
  // The native state after `passes` steps: line `passes` of the trace.
  const stateAfter = (program, passes) => nativeState(program, passes);

  test('pause stops the count; a step adds exactly one pass, the native next state', async () => {
    const page = await openPage();
    try {
      await startRunning(page, 'orbit2d-d', 30);
      await page.click('#pause');
      const paused = await page.evaluate(() => window.orbitsPage.passes());
      await frames(page);
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), paused, 'no pass while paused');
      assert.equal(await page.text('#pause'), 'Resume');
      assert.match(await page.text('#status'), new RegExp(`orbit2d-d is paused at pass ${paused}`));
      assert.equal(new URL(await page.address()).searchParams.get('pass'), String(paused), 'the address names the pass');
      await page.click('#step');
      assert.equal(await page.evaluate(() => window.orbitsPage.passes()), paused + 1);
      assert.equal(await page.evaluate(() => window.orbitsPage.state()), stateAfter('orbit2d-d', paused + 1));
      await page.click('#pause');
      await page.waitFor((n) => window.orbitsPage.passes() > n + 10, paused + 1);
      assert.equal(new URL(await page.address()).searchParams.get('pass'), null, 'running: no pass in the address');
    } finally {
      await page.close();
    }
  });

  test('at 100x the page owes 100 passes for each pass it owes at the program\'s pace, by its own clock', async () => {
    const page = await openPage();
    try {
      for (const [program, delay] of [['orbit3d-b', 1], ['orbit2d-b', 3]]) {
        await holdClock(page);
        await page.evaluate((p) => window.orbitsPage.start(p), program);
        await page.waitFor(() => document.querySelector('#chooser button').textContent === 'Restart');
        const owedAt = async (speed, ms) => {
          await page.select('#speed', speed);
          const before = await page.evaluate(() => window.orbitsPage.passes());
          for (let advanced = 0; advanced < ms; advanced += 6) {
            await advanceClock(page, 6);
            const expected = Math.floor((advanced + 6) * Number(speed) / delay);
            await page.waitFor(([b, n]) => window.orbitsPage.passes() - b >= n, [before, expected]);
          }
          await frames(page);  // frames with the clock still: nothing more is owed
          return (await page.evaluate(() => window.orbitsPage.passes())) - before;
        };
        const atPace = await owedAt('1', 60);
        const atHundred = await owedAt('100', 60);
        assert.equal(atPace, Math.floor(60 / delay), `${program}: at its pace`);
        assert.equal(atHundred, Math.floor(60 * 100 / delay), `${program}: at 100x`);
        await page.select('#speed', '1');
      }
    } finally {
      await page.close();
    }
  });

  test('Back returns to each program chosen and each pass paused at', async () => {
    const page = await openPage(desktop, 'program=orbit2d-a');
    const at = async () => {
      const a = new URL(await page.address()).searchParams;
      return [a.get('program'), a.get('pass')];
    };
    const back = () => page.evaluate(() => history.back());
    try {
      await page.waitFor(() => window.orbitsPage.passes() > 0);
      await page.select('#program', 'orbit3d-b');
      await page.click('#chooser button');
      await page.waitFor(() => new URL(location.href).searchParams.get('program') === 'orbit3d-b');
      await page.waitFor(() => window.orbitsPage.passes() > 20);
      await page.click('#pause');
      const first = await page.evaluate(() => window.orbitsPage.passes());
      await page.click('#pause');  // Resume
      await page.waitFor((n) => window.orbitsPage.passes() > n + 20, first);
      await page.click('#pause');
      const second = await page.evaluate(() => window.orbitsPage.passes());
      assert.deepEqual(await at(), ['orbit3d-b', String(second)]);
      await back();  // to the run going on: it resumes
      await page.waitFor((n) => !window.orbitsPage.paused() && window.orbitsPage.passes() > n, second);
      assert.deepEqual(await at(), ['orbit3d-b', null]);
      await back();  // to the first pause: a pass behind, so from the start, to there
      await page.waitFor((n) => window.orbitsPage.paused() && window.orbitsPage.passes() === n, first);
      assert.equal(await page.evaluate(() => window.orbitsPage.state()), nativeState('orbit3d-b', first));
      assert.deepEqual(await at(), ['orbit3d-b', String(first)]);
      await back();
      await page.waitFor((n) => !window.orbitsPage.paused() && window.orbitsPage.passes() > n, first);
      await back();  // the program before
      await page.waitFor(() => new URL(location.href).searchParams.get('program') === 'orbit2d-a');
      await page.waitFor(() => /^orbit2d-a is running\.$/.test(document.querySelector('#status').textContent));
      assert.equal(await page.value('#program'), 'orbit2d-a');
      await page.evaluate(() => history.forward());
      await page.waitFor(() => new URL(location.href).searchParams.get('program') === 'orbit3d-b');
      assert.match(await page.address(), /^http:\/\/127\.0\.0\.1:\d+\/\?/, 'still the page');
    } finally {
      await page.close();
    }
  });

  test('an empty or far goal is said and nothing is thrown away; a pause on the way says where it stopped', async () => {
    const page = await openPage(desktop, 'program=orbit2d-b&pass=60000');
    try {
      await page.waitFor(() => window.orbitsPage.paused() && window.orbitsPage.passes() === 60000, null, 120000);
      await page.fill('#goal', '');
      await page.click('#goto button');
      assert.equal(await page.text('#status'), 'Go to pass needs the pass to go to: type it, then Go.');
      await page.fill('#goal', '-5');
      await page.click('#goto button');
      assert.equal(await page.text('#status'), 'Pass -5 is negative: Go to pass takes a whole number, 0 or more.');
      // 60,000 passes at full speed measured the machine's speed.
      await page.fill('#goal', '1,000,001,000,000');
      await page.click('#goto button');
      assert.match(await page.text('#status'), new RegExp('^Going to pass 1,000,001,000,000 takes about [1-9][0-9]* ' +
        '(days|hours [0-9]+ minutes|hours) at this machine\'s speed \\([1-9][0-9,]* passes a second\\)\\. ' +
        'Go again to go; Pause stops it on the way\\.$'));
      await frames(page);
      assert.deepEqual(await page.evaluate(() => [window.orbitsPage.paused(), window.orbitsPage.passes()]), [true, 60000],
                       'nothing ran');
      await page.click('#goto button');  // Go again: it goes
      await page.waitFor(() => /is going to pass 1,000,001,000,000: [0-9]+%, about .+ left\.$/.test(
        document.querySelector('#status').textContent));
      await page.click('#pause');
      const paused = await page.evaluate(() => window.orbitsPage.passes());
      assert.equal(await page.text('#status'), `orbit2d-b is paused at pass ${paused.toLocaleString('en')}.`);
      await frames(page);
      assert.equal(await page.text('#status'), `orbit2d-b is paused at pass ${paused.toLocaleString('en')}.`,
                   'the going is no longer said');
    } finally {
      await page.close();
    }
  });

  test('the numbers panel shows the exact state of the native trace at the pass, and energy where it is kept', async () => {
    // [program, pass, what the panel says of energy]
    for (const [program, passes] of [['orbit3d-c', 5000], ['orbit2d-d', 3000], ['orbit2d-a', 4248]]) {
      const page = await openPage(desktop, `program=${program}&pass=${passes}`);
      try {
        await page.waitFor((n) => window.orbitsPage.paused() && window.orbitsPage.passes() === n, passes);
        assert.equal(await page.evaluate(() => document.querySelector('#numbers').open), false, 'closed at first');
        await page.click('#numbers summary');
        await page.waitFor(() => document.querySelector('#numbers [data-name="pass"]') !== null);
        const shown = await page.evaluate(() => Object.fromEntries(
          [...document.querySelectorAll('#numbers [data-name]')].map((e) => [e.dataset.name, e.textContent])));
        const [header, , line] = execFileSync(native, ['trace', program, '--steps', String(passes), '--every',
                                                       String(passes), '--format', 'csv'], { encoding: 'utf8' })
          .trim().split('\n');
        const names = header.split(','), csv = line.split(',');
        assert.equal(shown.pass, passes.toLocaleString('en'));
        for (let i = 1; i < names.length; i++)
          assert.equal(Number(shown[names[i]]), Number(csv[i]), `${program} ${names[i]}: ${shown[names[i]]}, the trace ${csv[i]}`);
        const text = await page.text('#numbers');
        if (program === 'orbit2d-a') {
          assert.match(text, /The forces between the bodies are unequal \(a coupling of 90 on body 1, 100 on body 2\): energy is not conserved/);
          assert.equal(shown.E, undefined);
        } else {
          for (const name of program.startsWith('orbit3d') ? ['E', 'dE', 'Lx', 'Ly', 'Lz', 'dLx'] : ['E', 'dE', 'L', 'dL'])
            assert.ok(Number.isFinite(Number(shown[name])), `${program}: ${name} ${shown[name]}`);
        }
        if (program === 'orbit2d-d') {
          // At pass 0, worked out by hand: 25 / 2 + 49.9849 / 2 - 2000 / 80 x 2; 80 x (-5) - 80 x 7.07.
          const near = (a, b) => Math.abs(a - b) < 1e-9 * Math.abs(b);
          assert.ok(near(Number(shown.E) - Number(shown.dE), -12.50755), `E ${shown.E}, its drift ${shown.dE}`);
          assert.ok(near(Number(shown.L) - Number(shown.dL), -965.6), `L ${shown.L}, its drift ${shown.dL}`);
        }
        await page.click('#step');
        await page.waitFor((n) => document.querySelector('#numbers [data-name="pass"]').textContent === n,
                           (passes + 1).toLocaleString('en'));
      } finally {
        await page.close();
      }
    }
  });

  test('go to pass 100000 runs there at full speed and pauses, the native state and picture', async () => {
    const page = await openPage();
    try {
      await page.select('#program', 'orbit2d-e');
      await page.fill('#goal', '100000');
      await page.click('#goto button');
      await page.waitFor(() => window.orbitsPage.paused() && window.orbitsPage.passes() === 100000, null, 120000);
      assert.equal(await page.evaluate(() => window.orbitsPage.state()), nativeState('orbit2d-e', 100000));
      const got = await canvasPixels(page);
      samePixels(got, nativePicture('orbit2d-e', 100000, got.width, got.height), 'at pass 100000');
    } finally {
      await page.close();
    }
  });

  test('an address with a pass opens paused there, the native picture; the saved PNG is the native picture', async () => {
    const page = await openPage(desktop,
                                           'program=orbit2d-c&pass=20000');
    try {
      await page.waitFor(() => window.orbitsPage.paused() && window.orbitsPage.passes() === 20000, null, 120000);
      const got = await canvasPixels(page);
      const want = nativePicture('orbit2d-c', 20000, got.width, got.height);
      samePixels(got, want, 'opened at pass 20000');
      const saved = await page.download('#save');
      assert.equal(saved.name, `orbit2d-c-${want.width}x${want.height}-pass-20000.png`);
      samePixels(decodePng(saved.bytes), want, 'the saved PNG');
    } finally {
      await page.close();
    }
  });

  test('the saved recording is the bytes orbits record makes of the same arguments', async () => {
    const page = await openPage({ width: 640, height: 480 },
                                           'program=orbit3d-c&pass=700');
    try {
      await page.waitFor(() => window.orbitsPage.paused() && window.orbitsPage.passes() === 700);
      await page.fill('#every', '7');
      // First what it will be (the size from a sample of it, here the whole of it), and an interval of
      // about a thousand frames: one a pass.
      await page.click('#record');
      await page.waitFor(() => !document.querySelector('#save-now').hidden);
      const said = (await page.text('#saving-text')).match(
        /^700 passes, a frame every 7: ([0-9]+) frames, playing 1 second, about ([0-9.]+) (bytes|kB)\.$/);
      assert.ok(said, await page.text('#saving-text'));
      assert.equal(await page.text('#suggested'), 'A frame every 1: 35 frames');
      const saved = await page.download('#save-now');
      const [, size] = saved.name.match(/^orbit3d-c-(\d+x\d+)-700-every-7\.gif$/);
      const made = path.join(scratch, 'made.gif');
      execFileSync(native, ['record', 'orbit3d-c', '--passes', '700', '--every', '7', '--size', size, '--quiet',
                            '--output', made]);
      assert.ok(saved.bytes.equals(readFileSync(made)), 'the same bytes');
      const estimate = Number(said[2]) * (said[3] === 'kB' ? 1000 : 1);
      assert.ok(Math.abs(estimate / saved.bytes.length - 1) < 0.01, `${said[0]}: ${saved.bytes.length} bytes`);
    } finally {
      await page.close();
    }
  });
});

describe('a recording saved while the page goes on', () => {
  // One page for these tests, opened paused at pass 900000 of orbit3d-a.
  const passes = 900000;
  let page;
  before(async () => {
    page = await openPage(desktop, `program=orbit3d-a&pass=${passes}`);
    await page.waitFor((n) => window.orbitsPage.paused() && window.orbitsPage.passes() === n, passes, 300000);
    // The page's workers are counted, each with whether the page has ended it.
    await page.evaluate(() => {
      window.Worker = class extends window.Worker {
        constructor(...args) {
          super(...args);
          window.testWorkers.push(this);
          this.ended = false;
        }
        terminate() {
          this.ended = true;
          super.terminate();
        }
      };
    });
  });
  after(() => page?.close());

  // watchWorkers() starts the count afresh, workers() reads it.
  const watchWorkers = () => page.evaluate(() => { window.testWorkers = []; });
  const workers = () => page.evaluate(() => window.testWorkers.map((w) => (w.ended ? 'ended' : 'running')));

  // What orbits record says when it refuses the arguments: its one line,
  // without the tool's name.
  function nativeRefusal(args) {
    try {
      execFileSync(native, ['record', ...args, '--quiet', '--output', path.join(scratch, 'refused.gif')],
                   { stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (error) {
      return error.stderr.toString().trim().replace(/^orbits: /, '');
    }
    throw new Error(`orbits record ${args.join(' ')} made the recording`);
  }

  test('a frame every 900000 of 900000 passes is refused in orbits record\'s words, and nothing is saved', async () => {
    const size = await page.evaluate(() => {
      const c = document.querySelector('#surface canvas');
      return `${c.width}x${c.height}`;
    });
    const refusal = nativeRefusal(['orbit3d-a', '--passes', String(passes), '--every', '900000', '--size', size]);
    await watchWorkers();
    await page.fill('#every', '900000');
    await page.click('#record');
    await page.waitFor(() => !window.orbitsPage.saving());
    assert.equal(await page.text('#status'), refusal);
    assert.deepEqual(await workers(), [], 'no worker was made');
    assert.equal(await page.visible('#saving'), false, 'no progress shown');
    // The next file saved is the picture, alone: no recording came before it.
    const saved = await page.download('#save');
    assert.match(saved.name, /-pass-900000\.png$/);
  });

  test('while a long recording is made the page shows its progress and answers; Cancel ends it', async () => {
    await watchWorkers();
    await page.fill('#every', '1');
    await page.click('#record');
    // Said first: 900,000 frames would be many; 900 a frame make 1,000.
    await page.waitFor(() => !document.querySelector('#save-now').hidden);
    assert.match(await page.text('#saving-text'),
                 /^900,000 passes, a frame every 1: 45,000 frames, playing 15 minutes, about [0-9.]+ [kM]B\.$/);
    assert.equal(await page.text('#suggested'), 'A frame every 900: 1,000 frames');
    await page.click('#suggested');
    await page.waitFor(() => /^900,000 passes, a frame every 900: 1,000 frames/.test(
      document.querySelector('#saving-text').textContent) && !document.querySelector('#save-now').hidden);
    assert.equal(await page.value('#every'), '900');
    await page.fill('#every', '1');  // the user's choice: the plan said is dropped
    assert.equal(await page.visible('#saving'), false);
    await page.click('#record');
    await page.waitFor(() => !document.querySelector('#save-now').hidden);
    assert.deepEqual(await workers(), ['ended', 'ended', 'ended'], 'the samples\' workers ended');
    await watchWorkers();
    await page.click('#save-now');
    await page.waitFor(() => /^Saving the recording: [1-9][0-9]?%…$/.test(document.querySelector('#saving-text')
                                                                             .textContent));
    assert.equal(await page.evaluate(() => document.querySelector('#record').disabled), true, 'one at a time');
    await sceneInView(page, 'orbit3d-a', 'with the progress in the bar');  // the bar is a line taller
    // The player goes on: it runs, pauses, steps.
    await page.click('#pause');
    await page.waitFor((n) => window.orbitsPage.passes() > n + 100, passes);
    await page.click('#pause');
    const paused = await page.evaluate(() => window.orbitsPage.passes());
    await page.click('#step');
    assert.equal(await page.evaluate(() => window.orbitsPage.passes()), paused + 1);
    assert.equal(await page.evaluate(() => window.orbitsPage.saving()), true, 'all of it while the recording was made');
    assert.deepEqual(await workers(), ['running']);
    await page.click('#cancel');
    assert.deepEqual(await workers(), ['ended'], 'its worker ended');
    assert.equal(await page.evaluate(() => window.orbitsPage.saving()), false);
    assert.equal(await page.visible('#saving'), false);
    assert.equal(await page.text('#status'), 'The recording was cancelled.');
    assert.equal(await page.evaluate(() => document.querySelector('#record').disabled), false, 'it can be saved again');
    // The next file saved is the picture, alone: the cancelled recording never came.
    const saved = await page.download('#save');
    assert.match(saved.name, new RegExp(`-pass-${paused + 1}\\.png$`));
  });
});
