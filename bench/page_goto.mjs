// How long the page's "Go to pass" takes in Chromium: a planar program sent
// to pass 1,000,000 (the goal: under 2 s), timed by the page's own clock
// from the click to the pause at the goal, with the progress the page shows
// on the way.
//
//   node bench/page_goto.mjs SITE [PROGRAM [PASS]]
// (bench/ratios.sh runs it when the web build is there; the npm packages
// come from tests/web.)
import path from 'node:path';
import { createRequire } from 'node:module';
import { serveSite } from '../tests/web/serve_site.mjs';

const require = createRequire(path.resolve('tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const [site, program = 'orbit2d-a', goal = '1000000'] = process.argv.slice(2);

const server = await serveSite(site);
const origin = server.origin;
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                         args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'] });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`${origin}/?start=no`);
  await page.waitForFunction(() => document.querySelectorAll('#program option').length > 0, { timeout: 30000 });
  await page.select('#program', program);
  await page.$eval('#goal', (e, v) => { e.value = v; }, goal);
  // The page's clock from the click to the pause, and what the status said.
  const result = await page.evaluate((target) => new Promise((resolve) => {
    const said = [], t0 = performance.now();
    const status = document.querySelector('#status');
    new MutationObserver(() => said.push(`${((performance.now() - t0) / 1000).toFixed(2)} s: ${status.textContent}`))
      .observe(status, { childList: true, characterData: true, subtree: true });
    const check = () => {
      if (window.orbitsPage.paused() && window.orbitsPage.passes() === target)
        resolve({ seconds: (performance.now() - t0) / 1000, said });
      else setTimeout(check, 5);
    };
    document.querySelector('#goto button').click();
    check();
  }), Number(goal));
  for (const line of result.said.filter((_, i, all) => i < 3 || i >= all.length - 2)) console.log(`  ${line}`);
  console.log(`go to pass ${Number(goal).toLocaleString('en')} in ${program}: ${result.seconds.toFixed(2)} s ` +
              `(goal: under 2 s)`);
} finally {
  await browser.close();
  server.close();
}
