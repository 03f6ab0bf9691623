// The mixer screen on a real bridge and simulator: faders move with the finger and never on a
// tap, their moves are throttled on the WebSocket and Live ends on the released value; the
// mute, solo and arm buttons and the keyboard reach Live; a second client follows a fader.
import { test, expect } from './fixtures.mjs';
import { tapAt, touchDrag, wsFrames } from './touch.mjs';

const kThrottleMs = 20; // the fader's promise: at most one move per 20 ms while dragged

// Every WebSocket message the page sends, with the page's own clock, for the rate check.
function recordSends(page) {
  return page.addInitScript(() => {
    window.__sent = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      window.__sent.push({ at: performance.now(), data: String(data) });
      return send.call(this, data);
    };
  });
}

async function openMixer(page, rig) {
  await page.goto(`${rig.url}/#/mixer`);
  await expect(page.locator('#link-status')).toHaveText('Connecté');
  await expect(page.locator('[data-fader="vol"]').first()).toBeVisible();
}

const volFader = (page, track) => page.locator(`[data-fader="vol"][data-track="${track}"]`);
const valueOf = async (slider) => Number(await slider.getAttribute('aria-valuenow'));

// From the slider's centre, `share` of its length towards its minimum (left or down).
async function dragTowardsMin(page, slider, share, options = {}) {
  await slider.scrollIntoViewIfNeeded();
  const box = await slider.boundingBox();
  const vertical = (await slider.getAttribute('data-orient')) === 'v';
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const to = vertical ? { x: from.x, y: from.y + box.height * share } : { x: from.x - box.width * share, y: from.y };
  await touchDrag(page, from, to, { steps: 30, ...options });
}

const lastVolumeOf = (log, track) =>
  log.filter((e) => e.type === 'set_track_volume' && e.params.track_index === track).map((e) => e.params.volume).pop();

test('a tap moves nothing; a drag moves from where the fader was, throttled, and Live ends on the released value', async ({ page, rig }) => {
  await recordSends(page);
  const frames = wsFrames(page);
  await openMixer(page, rig);
  const bass = volFader(page, 1);
  const before = await valueOf(bass);
  expect(before).toBeCloseTo(0.78, 5);

  // A tap, then a mute as a marker: once Live has the mute, anything the tap sent would be there.
  await rig.resetSimLog();
  await bass.scrollIntoViewIfNeeded();
  const box = await bass.boundingBox();
  await tapAt(page, box.x + box.width * 0.1, box.y + box.height * 0.9);
  await page.locator('[data-flag="mute"][data-track="1"]').click();
  await rig.waitForSimCommand((e) => e.type === 'set_track_mute' && e.params.track_index === 1);
  expect((await rig.simLog()).filter((e) => e.type === 'set_track_volume')).toEqual([]);
  expect(frames.sent().filter((m) => m && m.t === 'vol')).toEqual([]);
  expect(await valueOf(bass)).toBe(before);

  await dragTowardsMin(page, bass, 0.4);
  const released = await valueOf(bass);
  // Relative: about 0.4 below where it was; a fader that jumped to the finger would read ~0.5.
  expect(released).toBeGreaterThan(0.25);
  expect(released).toBeLessThan(0.45);
  await expect.poll(async () => lastVolumeOf(await rig.simLog(), 1)).toBe(released);
  await expect(bass).toHaveAttribute('aria-valuetext', /dB$/);

  const moves = (await page.evaluate(() => window.__sent))
    .map((s) => ({ at: s.at, msg: JSON.parse(s.data) }))
    .filter((s) => s.msg.t === 'vol' && s.msg.i === 1);
  expect(moves.length).toBeGreaterThan(2);
  // The first move starts near the old value, not where the finger landed.
  expect(moves[0].msg.v).toBeLessThan(before);
  expect(moves[0].msg.v).toBeGreaterThan(before - 0.1);
  expect(moves.at(-1).msg.v).toBe(released);
  // Throttled: the moves before the release are at least ~20 ms apart (timer slack allowed);
  // the released value may follow the last move at once.
  const gaps = moves.slice(1, -1).map((m, k) => m.at - moves[k].at);
  for (const gap of gaps) expect(gap).toBeGreaterThanOrEqual(kThrottleMs - 3);
});

test('mute, solo and arm reach Live and show pressed; arrow keys move the pan', async ({ page, rig }) => {
  await openMixer(page, rig);
  await rig.resetSimLog();
  for (const flag of ['mute', 'solo', 'arm']) {
    const button = page.locator(`[data-flag="${flag}"][data-track="2"]`);
    for (const pressed of [true, false]) {
      await button.scrollIntoViewIfNeeded();
      const box = await button.boundingBox();
      await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
      await rig.waitForSimCommand((e) => e.type === `set_track_${flag}` && e.params.track_index === 2 && e.params[flag] === pressed);
      await expect(button, flag).toHaveAttribute('aria-pressed', String(pressed));
    }
  }

  const pan = page.locator('[data-fader="pan"][data-track="0"]');
  await expect(pan).toHaveAttribute('aria-valuetext', 'Centre');
  await pan.focus();
  for (let k = 0; k < 3; ++k) await page.keyboard.press('ArrowRight');
  await expect(pan).toHaveAttribute('aria-valuetext', '3 D');
  const v = await valueOf(pan);
  expect(v).toBeCloseTo(0.06, 5);
  await rig.waitForSimCommand((e) => e.type === 'set_track_pan' && e.params.track_index === 0 && Math.abs(e.params.pan - v) < 1e-9);
});

test('a fader moved on one page moves on another', async ({ page, rig, browser }) => {
  const other = await browser.newPage();
  try {
    await openMixer(page, rig);
    await openMixer(other, rig);
    const mine = volFader(page, 3);
    const theirs = volFader(other, 3);
    await dragTowardsMin(page, mine, 0.3);
    const released = await valueOf(mine);
    expect(released).toBeLessThan(0.5);
    await expect.poll(() => valueOf(theirs)).toBe(released);
  } finally {
    await other.context().close();
  }
});
