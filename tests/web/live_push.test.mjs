// What Live tells the phones without being asked: changes made at the simulator (as in Live
// itself) light the session grid and move the mixer through Live's pushed messages, meters move
// while a clip plays, and a pushed message that went missing makes the page read the set again.
import { test, expect } from './fixtures.mjs';
import { holdFinger, wsFrames } from './touch.mjs';

// The reads of the set the page makes from now on.
function stateReads(page) {
  const urls = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/state') urls.push(r.url()); });
  return urls;
}

async function open(page, rig, view) {
  await page.goto(rig.appUrl('/'));
  await page.evaluate((v) => { location.hash = `#/${v}`; }, view);
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  await expect(page.locator('#link-status')).toHaveText('Connecté');
}

// One message to the bridge's push port, sent by Live (the simulator, from its own push socket:
// the bridge reads pushes from no other), as the test words it.
async function pushAsLive(rig, message) {
  await rig.sim('sim_push_message', { message });
}

const volFader = (page, track) => page.locator(`[data-fader="vol"][data-track="${track}"]`);
const valueOf = async (slider) => Number(await slider.getAttribute('aria-valuenow'));
const meter = (page, track) => page.locator(`.strip[data-track="${track}"] .meter`);

test('a clip launched in Live lights the grid at once, without a read of the set', async ({ page, rig }) => {
  await open(page, rig, 'session');
  const cell = page.locator('.sg-cell[data-track="1"][data-scene="1"]');
  await expect(cell).toHaveAttribute('data-state', 'stopped');
  const reads = stateReads(page);

  await rig.sim('fire_clip', { track_index: 1, clip_index: 1 });
  await expect(cell).toHaveAttribute('data-state', 'playing');
  await rig.sim('stop_clip', { track_index: 1, clip_index: 1 });
  await expect(cell).toHaveAttribute('data-state', 'stopped');
  expect(reads).toEqual([]);
});

test('a volume moved in Live moves the fader, but not while a finger holds it', async ({ page, rig }) => {
  const frames = wsFrames(page);
  await open(page, rig, 'mixer');
  const fader = volFader(page, 2);
  await rig.sim('set_track_volume', { track_index: 2, volume: 0.5 });
  await expect.poll(() => valueOf(fader)).toBe(0.5);

  await fader.scrollIntoViewIfNeeded();
  const box = await fader.boundingBox();
  const vertical = (await fader.getAttribute('data-orient')) === 'v';
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const finger = await holdFinger(page, at);
  for (let step = 1; step <= 10; ++step) {
    const d = 0.02 * step;
    await finger.move(vertical ? { x: at.x, y: at.y - box.height * d } : { x: at.x + box.width * d, y: at.y });
  }
  // Once the finger rests, Live has the fader's value.
  const lastVolume = (log) => log.filter((c) => c.type === 'set_track_volume' && c.params.track_index === 2).map((c) => c.params.volume).pop();
  await expect.poll(async () => lastVolume(await rig.simLog()) === await valueOf(fader)).toBe(true);
  const held = await valueOf(fader);
  expect(held).toBeGreaterThan(0.5);
  await rig.resetSimLog();

  await rig.sim('set_track_volume', { track_index: 2, volume: 0.1 });
  await frames.waitFor((m) => m && m.t === 'mixer' && m.tracks.some((r) => r.index === 2 && r.volume === 0.1), { dir: 'received' });
  expect(await valueOf(fader)).toBe(held);
  await finger.lift();
  // The finger's value is what Live ends on, and the fader stays there.
  await rig.waitForSimCommand((c) => c.type === 'set_track_volume' && c.params.track_index === 2 && c.params.volume === held);
  await expect.poll(() => valueOf(fader)).toBe(held);
});

test('meters move while a clip plays and fall to silence when it stops', async ({ page, rig }) => {
  await open(page, rig, 'mixer');
  const drums = meter(page, 0);
  const master = page.locator('.mixer-master .meter');
  await expect(drums).toHaveAttribute('aria-valuetext', 'Silence');

  await rig.sim('fire_clip', { track_index: 0, clip_index: 0 });
  await expect(drums).toHaveAttribute('aria-valuetext', /^-?\d+,\d dB$/);
  await expect(master).toHaveAttribute('aria-valuetext', /dB$/);
  await expect(meter(page, 1)).toHaveAttribute('aria-valuetext', 'Silence');
  // Drawn on its canvas: some of its pixels are lit.
  await expect.poll(() => drums.evaluate((c) => {
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < px.length; i += 4) if (px[i + 1] > 120 && px[i] < 100) return true; // the green of a level
    return false;
  })).toBe(true);

  await rig.sim('stop_playback');
  await expect(drums).toHaveAttribute('aria-valuetext', 'Silence');
  await expect(master).toHaveAttribute('aria-valuetext', 'Silence');
});

test('a pushed message that went missing makes the page read the set again', async ({ page, rig }) => {
  await open(page, rig, 'mixer');
  // Live alone speaks from here on: the simulator's own pushes are held back.
  await rig.sim('sim_push', { on: false });
  await pushAsLive(rig, { t: 'selection', seq: 1000, selected_track: 0, selected_scene: 0 });
  await page.waitForTimeout(400); // the page may read the set once for the new sender
  const reads = stateReads(page);
  await pushAsLive(rig, { t: 'selection', seq: 1001, selected_track: 1, selected_scene: 0 });
  await expect.poll(() => page.evaluate(() => document.querySelector('#main') !== null)).toBe(true);
  await pushAsLive(rig, { t: 'selection', seq: 1003, selected_track: 2, selected_scene: 0 });
  await expect.poll(() => reads.length).toBeGreaterThan(0);
});
