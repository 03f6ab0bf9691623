// The web app in Chromium against the real bridge and simulator: bytes and time until the page is
// usable, and how long a finger on a volume fader takes to reach Live as "set_track_volume",
// beside the same message sent straight down the page's own WebSocket. Run by hand, never by the
// tests: node bench/web/web_bench.mjs [--loads N] [--moves N] [--gap-ms N] [--headed]
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const webTests = path.resolve(here, '../../tests/web');
// The browser tests' Playwright install, and their rig and launch settings.
const { chromium } = createRequire(path.join(webTests, 'package.json'))('@playwright/test');
const { Rig } = await import(path.join(webTests, 'rig.mjs'));
const config = (await import(path.join(webTests, 'playwright.config.mjs'))).default;
const { chromiumPath, chromiumArgs } = await import(path.join(webTests, 'playwright.config.mjs'));

const { values: opts } = parseArgs({
  options: {
    loads: { type: 'string', default: '10' },   // page loads per screen
    moves: { type: 'string', default: '300' },  // fader moves, and as many direct messages
    // Pause after each command has arrived, longer than the fader's 20 ms throttle so that the
    // figures are the path's latency, not the throttle's wait.
    'gap-ms': { type: 'string', default: '30' },
    // A headed Chromium (run under xvfb-run): input and frames as on a screen.
    headed: { type: 'boolean', default: false },
  },
});
const kLoads = Number(opts.loads);
const kMoves = Number(opts.moves);
const kGapMs = Number(opts['gap-ms']);
const kCommandTimeoutMs = 2000;  // a move whose command has not arrived by then is counted lost
const kVolume = 'set_track_volume';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Steady seconds on the clock the simulator stamps its log with (CLOCK_MONOTONIC on Linux).
const steadyNow = () => Number(process.hrtime.bigint()) / 1e9;

function quantile(sorted, q) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

function summary(samples) {
  const s = [...samples].sort((a, b) => a - b);
  return { n: s.length, median: quantile(s, 0.5), p99: quantile(s, 0.99), max: s[s.length - 1] };
}

// One kept-open connection to the simulator's command port, so that polling its log costs a
// round trip and no connection set-up.
class SimLink {
  constructor(port) {
    this.port = port;
    this.buf = '';
    this.waiting = [];
  }

  open() {
    return new Promise((resolve, reject) => {
      this.socket = net.connect({ host: '127.0.0.1', port: this.port }, resolve);
      this.socket.setNoDelay(true);
      this.socket.setEncoding('utf8');
      this.socket.on('error', reject);
      this.socket.on('data', (d) => {
        this.buf += d;
        for (let nl; (nl = this.buf.indexOf('\n')) >= 0;) {
          const line = this.buf.slice(0, nl);
          this.buf = this.buf.slice(nl + 1);
          this.waiting.shift()(JSON.parse(line));
        }
      });
    });
  }

  request(type, params = {}) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.socket.write(JSON.stringify({ type, params }) + '\n');
    });
  }

  // The log since the last call, each entry with its arrival time.
  async takeLog() {
    const reply = await this.request('sim_log', { clear: true, ts: true });
    return reply.result;
  }

  close() { this.socket.end(); }
}

// The arrival time of the next "set_track_volume" after the log was last taken, or null.
async function nextVolumeArrival(sim) {
  const deadline = Date.now() + kCommandTimeoutMs;
  while (Date.now() < deadline) {
    const hit = (await sim.takeLog()).find((e) => e.type === kVolume);
    if (hit) return hit.ts;
    await sleep(1);
  }
  return null;
}

// Records when the app marks itself usable, in ms since navigation start.
function markReady() {
  new MutationObserver((_, observer) => {
    if (document.documentElement?.dataset.ready !== '1') return;
    window.__readyAt = performance.now();
    observer.disconnect();
  }).observe(document, { attributes: true, attributeFilter: ['data-ready'], subtree: true });
}

async function measureLoads(browser, rig, screen) {
  const bytes = [];
  const times = [];
  for (let i = 0; i < kLoads; ++i) {
    const context = await browser.newContext(screen);
    const page = await context.newPage();
    await page.addInitScript(markReady);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    let transferred = 0;
    cdp.on('Network.loadingFinished', (e) => { transferred += e.encodedDataLength; });
    await page.goto(rig.appUrl('/'));
    await page.waitForFunction(() => window.__readyAt !== undefined, null, { timeout: 20_000 });
    bytes.push(transferred);
    times.push(await page.evaluate(() => window.__readyAt));
    await context.close();
  }
  return { bytes: summary(bytes), times: summary(times) };
}

// A page on the mixer with the first volume fader's box.
async function mixerPage(browser, rig, screen) {
  const context = await browser.newContext(screen);
  const page = await context.newPage();
  await page.goto(rig.appUrl('/'));
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1', null, { timeout: 20_000 });
  await page.evaluate(() => { location.hash = '#/mixer'; });
  const fader = page.locator('[data-fader="vol"]').first();
  await fader.scrollIntoViewIfNeeded();
  return { page, box: await fader.boundingBox() };
}

// In the page: when each pointer move was taken in (its timestamp) and handled, and when each
// message left on the WebSocket, to tell the browser's share of a move's latency from the app's.
function watchMoves() {
  window.__moves = [];
  window.__sends = [];
  document.addEventListener('pointermove', (e) => window.__moves.push({ stamp: e.timeStamp, handled: performance.now() }), true);
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    window.__sends.push(performance.now());
    return send.call(this, data);
  };
}

// Chromium's share (a move's timestamp to its handler) and the app's (the handler to the
// message on the socket, measured from the last move before each send).
async function moveShares(page) {
  const { moves, sends } = await page.evaluate(() => ({ moves: window.__moves, sends: window.__sends }));
  const app = [];
  for (const sent of sends) {
    const move = moves.filter((m) => m.handled <= sent).pop();
    if (move) app.push(sent - move.handled);
  }
  return { browser: summary(moves.map((m) => m.handled - m.stamp)), app: summary(app) };
}

// Each move: the log emptied, one CDP touch move, then the wait for its command at Live.
async function measureFader(page, box, sim) {
  const cdp = await page.context().newCDPSession(page);
  const vertical = box.height > box.width;
  const length = vertical ? box.height : box.width;
  const at = (offset) => (vertical
    ? { x: box.x + box.width / 2, y: box.y + box.height / 2 + offset, id: 1 }
    : { x: box.x + box.width / 2 - offset, y: box.y + box.height / 2, id: 1 });
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });

  await touch('touchStart', [at(0)]);
  await touch('touchMove', [at(8)]);  // past the tap slop: the fader is now following
  await sleep(100);
  await sim.takeLog();
  const latencies = [];
  let lost = 0;
  for (let i = 0; i < kMoves; ++i) {
    // Toward the minimum, a different value every move, always clear of the detent band (5 %
    // of the travel) the fader may have started in.
    const offset = 8 + length * (0.06 + (0.2 * ((i * 7) % 40)) / 40);
    const t0 = steadyNow();
    await touch('touchMove', [at(offset)]);
    const arrived = await nextVolumeArrival(sim);
    if (arrived === null) ++lost; else latencies.push((arrived - t0) * 1000);
    await sleep(kGapMs);
    await sim.takeLog();
  }
  await touch('touchEnd', []);
  return { ...summary(latencies), lost };
}

// The same message the fader sends, written by the page straight onto a WebSocket of its own.
async function measureDirect(page, rig, sim) {
  await page.evaluate((port) => new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/ws?cid=bench`);
    ws.onopen = () => { window.__benchWs = ws; resolve(); };
    ws.onerror = () => reject(new Error('WebSocket refused'));
  }), rig.port);
  await sim.takeLog();
  const latencies = [];
  let lost = 0;
  for (let i = 0; i < kMoves; ++i) {
    const v = 0.2 + ((i * 7) % 40) / 100;
    const t0 = steadyNow();
    await page.evaluate((value) => window.__benchWs.send(JSON.stringify({ t: 'vol', i: 0, v: value })), v);
    const arrived = await nextVolumeArrival(sim);
    if (arrived === null) ++lost; else latencies.push((arrived - t0) * 1000);
    await sleep(kGapMs);
    await sim.takeLog();
  }
  return { ...summary(latencies), lost };
}

const fmt = (x, digits = 1) => (Number.isFinite(x) ? x.toFixed(digits) : '–');

async function main() {
  const screens = Object.fromEntries(config.projects.map((p) => [p.name, { ...p.use, locale: config.use.locale }]));
  const rig = new Rig();
  let browser;
  let sim;
  try {
    await rig.start();
    browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs, headless: !opts.headed });
    const rows = [];
    for (const [name, screen] of Object.entries(screens)) {
      const { bytes, times } = await measureLoads(browser, rig, screen);
      rows.push([`page load, ${name}: transferred KiB`, bytes.n, fmt(bytes.median / 1024), fmt(bytes.max / 1024), '']);
      rows.push([`page load, ${name}: ms to ready`, times.n, fmt(times.median), fmt(times.max), '']);
    }
    sim = new SimLink(rig.simPort);
    await sim.open();
    const { page, box } = await mixerPage(browser, rig, screens.phone);
    await page.evaluate(watchMoves);
    const fader = await measureFader(page, box, sim);
    rows.push(['fader touch → set_track_volume, ms', fader.n, fmt(fader.median, 2), fmt(fader.p99, 2), fader.lost]);
    const shares = await moveShares(page);
    rows.push(['  of which: move\'s timestamp → its handler (Chromium), ms', shares.browser.n, fmt(shares.browser.median, 2), fmt(shares.browser.p99, 2), '']);
    rows.push(['  of which: handler → ws.send (the app), ms', shares.app.n, fmt(shares.app.median, 2), fmt(shares.app.p99, 2), '']);
    const direct = await measureDirect(page, rig, sim);
    rows.push(['page ws.send → set_track_volume, ms', direct.n, fmt(direct.median, 2), fmt(direct.p99, 2), direct.lost]);

    console.log(`Chromium ${browser.version()}, ${kLoads} loads per screen, ${kMoves} moves, ${kGapMs} ms between moves`);
    console.log('| measure | n | median | p99 (loads: max) | lost |');
    console.log('|---|---:|---:|---:|---:|');
    for (const r of rows) console.log(`| ${r.join(' | ')} |`);
  } finally {
    sim?.close();
    await browser?.close();
    await rig.stop();
  }
}

await main();
