// The steps plotly.js picks where a document leaves them to it: histogram bins (from nbinsx or
// from the spread of the data), 2-D histogram bins, contour levels and axis tick steps, and the
// colour bars of contours (their bands, lines and ticks), read for a
// table of documents from the program's own HTML page of each (torvenix-cli html, the page a user
// opens with "Explore in browser", which inlines the pinned plotly.js) in headless Chromium. Many
// documents sit at exact steps (a rough step of 2, 5, 1000 ...), where rounding up to 2, 5 or 10
// must pick the next one. Writes tests/render/plotly_steps.json (each case: the document and what
// plotly.js made of it), which the render tests read. Not part of CI: run it after changing a case,
// and commit its output.
//   node tools/plotly-reference/steps.mjs [--build DIR] [OUT.json]
// Needs torvenix-cli in DIR/bin (default: build), /usr/bin/chromium and `npm ci` (with dev
// packages) here.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const args = process.argv.slice(2);
let build = path.join(root, 'build');
if (args[0] === '--build') {
  build = path.resolve(args[1]);
  args.splice(0, 2);
}
const out = args[0] || path.join(root, 'tests', 'render', 'plotly_steps.json');
const cli = path.join(build, 'bin', 'torvenix-cli');
const version = JSON.parse(fs.readFileSync(path.join(here, 'node_modules', 'plotly.js-dist-min', 'package.json'), 'utf8')).version;

// warpbreaks' breaks (the first column of the data set), 10 to 70.
const breaks = fs.readFileSync(path.join(root, 'tests', 'data', 'datasets', 'warpbreaks.csv'), 'utf8')
  .trim().split('\n').slice(1).map((l) => Number(l.split(',')[0]));

const range = (a, b, step) => {
  const v = [];
  for (let k = 0; a + k * step <= b + 1e-9; ++k) v.push(a + k * step);
  return v;
};
const layout = (extra) => ({ width: 500, height: 400, margin: { l: 60, r: 20, t: 20, b: 40 }, ...extra });
const hist = (name, note, trace, extra = {}) => ({ name, note, figure: { data: [{ type: 'histogram', ...trace }], layout: layout(extra) } });
const ticks = (name, note, axis, extra = {}) => ({
  name, note,
  figure: { data: [{ type: 'scatter', mode: 'markers', x: axis.x || [0], y: axis.y || [0] }], layout: layout({ ...extra }) },
});
const days = (from, n) => Array.from({ length: n }, (_, k) => new Date(Date.parse(from) + k * 86400000).toISOString().slice(0, 10));

const cases = [
  // Histograms with nbinsx: rough size = span / nbins.
  hist('nbins 12 over 10..70', 'rough 5: bins of 10', { x: [10, 13, 22, 35, 41, 48, 55, 62, 70], nbinsx: 12 }),
  hist('warpbreaks breaks, nbins 12', 'rough 5: bins of 10', { x: breaks, nbinsx: 12 }),
  hist('nbins 12 over 0..24', 'rough 2: bins of 5', { x: [0, 1, 3, 7, 8, 12, 15, 19, 24], nbinsx: 12 }),
  hist('nbins 12 over 0..6', 'rough 0.5: bins of 1', { x: [0, 0.5, 1.25, 2, 3.5, 4, 4.75, 6], nbinsx: 12 }),
  hist('nbins 12 over 0..12000', 'rough 1000 (a decade read as 2.9999999999999996): bins of 1000',
    { x: [0, 1500, 2500, 4100, 7000, 9900, 12000], nbinsx: 12 }),
  hist('horizontal, nbins 10 over 0..20', 'rough 2: bins of 5', { y: [0, 2, 3, 9, 11, 14, 20], nbinsy: 10 }),
  hist('dates, nbins 10 over ten days', 'rough one day: bins of two days', { x: days('2024-01-01', 11), nbinsx: 10 }),
  hist('nbins 7 over 10..70', 'not exact (rough 8.57): bins of 10', { x: [10, 13, 22, 35, 41, 48, 55, 62, 70], nbinsx: 7 }),
  hist('nbins 12 over 10..73', 'not exact (rough 5.25): bins of 10', { x: [10, 13, 22, 35, 41, 48, 55, 62, 73], nbinsx: 12 }),
  hist('nbins 12 over 0..2.4', 'not exact (rough 0.19999999999999998): bins of 0.2',
    { x: [0, 0.3, 0.5, 0.9, 1.2, 1.7, 2.4], nbinsx: 12 }),
  hist('nbins 30 over 0..100', 'not exact (rough 3.33): bins of 5', { x: range(0, 100, 7).concat([100]), nbinsx: 30 }),
  hist('warpbreaks breaks, automatic', 'from the spread of the data', { x: breaks }),
  // A 2-D histogram (the hexbin density figure bins so, 30 by 30).
  {
    name: '2-D histogram, nbins 30 over 0..60 by 0..3', note: 'rough 2 and 0.1: bins of 5 and 0.2',
    figure: { data: [{ type: 'histogram2d', x: [0, 7, 18, 25, 33, 41, 60], y: [0, 0.4, 1.1, 1.5, 2.2, 2.9, 3], nbinsx: 30, nbinsy: 30 }], layout: layout({}) },
  },
  // Contour levels: rough step = z span / ncontours.
  {
    name: 'contour over 0..30', note: 'rough 2: levels every 5',
    figure: { data: [{ type: 'contour', z: [[0, 10, 12], [20, 30, 5]] }], layout: layout({}) },
  },
  {
    name: 'contour over 0..15000', note: 'rough 1000: levels every 1000',
    figure: { data: [{ type: 'contour', z: [[0, 4000, 7000], [9000, 15000, 100]] }], layout: layout({}) },
  },
  // Contour colour bars: one band per level's colour between the levels (the colour scale spread
  // from half a step below the first level to half a step above the last), widened to zmin and
  // zmax; lines across the bar at the levels and ticks on them; a gradient under a heatmap.
  ...[
    ['given levels', 'levels 5..25: a bar over 2.5..27.5', { contours: { start: 5, end: 25, size: 5 } }],
    ['given levels inside zmin and zmax', 'levels 10..20, zmin 0 and zmax 30: a bar over 0..30',
      { zmin: 0, zmax: 30, contours: { start: 10, end: 20, size: 5 } }],
    ['given levels past zmin and zmax', 'levels 0..30, zmin 5 and zmax 25: the scale spans 5..25',
      { zmin: 5, zmax: 25, contours: { start: 0, end: 30, size: 5 } }],
    ['many levels', 'levels 5..95: ticks every 25', { z: [[0, 40, 60], [20, 100, 10]], ncontours: 30 }],
    ['coloured lines', 'no bands: lines in the levels\' colours', { contours: { coloring: 'lines' } }],
    ['heatmap colouring', 'a gradient over zmin..zmax, ticks on the levels', { contours: { coloring: 'heatmap' } }],
    ['without lines', 'bands, no lines, ticks of a y axis', { contours: { showlines: false } }],
    ['no colouring', 'no colour bar', { contours: { coloring: 'none' } }],
    ['reversed scale, dashed wide lines', 'Viridis reversed, lines 3 px',
      { colorscale: 'Viridis', reversescale: true, line: { width: 3, dash: 'dash', color: 'rgb(200, 0, 0)' } }],
  ].map(([name, note, extra]) => ({
    name: `contour bar, ${name}`, note,
    figure: { data: [{ type: 'contour', z: [[0, 10, 12], [20, 30, 5]], ...extra }], layout: layout({}) },
  })),
  {
    name: 'contour bar, 2-D histogram contour', note: 'counts in automatic bins with an empty bin on either side',
    figure: {
      data: [{ type: 'histogram2dcontour', colorscale: 'Blues', line: { width: 1 },
        x: breaks.slice(0, 40), y: breaks.slice(14, 54) }],
      layout: layout({}),
    },
  },
  // Tick steps: rough step = span / nticks, nticks given or from the axis length (80 px per tick
  // along x, 40 along y, 4 to 9 of them, plus one).
  ticks('[0, 1] with nticks 5', 'rough 0.2: ticks every 0.5', {}, { xaxis: { range: [0, 1], nticks: 5 }, yaxis: { range: [0, 1], nticks: 5 } }),
  ticks('[0, 1] on a small figure', 'axes of 220 and 140 px: rough 0.2, ticks every 0.5', {},
    { width: 300, height: 200, xaxis: { range: [0, 1] }, yaxis: { range: [0, 1] } }),
  ticks('[0, 10] with nticks 5', 'rough 2: ticks every 5', {}, { xaxis: { range: [0, 10], nticks: 5 }, yaxis: { range: [0, 100], nticks: 5 } }),
  ticks('[0, 5000] with nticks 5', 'rough 1000: ticks every 1000', {}, { xaxis: { range: [0, 5000], nticks: 5 }, yaxis: { range: [0, 0.05], nticks: 5 } }),
  ticks('[0, 1] with nticks 6', 'not exact (rough 0.167): ticks every 0.2', {}, { xaxis: { range: [0, 1], nticks: 6 }, yaxis: { range: [0, 7], nticks: 5 } }),
  ticks('[0, 1] on a large figure', 'axes of 920 and 540 px: rough 0.1, ticks every 0.2', {},
    { width: 1000, height: 600, xaxis: { range: [0, 1] }, yaxis: { range: [0, 1] } }),
  ticks('five days with nticks 5', 'rough one day: ticks every two days', { x: ['2024-01-01'] },
    { xaxis: { type: 'date', range: ['2024-01-01', '2024-01-06'], nticks: 5 } }),
  ticks('five hours with nticks 5', 'rough one hour: ticks every two hours', { x: ['2024-01-01'] },
    { xaxis: { type: 'date', range: ['2024-01-01 00:00:00', '2024-01-01 05:00:00'], nticks: 5 } }),
  ticks('five average months with nticks 5', 'rough one month: ticks every two months', { x: ['2000-01-01'] },
    { xaxis: { type: 'date', range: ['2000-01-01', '2000-06-01 04:30:00'], nticks: 5 } }),
  ticks('ten average years with nticks 5', 'rough two years: ticks every five years', { x: ['2000-01-01'] },
    { xaxis: { type: 'date', range: ['2000-01-01', '2009-12-31 12:00:00'], nticks: 5 } }),
  ticks('log axis over 1..7 with nticks 2', 'rough linear step 2', { x: [1, 7] },
    { xaxis: { type: 'log', range: [0, Math.log10(7)], nticks: 2 } }),
  // A polar subplot's radial axis takes twice the ticks an x axis of its radius would.
  ...[[0, 10], [0, 1], [0, 25]].map((r) => ({
    name: `radial axis over ${r[0]}..${r[1]}`, note: 'a radius of 170 px: ten ticks',
    figure: { data: [{ type: 'scatterpolar', r: [1, 4, 7, 10], theta: [0, 90, 180, 270] }], layout: layout({ polar: { radialaxis: { range: r } } }) },
  })),
  // Colour bars tick as a y axis of their length (the plot height less 10 px at each end, 320 px
  // here: nine ticks): 0..18 is a rough step of exactly 2.
  ...[[0, 18], [0, 4.5], [0, 30], [0, 1]].map((r) => ({
    name: `colour bar over ${r[0]}..${r[1]}`, note: 'nine ticks along 320 px',
    figure: {
      data: [{ type: 'heatmap', z: [[r[0], r[1]], [r[1] / 2, r[1] / 3]] }],
      layout: layout({ xaxis: { showticklabels: false }, yaxis: { showticklabels: false } }),
    },
  })),
  // Parallel-coordinates axes take d3's scale ticks, about one per 50 px (300 px here): 0..8 in
  // six is a rough step of 1.33 and ticks every 2.
  {
    name: 'parallel coordinates', note: 'axes of 300 px: ticks every 0.2, 2 and 2',
    figure: {
      data: [{ type: 'parcoords', dimensions: [{ label: 'a', values: [0.03, 0.5, 0.97] }, { label: 'b', values: [0, 5, 8] }, { label: 'c', values: [3, 8, 15] }] }],
      layout: layout({ margin: { l: 60, r: 20, t: 60, b: 40 } }),
    },
  },
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'steps-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
// The page must not reach the network: every request but the page file itself is refused.
const context = await browser.newContext();
await context.route('**/*', (route) => (route.request().url().startsWith('file:') ? route.continue() : route.abort()));
try {
  for (const [k, c] of cases.entries()) {
    const doc = path.join(work, `${k}.json`), html = path.join(work, `${k}.html`);
    fs.writeFileSync(doc, JSON.stringify(c.figure));
    execFileSync(cli, ['html', doc, html], { stdio: ['ignore', 'ignore', 'inherit'] });
    const page = await context.newPage();
    page.setDefaultTimeout(0);
    await page.goto(pathToFileURL(html).href, { timeout: 0 });
    await page.waitForSelector('#figure .main-svg', { timeout: 0 });
    c.plotly = await page.evaluate(() => {
      const gd = document.getElementById('figure');
      const axis = (id) => gd._fullLayout[id[0] + 'axis' + id.slice(1)];
      // Bin edges as numbers (ms on date axes); a size of months stays "M<n>".
      const bins = (b, ax) => ({ start: ax.d2c(b.start), size: b.size, end: ax.d2c(b.end) });
      const traces = gd._fullData.map((t, i) => {
        const r = { type: t.type };
        if (t.type === 'histogram') {
          const h = t.orientation === 'h';
          r.bins = bins(h ? t.ybins : t.xbins, axis(h ? t.yaxis : t.xaxis));
          // Each bar: its bin's centre (ms on date axes) and its count.
          r.bars = gd.calcdata[i].map((b) => [b.p, b.s]);
        } else if (t.type === 'histogram2d') {
          r.xbins = bins(t.xbins, axis(t.xaxis));
          r.ybins = bins(t.ybins, axis(t.yaxis));
        } else if (t.type === 'contour' || t.type === 'histogram2dcontour') {
          r.contours = { start: t.contours.start, size: t.contours.size, end: t.contours.end };
          // The colour bar (null when none is drawn): the span of its axis; each band as the z of
          // its lower edge (every band's rectangle reaches from the bar's top down to it, the next
          // band up laid over it) and its fill, "gradient" for a gradient; each line as its z and
          // colour; the tick texts.
          const bar = document.querySelector('g.colorbar');
          r.colorbar = null;
          if (bar) {
            const ax = bar.__data__._axis;
            r.colorbar = {
              range: ax.range.slice(),
              bands: Array.from(bar.querySelectorAll('rect.cbfill')).map((b) => [
                ax.p2c(Number(b.getAttribute('y')) + Number(b.getAttribute('height'))),
                (b.getAttribute('fill') || b.style.fill).startsWith('url') ? 'gradient' : b.getAttribute('fill')]),
              lines: Array.from(bar.querySelectorAll('path.cbline')).map((l) => {
                const y = Number(l.getAttribute('d').split(',')[1].split('h')[0]);
                return [ax.p2c(y - (t.line.width / 2) % 1), l.style.stroke];
              }),
              ticks: Array.from(bar.querySelectorAll('.cbaxis text')).map((x) => x.textContent),
            };
          }
        }
        return r;
      });
      const axes = {};
      if (gd._fullData[0].type === 'heatmap') {
        axes.colorbar = { texts: Array.from(document.querySelectorAll('g.colorbar text')).map((t) => t.textContent) };
        return { traces, axes };
      }
      if (gd._fullData[0].type === 'parcoords') {
        const texts = (cls) => Array.from(document.querySelectorAll(`g.${cls} text`)).map((t) => t.textContent);
        axes.parcoords = { ticks: texts('axis g.tick'), headings: texts('axis-heading'), extents: texts('axis-extent-top').concat(texts('axis-extent-bottom')) };
        return { traces, axes };
      }
      const polar = gd._fullLayout.polar;
      if (polar) {
        const ax = polar._subplot.radialAxis;
        // Its tick labels as drawn (plotly.js keeps no list of its ticks).
        const texts = Array.from(document.querySelectorAll('g.radial-axis g.xtick text')).map((t) => t.textContent);
        axes.radial = { length: ax._length, dtick: ax.dtick, texts };
        return { traces, axes };
      }
      for (const id of ['x', 'y']) {
        const ax = axis(id);
        axes[id] = { type: ax.type, length: ax._length, dtick: ax.dtick, tick0: ax.tick0, ticks: ax._vals.map((v) => v.x) };
      }
      return { traces, axes };
    });
    await page.close();
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
// One line per case, so that a change to one shows as a change of its line.
const lines = cases.map((c) => ' ' + JSON.stringify(c));
fs.writeFileSync(out, `{"plotly": "${version}", "cases": [\n${lines.join(',\n')}\n]}\n`);
console.log(`steps: ${cases.length} cases from plotly.js ${version} in ${out}`);
