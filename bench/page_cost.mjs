// What the web page costs the machine while a program runs at its own pace:
// the page's main-thread time over 10 s (Chromium's own performance
// metrics), beside the native program's CPU for the same program over the
// same time. The goal: the page at most twice the native figure. Beside it,
// the pace the page kept over the same 10 s by the wall clock (the page's
// tests check the pace by the page's own clock, never by this one).
//
//   node bench/page_cost.mjs SITE NATIVE_BUILD [PROGRAM...]
// (bench/page_cost.sh sets it up: the web build, the npm packages, an X
// display for the native window.)
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { serveSite } from '../tests/web/serve_site.mjs';

const require = createRequire(path.resolve('tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const [site, build, ...wanted] = process.argv.slice(2);
const programs = wanted.length ? wanted : ['orbit3d-a', 'orbit2d-a'];
const seconds = 10;

const server = await serveSite(site);
const origin = server.origin;
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                         args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'] });

// CPU seconds a process has used (user and system).
function cpu(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

for (const program of programs) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`${origin}/?program=${program}`);
  await page.waitForFunction(() => window.orbitsPage && window.orbitsPage.passes() > 0, { timeout: 30000 });
  const count = () => page.evaluate(() => ({ passes: window.orbitsPage.passes(), t: performance.now() }));
  const t0 = (await page.metrics()).TaskDuration;
  const p0 = await count();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const pageShare = ((await page.metrics()).TaskDuration - t0) / seconds;
  const p1 = await count();
  const pace = (p1.passes - p0.passes) / ((p1.t - p0.t) / 1000);
  await context.close();

  const child = spawn(path.join(build, program), [], { stdio: ['pipe', 'ignore', 'ignore'] });
  await new Promise((resolve) => setTimeout(resolve, 2000));  // the window open and running
  const c0 = cpu(child.pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const nativeShare = (cpu(child.pid) - c0) / seconds;
  child.stdin.end('q');
  await new Promise((resolve) => child.on('exit', resolve));
  console.log(`${program}: the page's main thread ${(pageShare * 100).toFixed(1)}% of a core, the native program ` +
              `${(nativeShare * 100).toFixed(1)}%: ${(pageShare / nativeShare).toFixed(2)}x (goal: at most 2x); ` +
              `the page's pace ${pace.toFixed(1)} passes a second`);
}
await browser.close();
server.close();
