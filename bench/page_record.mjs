// bench/: how long the page keeps anyone waiting while it saves a long
// recording, in Chromium: orbit3d-a opened at pass 3,000,000, a frame every
// pass, Save recording, and the program running again at its own pace
// meanwhile. The page's own clock gives the longest gap between two
// animation frames and between two ticks of a 10 ms timer, from the click
// until the recording is done (the goal: under 100 ms), and how long the
// recording took.
//
//   node bench/page_record.mjs SITE [PROGRAM [PASS [EVERY]]]
// (bench/ratios.sh runs it when the web build is there; the npm packages
// come from tests/web.)
import path from 'node:path';
import { createRequire } from 'node:module';
import { serveSite } from '../tests/web/serve_site.mjs';

const require = createRequire(path.resolve('tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const [site, program = 'orbit3d-a', pass = '3000000', every = '1'] = process.argv.slice(2);

const server = await serveSite(site);
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                         args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'] });
try {
  // The saved file is not wanted here.
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'deny' } });
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`${server.origin}/?program=${program}&pass=${pass}`);
  await page.waitForFunction((n) => window.orbitsPage && window.orbitsPage.paused() &&
                               window.orbitsPage.passes() === n, { timeout: 600000, polling: 100 }, Number(pass));
  await page.$eval('#every', (e, v) => { e.value = v; }, every);
  const result = await page.evaluate(() => new Promise((resolve) => {
    const gaps = { frame: 0, timer: 0 };
    let lastFrame = performance.now(), lastTick = lastFrame, watching = true;
    const frame = (now) => {
      gaps.frame = Math.max(gaps.frame, now - lastFrame);
      lastFrame = now;
      if (watching) requestAnimationFrame(frame);
    };
    const timer = setInterval(() => {
      const now = performance.now();
      gaps.timer = Math.max(gaps.timer, now - lastTick);
      lastTick = now;
      if (!window.orbitsPage.saving()) {
        watching = false;
        clearInterval(timer);
        resolve({ ...gaps, seconds: (now - t0) / 1000, passes: window.orbitsPage.passes(),
                  said: document.querySelector('#status').textContent });
      }
    }, 10);
    const t0 = performance.now();
    document.querySelector('#record').click();
    document.querySelector('#pause').click();  // Resume: the program runs meanwhile
    requestAnimationFrame(frame);
  }));
  console.log(`saving the recording of ${Number(pass).toLocaleString('en')} passes of ${program}, a frame every ` +
              `${every}: ${result.seconds.toFixed(1)} s; meanwhile the page ran to pass ` +
              `${result.passes.toLocaleString('en')}, its longest gap between animation frames ` +
              `${result.frame.toFixed(0)} ms, between 10 ms timer ticks ${result.timer.toFixed(0)} ms (goal: under 100 ms)`);
  console.log(`  the page's status at the end: ${result.said}`);
} finally {
  await browser.close();
  server.close();
}
