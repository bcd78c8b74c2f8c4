// The browsers the page is tested in, behind one small page API, so that the
// page's tests are written once for every engine:
//
//   chromium  Debian's chromium, headless, through puppeteer-core (CDP)
//   firefox   Debian's firefox-esr, headless, through puppeteer-core
//             (WebDriver BiDi)
//   webkit    WebKitGTK's MiniBrowser through Debian's WebKitWebDriver and
//             selenium-webdriver (classic WebDriver); it draws into the X
//             display in DISPLAY (the tests' private Xvfb)
//
// openBrowser(engine, folder) gives { newPage(screen, address), close() }.
// A screen is { width, height, dpr, touch }: the viewport in CSS pixels, the
// device pixel ratio and a touch screen. Each page is a fresh browser
// context with nothing shared with the others (in WebKit a fresh document in
// the one browser of its device pixel ratio: the pages of one ratio share its
// history and HTTP cache; the page keeps nothing else).
//
// A page (see `CommonPage`) has evaluate, waitFor, the user's input (press,
// click, fill, select, drag, wheel, pinch), what it shows (text, value,
// count, visible, box, address), messages (its console and uncaught errors)
// and download (the bytes of the file a click saves); goto and, in Chromium,
// offline (the network cut or back). What an engine or its
// driver cannot do is in `engines[engine].lacks`, for the tests to say.
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, Capabilities } from 'selenium-webdriver';
import input from 'selenium-webdriver/lib/input.js';

export const engines = {
  chromium: { title: 'Chromium', lacks: {} },
  firefox: {
    title: 'Firefox',
    lacks: { lockKeys: 'WebDriver BiDi has no key value for Caps Lock, Num Lock or Scroll Lock',
             offline: 'puppeteer takes a page offline through CDP, which Firefox does not speak' },
  },
  webkit: {
    title: 'WebKitGTK',
    lacks: {
      lockKeys: 'WebDriver has no key value for Caps Lock, Num Lock or Scroll Lock',
      fractionalDpr: 'WebKitGTK takes its scale from GDK_SCALE, a whole number',
      multiTouch: 'WebKitWebDriver sends a touch as the mouse: one pointer, never two fingers',
      offline: 'classic WebDriver cannot take a page offline',
    },
  },
};

const bound = 30000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The promise, or a failure that says what did not answer within `ms`: a
// browser that stops answering fails the test at once, never hangs it.
function within(ms, what, promise) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Waits until a file that is not a partial download is in the folder, with
// no partial file beside it and the same bytes on two looks in a row (a
// browser may still be closing it), then gives its name and bytes, and takes
// it out of the folder.
async function takeDownload(folder) {
  let seen = null;
  for (const end = Date.now() + bound; Date.now() < end; await sleep(50)) {
    const files = readdirSync(folder).filter((f) => !f.startsWith('.'));
    const done = files.filter((f) => !/\.(part|crdownload)$/.test(f));
    if (done.length !== 1 || files.length !== 1) {
      seen = null;
      continue;
    }
    const bytes = readFileSync(path.join(folder, done[0]));
    if (bytes.length > 0 && seen && seen.name === done[0] && bytes.equals(seen.bytes)) {
      rmSync(path.join(folder, done[0]));
      return { name: done[0], bytes };
    }
    seen = { name: done[0], bytes };
  }
  throw new Error(`no download arrived in ${folder} within ${bound} ms`);
}

// What every engine's page does the same way, through its evaluate.
class CommonPage {
  constructor(downloads) {
    this.downloads = downloads;
  }

  // Polls the function (run in the page, with `arg`) until it is true.
  async waitFor(fn, arg, timeout = bound) {
    const end = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, arg)) return;
      if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${fn}`);
      await sleep(20);
    }
  }

  text(selector) { return this.evaluate((s) => document.querySelector(s).textContent, selector); }
  value(selector) { return this.evaluate((s) => document.querySelector(s).value, selector); }
  count(selector) { return this.evaluate((s) => document.querySelectorAll(s).length, selector); }
  address() { return this.evaluate(() => location.href); }
  focus(selector) { return this.evaluate((s) => document.querySelector(s).focus(), selector); }
  box(selector) {
    return this.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }, selector);
  }
  visible(selector) {
    return this.evaluate((s) => {
      const e = document.querySelector(s), r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden';
    }, selector);
  }
  // As a person picks from a list: the value, then the input and change events.
  select(selector, value) {
    return this.evaluate(([s, v]) => {
      const e = document.querySelector(s);
      e.value = v;
      e.dispatchEvent(new Event('input', { bubbles: true }));
      e.dispatchEvent(new Event('change', { bubbles: true }));
    }, [selector, value]);
  }
  addScript(source) {
    return this.evaluate((text) => {
      const script = document.createElement('script');
      script.textContent = text;
      document.head.append(script);
    }, source);
  }
  // As a person fills a field: a click into it, its text selected, then typed over.
  async fill(selector, text) {
    await this.click(selector);
    await this.evaluate((s) => document.querySelector(s).select(), selector);
    await this.type(text);
  }
  // The file the click saves: { name, bytes }.
  async download(selector) {
    await this.click(selector);
    return takeDownload(this.downloads);
  }
}

// --- Chromium and Firefox, through puppeteer ------------------------------------

class PuppeteerPage extends CommonPage {
  constructor(context, page, downloads) {
    super(downloads);
    this.context = context;
    this.page = page;
    this.log = [];
    page.on('console', (m) => this.log.push(m.text()));
    page.on('pageerror', (e) => this.log.push('page error: ' + e.message));
  }

  messages() { return this.log; }
  goto(address) { return this.page.goto(address); }
  offline(on) { return this.page.setOfflineMode(on); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  async press(key) {
    const keys = key.split('+'), last = keys.pop();
    for (const k of keys) await this.page.keyboard.down(k);
    await this.page.keyboard.press(last);
    for (const k of keys.reverse()) await this.page.keyboard.up(k);
  }
  click(selector) { return this.page.click(selector); }
  type(text) { return this.page.keyboard.type(text); }
  // Two fingers `from` pixels apart about a point, moved to `to` apart.
  async pinch(at, from, to, steps) {
    const fingers = [await this.page.touchscreen.touchStart(at.x - from / 2, at.y),
                     await this.page.touchscreen.touchStart(at.x + from / 2, at.y)];
    for (let i = 1; i <= steps; i++) {
      const half = (from + (to - from) * i / steps) / 2;
      await fingers[0].move(at.x - half, at.y);
      await fingers[1].move(at.x + half, at.y);
    }
    for (const finger of fingers) await finger.end();
  }
  async wheel(at, deltaY) {
    await this.page.mouse.move(at.x, at.y);
    await this.page.mouse.wheel({ deltaY });
  }
  async drag(from, to, steps) {
    await this.page.mouse.move(from.x, from.y);
    await this.page.mouse.down();
    await this.page.mouse.move(to.x, to.y, { steps });
    await this.page.mouse.up();
  }
  close() { return this.context.close(); }
}

async function puppeteerBrowser(engine, folder) {
  const downloads = path.join(folder, 'downloads');
  mkdirSync(downloads, { recursive: true });
  const browser = engine === 'chromium'
    ? await puppeteer.launch({
      browser: 'chrome', executablePath: process.env.ORBITS_CHROMIUM || '/usr/bin/chromium', headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync'],
    })
    : await puppeteer.launch({
      browser: 'firefox', executablePath: process.env.ORBITS_FIREFOX || '/usr/bin/firefox-esr', headless: true,
      extraPrefsFirefox: {
        'browser.download.folderList': 2,
        'browser.download.dir': downloads,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.helperApps.neverAsk.saveToDisk': 'image/png,image/gif',
        'browser.download.alwaysOpenPanel': false,
      },
    });
  return {
    async newPage(screen, address) {
      const context = await browser.createBrowserContext(
        engine === 'chromium' ? { downloadBehavior: { policy: 'allow', downloadPath: downloads } } : {});
      const page = await context.newPage();
      await page.setViewport({ width: screen.width, height: screen.height, deviceScaleFactor: screen.dpr ?? 1,
                               isMobile: !!screen.touch, hasTouch: !!screen.touch });
      const wrapped = new PuppeteerPage(context, page, downloads);
      await wrapped.goto(address);
      return wrapped;
    },
    close: () => browser.close(),
  };
}

// --- WebKitGTK, through WebKitWebDriver ------------------------------------------

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.listen(0, '127.0.0.1', () => { const { port } = server.address(); server.close(() => resolve(port)); });
  server.on('error', reject);
});

// One WebKitWebDriver and one MiniBrowser per device pixel ratio (the
// browser process's GDK_SCALE), started when a page first asks for it and
// kept for the test file: each page loads afresh in its window, sized to the
// page's screen. A session that does not start within `sessionBound` is
// started once more, and says so; nothing else is tried twice.
const sessionBound = 120000;

async function startWebKit(scale, downloads) {
  const port = await freePort();
  // Saved files go to the session's own folder: the XDG download folder of
  // a configuration folder of its own.
  const config = path.join(downloads, '.config');
  mkdirSync(config, { recursive: true });
  writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  // In a process group of its own, with the browser it starts: ending the
  // session ends both.
  const server = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: 'ignore', detached: true, env: { ...process.env, GDK_SCALE: String(scale), XDG_CONFIG_HOME: config },
  });
  const end = () => {
    try {
      process.kill(-server.pid, 'SIGKILL');
    } catch {
      // ended already
    }
  };
  try {
    const capabilities = new Capabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: process.env.ORBITS_MINIBROWSER ||
                                      '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
                                    args: ['--automation', '--full-screen'] },
    });
    // The driver answers once it listens: until then a refused connection.
    let late = false;
    const driver = await within(sessionBound, 'WebKitWebDriver: a new session', (async () => {
      for (; !late;) {
        try {
          const d = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
          await d.getSession();
          return d;
        } catch (error) {
          if (!/ECONNREFUSED/.test(`${error} ${error.code}`)) throw error;
          await sleep(50);
        }
      }
      throw new Error('given up');
    })()).finally(() => { late = true; });
    // Every command of the session goes through execute.
    const execute = driver.execute.bind(driver);
    driver.execute = (command) => within(2 * bound, `WebKitGTK: ${command.getName()}`, execute(command));
    return { driver, downloads, quit: async () => { try { await driver.quit(); } finally { end(); } } };
  } catch (error) {
    end();
    throw error;
  }
}

class WebKitPage extends CommonPage {
  static async open(session, screen, address) {
    const page = new WebKitPage(session.downloads, session.driver);
    // The window is sized so that the viewport is the screen's. (In full
    // screen MiniBrowser has no toolbar, whose width would be the least a
    // window can have; with no window manager to enlarge it, the window
    // keeps the size it is given.)
    await page.driver.get('about:blank');
    for (let i = 0; i < 3; i++) {
      const [w, h] = await page.evaluate(() => [innerWidth, innerHeight]);
      if (w === screen.width && h === screen.height) break;
      const rect = await page.driver.manage().window().getRect();
      // Whole pixels of at least one: a scaled screen can give fractions, and
      // a window the last page left larger than the one asked for.
      const size = (outer, want, inner) => Math.max(1, Math.round(outer + want - inner));
      await page.driver.manage().window().setRect({ width: size(rect.width, screen.width, w),
                                                    height: size(rect.height, screen.height, h) });
    }
    await page.goto(address);
    return page;
  }

  constructor(downloads, driver) {
    super(downloads);
    this.driver = driver;
  }

  // Classic WebDriver sends no console: the page's messages and uncaught
  // errors are taken from the moment the page has loaded.
  async goto(address) {
    await this.driver.get(address);
    await this.evaluate(() => {
      window.orbitsTestLog = [];
      for (const kind of ['log', 'info', 'warn', 'error']) {
        const original = console[kind].bind(console);
        console[kind] = (...parts) => { window.orbitsTestLog.push(parts.join(' ')); original(...parts); };
      }
      addEventListener('error', (e) => window.orbitsTestLog.push('page error: ' + e.message));
    });
  }

  messages() { return this.evaluate(() => window.orbitsTestLog.slice()); }

  evaluate(fn, arg) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments)`, arg);
  }

  async press(key) {
    const { Key } = input;
    const names = { Shift: Key.SHIFT, Control: Key.CONTROL, Alt: Key.ALT, Meta: Key.META, Tab: Key.TAB,
                    Enter: Key.ENTER, ArrowDown: Key.ARROW_DOWN, Escape: Key.ESCAPE, F2: Key.F2, F11: Key.F11 };
    const keys = key.split('+').map((k) => names[k] ?? (k.length === 1 ? k : undefined));
    if (keys.includes(undefined)) throw new Error(`WebDriver has no key ${key}`);
    const actions = this.driver.actions();
    for (const k of keys) actions.keyDown(k);
    for (const k of keys.reverse()) actions.keyUp(k);
    await actions.perform();
  }

  async centre(selector) {
    const b = await this.box(selector);
    return { x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) };
  }

  async click(selector) {
    const { x, y } = await this.centre(selector);
    await this.driver.actions().move({ x, y }).press().release().perform();
  }

  type(text) { return this.driver.actions().sendKeys(text).perform(); }

  async pinch(at, from, to, steps) {
    const actions = this.driver.actions();
    for (const side of [-1, 1]) {
      const finger = new input.Pointer(`finger${side}`, input.Pointer.Type.TOUCH);
      const x = (distance) => Math.round(at.x + side * distance / 2);
      const moves = [];
      for (let i = 1; i <= steps; i++)
        moves.push(finger.move({ x: x(from + (to - from) * i / steps), y: Math.round(at.y), duration: 10 }));
      actions.insert(finger, finger.move({ x: x(from), y: Math.round(at.y) }), finger.press(), ...moves,
                     finger.release());
    }
    await actions.perform();
  }

  async wheel(at, deltaY) {
    await this.driver.actions().scroll(Math.round(at.x), Math.round(at.y), 0, deltaY).perform();
  }

  async drag(from, to, steps) {
    const actions = this.driver.actions().move({ x: from.x, y: from.y }).press();
    for (let i = 1; i <= steps; i++)
      actions.move({ x: Math.round(from.x + (to.x - from.x) * i / steps),
                     y: Math.round(from.y + (to.y - from.y) * i / steps), duration: 10 });
    await actions.release().perform();
  }

  // The session stays for the next page; this one's document goes.
  async close() {
    await this.driver.get('about:blank');
  }
}

export async function openBrowser(engine, folder) {
  if (!engines[engine]) throw new Error(`no engine ${engine} (${Object.keys(engines).join(', ')})`);
  if (engine !== 'webkit') return puppeteerBrowser(engine, folder);
  const sessions = new Map();  // device pixel ratio: the session, once asked for
  const session = async (scale) => {
    const downloads = path.join(folder, `downloads-${scale}`);
    mkdirSync(downloads, { recursive: true });
    try {
      return await startWebKit(scale, downloads);
    } catch (error) {
      console.log(`# WebKitWebDriver at scale ${scale} did not start (${error.message}): starting it once more`);
      return startWebKit(scale, downloads);
    }
  };
  return {
    async newPage(screen, address) {
      const scale = screen.dpr ?? 1;
      if (!Number.isInteger(scale)) throw new Error(engines.webkit.lacks.fractionalDpr);
      if (!sessions.has(scale)) sessions.set(scale, session(scale));
      return WebKitPage.open(await sessions.get(scale), screen, address);
    },
    async close() {
      for (const started of sessions.values()) await (await started.catch(() => null))?.quit();
    },
  };
}
