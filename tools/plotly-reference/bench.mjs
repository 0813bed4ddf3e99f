// Times plotly.js in headless Chromium on the figures of bench/bench_render.cpp (same sizes and
// kinds; its own random numbers): drawing plus PNG export, median of 5 runs after a warm-up.
//   node tools/plotly-reference/bench.mjs
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const plotly = fs.readFileSync(path.join(here, 'node_modules', 'plotly.js-dist-min', 'plotly.min.js'), 'utf8');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage();
await page.setContent('<html><body style="margin:0"><div id="fig"></div></body></html>');
await page.addScriptTag({ content: plotly });
const results = await page.evaluate(async () => {
  let seed = 1;
  const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  const normal = () => Math.sqrt(-2 * Math.log(rand())) * Math.cos(2 * Math.PI * rand());
  const figs = {};
  { const x = [], y = []; for (let i = 0; i < 10000; i++) { const a = normal(); x.push(a); y.push(a * 0.5 + normal()); }
    figs.scatter10k = { data: [{ type: 'scatter', mode: 'markers', x, y, marker: { size: 4, opacity: 0.6 } }], layout: { width: 900, height: 600, title: { text: '10,000 points' } } }; }
  { const data = []; for (let b = 0; b < 5; b++) { const y = []; for (let i = 0; i < 200; i++) y.push(10 + b + (1 + b * 0.3) * normal()); data.push({ type: 'box', y, name: 'Group ' + (b + 1), boxpoints: 'outliers' }); }
    figs.fiveBoxes = { data, layout: { width: 900, height: 600 } }; }
  { const z = [], text = []; for (let r = 0; r < 30; r++) { const row = [], t = []; for (let c = 0; c < 30; c++) { const v = Math.sin(r * 0.3) * Math.cos(c * 0.2); row.push(v); t.push(v.toFixed(2)); } z.push(row); text.push(t); }
    figs.heatmap30 = { data: [{ type: 'heatmap', z, text, texttemplate: '%{text}', colorscale: 'RdBu' }], layout: { width: 900, height: 600 } }; }
  figs.bars = { data: [{ type: 'bar', x: ['A', 'B', 'C', 'D', 'E'], y: [3, 5, 2, 6, 4], name: 'one', text: [3, 5, 2, 6, 4], textposition: 'outside' },
                       { type: 'bar', x: ['A', 'B', 'C', 'D', 'E'], y: [2, 4, 3, 1, 5], name: 'two' }], layout: { width: 700, height: 450, title: { text: 'Bars' } } };
  { const x = [], y = []; for (let d = 0; d < 365; d++) { x.push(`2024-${String(Math.floor(d / 31) + 1).padStart(2, '0')}-${String(d % 28 + 1).padStart(2, '0')}`); y.push(Math.pow(10, d / 100)); }
    figs.dateLog = { data: [{ type: 'scatter', mode: 'lines', x, y }], layout: { width: 700, height: 450, yaxis: { type: 'log' } } }; }
  const out = {};
  const gd = document.getElementById('fig');
  for (const [name, fig] of Object.entries(figs)) {
    const times = [];
    for (let k = 0; k < 6; k++) {
      const t0 = performance.now();
      await Plotly.newPlot(gd, fig.data, fig.layout, { staticPlot: true });
      await Plotly.toImage(gd, { format: 'png', width: fig.layout.width, height: fig.layout.height });
      times.push(performance.now() - t0);
      Plotly.purge(gd);
    }
    times.shift();
    times.sort((a, b) => a - b);
    out[name] = times[2].toFixed(1) + ' ms';
  }
  return out;
});
console.log(results);
await browser.close();
