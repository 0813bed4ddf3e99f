// Draws every figure document of tests/render/gallery with plotly.js in headless Chromium, for
// comparing our pictures side by side with plotly.js's (not part of CI).
//   node tools/plotly-reference/render.mjs [OUT_DIR]
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const gallery = path.join(root, 'tests', 'render', 'gallery');
const out = process.argv[2] || path.join(root, 'build', 'plotly-reference');
fs.mkdirSync(out, { recursive: true });
const plotly = fs.readFileSync(path.join(here, 'node_modules', 'plotly.js-dist-min', 'plotly.min.js'), 'utf8');

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();
await page.setContent('<html><body style="margin:0"><div id="fig"></div></body></html>');
await page.addScriptTag({ content: plotly });
let failed = 0;
for (const file of fs.readdirSync(gallery).filter((f) => f.endsWith('.json')).sort()) {
  const fig = JSON.parse(fs.readFileSync(path.join(gallery, file), 'utf8'));
  const layout = fig.layout || {};
  const width = layout.width || 700, height = layout.height || 450;
  try {
    const url = await page.evaluate(async ({ fig, width, height }) => {
      const gd = document.getElementById('fig');
      await Plotly.newPlot(gd, fig.data || [], fig.layout || {}, { staticPlot: true });
      return Plotly.toImage(gd, { format: 'png', width, height });
    }, { fig, width, height });
    fs.writeFileSync(path.join(out, file.replace(/\.json$/, '.png')), Buffer.from(url.split(',')[1], 'base64'));
  } catch (e) {
    failed++;
    console.error(`plotly-reference: ${file}: ${e.message}`);
  }
}
await browser.close();
console.log(`plotly-reference: pictures in ${out}`);
process.exit(failed ? 1 : 0);
