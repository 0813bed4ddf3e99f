// Pictures of the program's own HTML pages of figures (torvenix-cli html), drawn by the plotly.js
// they inline, in headless Chromium: each page is opened as a user opens it and its figure is
// exported at the size given (that of our picture of the same document). Not part of CI.
//   node tools/plotly-reference/pages.mjs MANIFEST.json
// MANIFEST.json: [{"page": "a.html", "out": "a.png", "width": 700, "height": 450}, ...]
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const manifest = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
// The page must not reach the network: every request but the page file itself is refused.
const context = await browser.newContext({ viewport: { width: 1600, height: 1200 } });
await context.route('**/*', (route) => (route.request().url().startsWith('file:') ? route.continue() : route.abort()));
let failed = 0;
for (const item of manifest) {
  const page = await context.newPage();
  // No time limit: on a busy machine a large page takes minutes to parse its inlined plotly.js and
  // draw; a page whose script fails before the figure is drawn is reported at once.
  page.setDefaultTimeout(0);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // Waits until the figure is drawn, or the page's script fails before drawing it.
  const broken = new Promise((resolve, reject) =>
    page.on('pageerror', async (e) => ((await page.$('#figure .main-svg').catch(() => null)) ? resolve() : reject(e))));
  broken.catch(() => {});
  try {
    const drawn = page.waitForSelector('#figure .main-svg', { timeout: 0 });
    drawn.catch(() => {});
    await page.goto(pathToFileURL(path.resolve(item.page)).href, { timeout: 0 });
    await Promise.race([drawn, broken]);
    await drawn;
    const url = await page.evaluate(({ width, height }) =>
      Plotly.toImage(document.getElementById('figure'), { format: 'png', width, height }), item);
    fs.writeFileSync(item.out, Buffer.from(url.split(',')[1], 'base64'));
    if (errors.length) console.error(`pages: ${item.page}: ${errors.join('; ')}`);
  } catch (e) {
    failed++;
    console.error(`pages: ${item.page}: ${e.message}${errors.length ? ' (' + errors.join('; ') + ')' : ''}`);
  }
  await page.close();
}
await browser.close();
process.exit(failed ? 1 : 0);
