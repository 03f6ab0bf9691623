// The session grid acted out by touch: a clip, a track's stop button, a scene and the stop-all
// button each reach Live (the simulator's command log) and the grid shows what plays.
import { test, expect } from './fixtures.mjs';
import { tapAt } from './touch.mjs';

async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

async function openGrid(page, rig) {
  await page.goto(rig.appUrl('/'));
  await page.evaluate(() => { location.hash = '#/session'; });
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  await expect(page.locator('.sg-cell').first()).toBeAttached();
}

// On a phone one track shows at a time: pick it first.
async function showTrack(page, name) {
  const picker = page.locator('.sg-picker');
  if (await picker.isVisible()) await tap(page, picker.getByRole('button', { name }));
}

const cell = (page, track, scene) => page.locator(`.sg-cell[data-track="${track}"][data-scene="${scene}"]`);

test('a tapped clip plays and its track stops', async ({ page, rig }) => {
  await openGrid(page, rig);
  await showTrack(page, 'Bass');
  await tap(page, page.getByRole('button', { name: 'Bass Verse, à l\'arrêt' }));
  await rig.waitForSimCommand((c) => c.type === 'fire_clip' && c.params.track_index === 1 && c.params.clip_index === 1);
  await expect(cell(page, 1, 1)).toHaveAttribute('data-state', 'playing');
  await expect(page.getByRole('button', { name: 'Bass Verse, en lecture' })).toBeVisible();
  await expect(page.locator('.sg-head[data-track="1"]')).toHaveAttribute('data-playing', 'true');

  await tap(page, page.getByRole('button', { name: 'Arrêter les clips de Bass' }));
  await rig.waitForSimCommand((c) => c.type === 'stop_clip' && c.params.track_index === 1 && c.params.clip_index === 1);
  await expect(cell(page, 1, 1)).toHaveAttribute('data-state', 'stopped');
});

test('a launched scene plays its row, stop all stops it', async ({ page, rig }) => {
  await openGrid(page, rig);
  await tap(page, page.getByRole('button', { name: 'Lancer la scène Chorus' }));
  await rig.waitForSimCommand((c) => c.type === 'scene_action' && c.params.action === 'fire' && c.params.scene_index === 3);
  // Chorus has clips on Drums, Bass, Keys and Vocals; Pads has none there.
  for (const track of [0, 1, 2, 4]) await expect(cell(page, track, 3)).toHaveAttribute('data-state', 'playing');
  await expect(cell(page, 3, 3)).toHaveAttribute('data-state', 'empty');
  await expect(page.getByRole('button', { name: 'Chorus Beat, en lecture' })).toBeVisible();

  await tap(page, page.getByRole('button', { name: 'Arrêter tous les clips' }));
  await rig.waitForSimCommand((c) => c.type === 'scene_action' && c.params.action === 'stop');
  for (const track of [0, 1, 2, 4]) await expect(cell(page, track, 3)).toHaveAttribute('data-state', 'stopped');
});

// Another client's launches reach this page through the bridge's broadcast alone: with Live's
// pushes held back and every read of the set refused from here on, the grid still shows them at
// once.
test('a clip and a scene launched by another client light the grid without a read of the set', async ({ page, rig }) => {
  await rig.sim('sim_push', { on: false });
  await openGrid(page, rig);
  await showTrack(page, 'Bass');
  await expect(cell(page, 1, 1)).toHaveAttribute('data-state', 'stopped');
  await page.route('**/api/state*', (route) => route.abort());
  const other = (path, body) => fetch(`${rig.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'x-corvalink-client': 'other-phone' },
    body: JSON.stringify(body),
  });

  expect((await other('/api/clip', { action: 'fire', track_index: 1, clip_index: 1 })).status).toBe(200);
  await expect(cell(page, 1, 1)).toHaveAttribute('data-state', 'triggered');
  expect((await other('/api/scene', { action: 'fire', scene_index: 3 })).status).toBe(200);
  await expect(cell(page, 1, 3)).toHaveAttribute('data-state', 'triggered');
  await expect(cell(page, 1, 1)).not.toHaveAttribute('data-state', 'triggered');
});
