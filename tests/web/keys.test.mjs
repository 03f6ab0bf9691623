// The keys screen acted out with real touches and the keyboard: pads and keys send note on / note
// off over the WebSocket, several fingers hold several notes, and the bridge answers no error
// (it runs here without a MIDI port, so the frames are what can be checked).
import { test, expect } from './fixtures.mjs';
import { tapAt, wsFrames } from './touch.mjs';

async function openKeys(page, rig) {
  await page.goto(rig.appUrl('/'));
  await page.evaluate(() => { location.hash = '#/keys'; });
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  await expect(page.locator('#link-status')).toHaveAttribute('data-status', 'connected');
}

// The lower part of a key, clear of the black keys above it.
async function keyPoint(locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height * 0.85 };
}

const midi = (frames) => frames.sent().filter((m) => m && m.t === 'midi');
const errors = (frames) => frames.received().filter((m) => m && m.t === 'err');

test('a pad plays its drum note, two fingers hold two keys at once', async ({ page, rig }) => {
  const frames = wsFrames(page);
  await openKeys(page, rig);

  const kick = page.getByRole('button', { name: 'Grosse caisse (Do 2)' });
  const p = await keyPoint(kick);
  await tapAt(page, p.x, p.y);
  await frames.waitFor((m) => m.t === 'midi' && m.k === 'note_off' && m.d1 === 36);
  expect(midi(frames)).toEqual([
    { t: 'midi', k: 'note_on', ch: 0, d1: 36, d2: 100 },
    { t: 'midi', k: 'note_off', ch: 0, d1: 36, d2: 0 },
  ]);

  // Two fingers: C4 goes down, then E4 while C4 is still held, then both lift.
  const c4 = page.getByRole('button', { name: 'Do 4', exact: true });
  const e4 = page.getByRole('button', { name: 'Mi 4', exact: true });
  const a = { ...(await keyPoint(c4)), id: 1 };
  const b = { ...(await keyPoint(e4)), id: 2 };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [a] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [a, b] });
  await expect(c4).toHaveAttribute('data-down', 'true');
  await expect(e4).toHaveAttribute('data-down', 'true');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await frames.waitFor((m) => m.t === 'midi' && m.k === 'note_off' && m.d1 === 64);
  await frames.waitFor((m) => m.t === 'midi' && m.k === 'note_off' && m.d1 === 60);
  await expect(c4).toHaveAttribute('data-down', 'false');

  const sent = midi(frames).slice(2).map((m) => `${m.k} ${m.d1}`);
  expect(sent.slice(0, 2)).toEqual(['note_on 60', 'note_on 64']);
  expect(sent.slice(2).sort()).toEqual(['note_off 60', 'note_off 64']);
  // Give a refusal time to come back before concluding there is none.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  expect(errors(frames)).toEqual([]);
});

test('channel and octave apply, a key plays from the keyboard', async ({ page, rig }, info) => {
  test.skip(info.project.name !== 'tablet', 'a desktop keyboard');
  const frames = wsFrames(page);
  await openKeys(page, rig);
  await page.getByLabel('Canal MIDI').selectOption('10');
  await page.getByRole('button', { name: 'Octave +' }).click();
  await expect(page.getByText('Do 5 – Si 6')).toBeVisible();

  const d5 = page.getByRole('button', { name: 'Ré 5', exact: true });
  await d5.focus();
  await page.keyboard.down(' ');
  await expect(d5).toHaveAttribute('data-down', 'true');
  await page.keyboard.up(' ');
  await frames.waitFor((m) => m.t === 'midi' && m.k === 'note_off');
  expect(midi(frames)).toEqual([
    { t: 'midi', k: 'note_on', ch: 9, d1: 74, d2: 100 },
    { t: 'midi', k: 'note_off', ch: 9, d1: 74, d2: 0 },
  ]);
  expect(errors(frames)).toEqual([]);
});
