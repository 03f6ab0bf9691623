// The clip screen acted out by touch: a MIDI clip opened from the session grid, a note added on the
// roll, moved, another deleted, each save reaching Live as set_clip_notes; an audio clip's
// waveform drawn; another client's note edit shown.
import { test, expect } from './fixtures.mjs';
import { tapAt } from './touch.mjs';

async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

async function openClip(page, rig, track, clip) {
  await page.goto(rig.appUrl('/'));
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  await page.evaluate(([t, c]) => {
    sessionStorage.setItem('corvalink.clip', JSON.stringify({ track: t, clip: c }));
    location.hash = '#/clip';
  }, [track, clip]);
}

const notesSaved = (rig, pred) =>
  rig.waitForSimCommand((c) => c.type === 'set_clip_notes' && c.params.track_index === 1 && c.params.clip_index === 1 && pred(c.params.notes));

test('a note added on the roll and one deleted are saved to Live', async ({ page, rig }) => {
  // From the grid's edit button to the clip screen.
  await page.goto(rig.appUrl('/'));
  await page.evaluate(() => { location.hash = '#/session'; });
  const picker = page.locator('.sg-picker');
  await expect(page.locator('.sg-cell').first()).toBeAttached();
  if (await picker.isVisible()) await tap(page, picker.getByRole('button', { name: 'Bass' }));
  await tap(page, page.getByRole('button', { name: 'Modifier Bass Verse' }));
  await expect(page).toHaveURL(/#\/clip$/);
  await expect(page.locator('#clip-clip')).toHaveValue('1');
  const notes = page.locator('.cl-note');
  await expect(notes).toHaveCount(8);

  // A tap half a beat in, on the C2 row (no note there in the bassline).
  // The roll can be drawn again just after it opens (the set refreshed meanwhile): the row is
  // measured again until it holds still in the page.
  const label = page.locator('.cl-key', { hasText: /^Do 2$/ });
  let row, roll, beatPx;
  await expect(async () => {
    await label.scrollIntoViewIfNeeded({ timeout: 1000 });
    row = await label.boundingBox({ timeout: 1000 });
    roll = await page.locator('.cl-roll').boundingBox({ timeout: 1000 });
    beatPx = await page.locator('.cl-roll').evaluate((e) => parseFloat(e.style.getPropertyValue('--beat')), null, { timeout: 1000 });
    expect(row && roll && beatPx > 0).toBeTruthy();
  }).toPass();
  await tapAt(page, roll.x + 56 + beatPx * 0.5 + 3, row.y + row.height / 2);
  const added = page.locator('.cl-note[aria-pressed="true"]');
  await expect(added).toHaveAttribute('data-pitch', '36');
  await expect(added).toHaveAttribute('data-start', '0.5');
  await expect(notes).toHaveCount(9);
  await expect(page.getByText('Modifications non enregistrées')).toBeVisible();

  await tap(page, page.getByRole('button', { name: 'Plus aigu' }));
  await expect(added).toHaveAttribute('data-pitch', '37');
  await tap(page, page.getByRole('button', { name: 'Enregistrer' }));
  await notesSaved(rig, (n) => n.length === 9 && n.some((x) => x.pitch === 37 && x.start_time === 0.5 && x.duration === 0.25));
  await expect(page.getByText('9 notes')).toBeVisible();

  // The first note of the bassline: tapped, selected, deleted, saved.
  const first = page.locator('.cl-note[data-pitch="33"][data-start="0"]');
  await tap(page, first);
  await expect(first).toHaveAttribute('aria-pressed', 'true');
  await tap(page, page.getByRole('button', { name: 'Supprimer la note' }));
  await expect(notes).toHaveCount(8);
  await tap(page, page.getByRole('button', { name: 'Enregistrer' }));
  await notesSaved(rig, (n) => n.length === 8 && !n.some((x) => x.pitch === 33 && x.start_time === 0));
  await expect(page.locator('.toast-error')).toHaveCount(0);
});

test('an audio clip shows its waveform', async ({ page, rig }) => {
  await openClip(page, rig, 4, 1);
  await rig.waitForSimCommand((c) => c.type === 'get_clip_notes' && c.params.track_index === 4 && c.params.clip_index === 1);
  const wave = page.getByRole('img', { name: 'Forme d\'onde de Vox Verse' });
  await expect(wave).toBeVisible();
  const painted = await wave.evaluate((canvas) => {
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n += 1;
    return n / (canvas.width * canvas.height);
  });
  // A sine sample fills a good part of the frame; a blank or a lone centre line would not.
  expect(painted).toBeGreaterThan(0.2);
});

test("another client's note edit shows at once", async ({ page, rig }, info) => {
  test.skip(info.project.name !== 'phone', 'follows a broadcast; the screen size plays no part');
  await openClip(page, rig, 1, 1);
  await expect(page.locator('.cl-note')).toHaveCount(8);
  const res = await page.request.post(`${rig.url}/api/clip`, {
    headers: { 'x-corvalink-client': 'another-phone' },
    data: { action: 'set_notes', track_index: 1, clip_index: 1, notes: [{ pitch: 45, start_time: 1, duration: 2, velocity: 90 }] },
  });
  expect(res.ok()).toBe(true);
  await expect(page.locator('.cl-note')).toHaveCount(1);
  await expect(page.locator('.cl-note[data-pitch="45"][data-start="1"]')).toBeVisible();
});
