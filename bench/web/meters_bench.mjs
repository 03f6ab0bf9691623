// The mixer's frame time while the meters of a 64-track set move: the real bridge and simulator
// (every track playing, meters pushed 20 times a second), the tablet layout in Chromium, and a
// trace of the page's main thread over 10 s. Reports its tasks (a task over 16 ms is a frame that
// could not be drawn in time), the intervals between animation frames, and the meter messages
// received. Run by hand, never by the tests:
//   node bench/web/meters_bench.mjs [--tracks 64] [--seconds 10] [--headed]
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const webTests = path.resolve(here, '../../tests/web');
const { chromium } = createRequire(path.join(webTests, 'package.json'))('@playwright/test');
const { Rig } = await import(path.join(webTests, 'rig.mjs'));
const config = (await import(path.join(webTests, 'playwright.config.mjs'))).default;
const { chromiumPath, chromiumArgs } = await import(path.join(webTests, 'playwright.config.mjs'));

const { values: opts } = parseArgs({
  options: {
    tracks: { type: 'string', default: '64' },
    seconds: { type: 'string', default: '10' },
    headed: { type: 'boolean', default: false },
  },
});
const kSeconds = Number(opts.seconds);
const kFrameBudgetMs = 16;
const kSettleMs = 1500; // after the clips start, before the trace: the strips are built

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function quantile(sorted, q) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

function summary(samples) {
  const s = [...samples].sort((a, b) => a - b);
  return { n: s.length, median: quantile(s, 0.5), p99: quantile(s, 0.99), max: s[s.length - 1] ?? NaN };
}

// What a main-thread task is called in a trace, by Chromium version.
const kTaskEvents = new Set(['RunTask', 'ThreadControllerImpl::RunTask']);

// The durations (ms) of the tasks run on the renderer's main thread, from a Chrome trace.
function mainThreadTasks(trace) {
  const events = JSON.parse(trace.toString('utf8')).traceEvents;
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  if (!main) throw new Error('no renderer main thread in the trace');
  return events
    .filter((e) => e.ph === 'X' && kTaskEvents.has(e.name) && e.pid === main.pid && e.tid === main.tid)
    .map((e) => e.dur / 1000);
}

// In the page: the animation frames' times and the meter messages received.
function watchFrames() {
  window.__frames = [];
  window.__meters = 0;
  const tick = (t) => {
    window.__frames.push(t);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const add = WebSocket.prototype.addEventListener;
  const count = (e) => { if (typeof e.data === 'string' && e.data.includes('"t":"meters"')) window.__meters += 1; };
  Object.defineProperty(WebSocket.prototype, 'onmessage', {
    set(fn) { add.call(this, 'message', (e) => { count(e); fn.call(this, e); }); },
  });
}

const fmt = (x) => (Number.isFinite(x) ? x.toFixed(2) : '–');

async function main() {
  const rig = new Rig({ set: opts.tracks });
  let browser;
  try {
    await rig.start();
    await rig.simCommand('scene_action', { action: 'fire', scene_index: 0 });
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs, headless: !opts.headed });
    const tablet = config.projects.find((p) => p.name === 'tablet').use;
    const context = await browser.newContext({ ...tablet, locale: config.use.locale });
    const page = await context.newPage();
    await page.addInitScript(watchFrames);
    await page.goto(rig.appUrl('/'));
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1', null, { timeout: 20_000 });
    await page.evaluate(() => { location.hash = '#/mixer'; });
    await page.waitForFunction((n) => document.querySelectorAll('.strip .meter').length >= n, Number(opts.tracks));
    await sleep(kSettleMs);

    await browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline'] });
    const before = await page.evaluate(() => ({ frames: window.__frames.length, meters: window.__meters }));
    await sleep(kSeconds * 1000);
    const after = await page.evaluate(() => ({ frames: window.__frames, meters: window.__meters }));
    const tasks = mainThreadTasks(await browser.stopTracing());

    const frames = after.frames.slice(before.frames);
    const intervals = frames.slice(1).map((t, i) => t - frames[i]);
    const t = summary(tasks);
    const f = summary(intervals);
    console.log(`Chromium ${browser.version()}, ${opts.tracks} tracks playing, tablet layout, ${kSeconds} s`);
    console.log('| measure | n | median | p99 | max |');
    console.log('|---|---:|---:|---:|---:|');
    console.log(`| main-thread task, ms | ${t.n} | ${fmt(t.median)} | ${fmt(t.p99)} | ${fmt(t.max)} |`);
    console.log(`| interval between animation frames, ms | ${f.n} | ${fmt(f.median)} | ${fmt(f.p99)} | ${fmt(f.max)} |`);
    console.log(`\ntasks over ${kFrameBudgetMs} ms: ${tasks.filter((d) => d > kFrameBudgetMs).length}; ` +
      `meter messages received: ${after.meters - before.meters} (${fmt((after.meters - before.meters) / kSeconds)} a second)`);
  } finally {
    await browser?.close();
    await rig.stop();
  }
}

await main();
