// The arrangement screen: the song position moved by keyboard and by finger, the loop switched and
// set, cue points walked, jumped to, looped and pre-rolled, the switches, and the chained helpers
// behind their confirmation. Each step checked at the simulator and on the page.
import { test, expect } from './fixtures.mjs';
import { tapAt, touchDrag } from './touch.mjs';

// A real finger on the middle of an element.
async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  if (!box) throw new Error('nothing to tap: the element has no box');
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

async function openArrangement(page, rig) {
  await page.goto(`${rig.url}/#/arrangement`);
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  const view = page.locator('section.view-arrangement');
  // The cue points come with the arrangement info.
  await expect(view.locator('li[data-cue]')).toHaveCount(5);
  return view;
}

// The demo set is in 4/4: beats to "bar.beat.sixteenth".
function bbs(beats) {
  const bar = Math.floor(beats / 4) + 1;
  const inBar = beats - (bar - 1) * 4;
  return `${bar}.${Math.floor(inBar) + 1}.${Math.floor((inBar % 1) * 4) + 1}`;
}

test('the song position moves by keyboard and by finger', async ({ page, rig }) => {
  const view = await openArrangement(page, rig);
  const slider = view.getByRole('slider', { name: 'Position du morceau' });
  const readout = view.locator('[data-arr="position"]');
  await expect(slider).toHaveAttribute('aria-valuemax', '112'); // the demo song's 28 bars

  await slider.focus();
  await page.keyboard.press('End');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft'); // two bars back from the end
  await rig.waitForSimCommand((e) => e.type === 'set_song_time' && e.params.time === 104);
  await expect(readout).toHaveText('27.1.1');
  await expect(slider).toHaveAttribute('aria-valuetext', 'Mesure 27, temps 1');

  await rig.resetSimLog();
  const box = await slider.boundingBox();
  const y = box.y + box.height / 2;
  await touchDrag(page, { x: box.x + 20, y }, { x: box.x + box.width / 2, y });
  const sent = await rig.waitForSimCommand((e) => e.type === 'set_song_time');
  expect(sent.params.time).toBeGreaterThan(40);
  expect(sent.params.time).toBeLessThan(72);
  await expect(readout).toHaveText(bbs(sent.params.time));
  // Only the end of the gesture seeks.
  expect((await rig.simLog()).filter((e) => e.type === 'set_song_time')).toHaveLength(1);
});

test('the loop is switched and set, and cue points are walked, jumped to, looped and pre-rolled', async ({ page, rig }) => {
  const view = await openArrangement(page, rig);
  const loop = view.locator('[data-arr="loop"]');
  const range = view.locator('[data-arr="loop-range"]');
  const readout = view.locator('[data-arr="position"]');
  await expect(range).toHaveText('Mesures 5 à 12'); // the demo's loop: beat 16, 32 beats long

  await tap(page, loop);
  await rig.waitForSimCommand((e) => e.type === 'set_loop' && e.params.enabled === true);
  await expect(loop).toHaveAttribute('aria-pressed', 'true');

  await view.getByLabel('Début (mesure)').fill('9');
  await view.getByLabel('Longueur (mesures)').fill('4');
  await tap(page, view.getByRole('button', { name: 'Appliquer' }));
  const set = await rig.waitForSimCommand((e) => e.type === 'set_loop' && 'start' in e.params);
  expect(set.params).toEqual({ start: 32, length: 16 });
  await expect(range).toHaveText('Mesures 9 à 12');

  const steps = [
    { why: 'next cue point', button: 'Repère suivant', sim: (e) => e.type === 'jump_to_cue' && e.params.action === 'next', readout: '5.1.1' },
    { why: 'a cue point jumped to', button: 'Aller à Breakdown, mesure 21', sim: (e) => e.type === 'set_song_time' && e.params.time === 80, readout: '21.1.1' },
    { why: 'previous cue point', button: 'Repère précédent', sim: (e) => e.type === 'jump_to_cue' && e.params.action === 'prev', readout: '13.1.1' },
    { why: 'a section looped', button: 'Boucler la section Chorus', sim: (e) => e.type === 'set_loop' && e.params.start === 48 && e.params.length === 32, range: 'Mesures 13 à 20' },
    { why: 'two bars of pre-roll before Verse', button: 'Pré-roll vers Verse', sim: (e) => e.type === 'set_song_time' && e.params.time === 8 },
  ];
  for (const s of steps) {
    await rig.resetSimLog();
    await tap(page, view.getByRole('button', { name: s.button, exact: true }));
    await rig.waitForSimCommand(s.sim).catch((e) => { throw new Error(`${s.why}: ${e.message}`); });
    if (s.readout) await expect(readout, s.why).toHaveText(s.readout);
    if (s.range) await expect(range, s.why).toHaveText(s.range);
  }
  await rig.waitForSimCommand((e) => e.type === 'start_playback'); // the pre-roll plays
});

test('the switches and the chained helpers, those that change much only once confirmed', async ({ page, rig }) => {
  const view = await openArrangement(page, rig);
  const metronome = view.getByRole('button', { name: 'Métronome' });
  await tap(page, metronome);
  await rig.waitForSimCommand((e) => e.type === 'set_metronome' && e.params.enabled === true);
  await expect(metronome).toHaveAttribute('aria-pressed', 'true');

  // Fixed-length recording: refused once at the question, then confirmed.
  await view.getByLabel('Mesures à enregistrer').selectOption('2');
  const fixed = view.getByRole('button', { name: 'Enregistrer 2 mesure(s)' });
  await tap(page, fixed);
  const dialog = page.getByRole('dialog', { name: 'Enregistrer 2 mesure(s) à partir de la position ?' });
  await tap(page, dialog.getByRole('button', { name: 'Annuler' }));
  await expect(dialog).toHaveCount(0);
  await tap(page, fixed);
  await tap(page, dialog.getByRole('button', { name: 'Confirmer' }));
  await rig.waitForSimCommand((e) => e.type === 'set_record_mode' && e.params.enabled === true);
  await rig.waitForSimCommand((e) => e.type === 'start_playback');
  await expect(view.locator('[data-arr="record"]')).toHaveAttribute('aria-pressed', 'true');
  expect((await rig.simLog()).filter((e) => e.type === 'set_loop' && e.params.length === 8)).toHaveLength(1);

  // The song structure, confirmed by keyboard.
  await view.getByRole('button', { name: 'Créer la structure' }).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('dialog').getByRole('button', { name: 'Confirmer' }).focus();
  await page.keyboard.press('Enter');
  await rig.waitForSimCommand((e) => e.type === 'jump_to_cue' && e.params.action === 'rename' && e.params.name === 'Drop' && e.params.time === 96);
  await expect(view.getByRole('button', { name: 'Aller à Drop, mesure 25' })).toBeVisible();

  await tap(page, view.getByRole('button', { name: 'Armer toutes les pistes', exact: true }));
  await expect(page.getByRole('status').filter({ hasText: '5 piste(s) armée(s)' })).toBeVisible();
  const armed = (await rig.simLog()).filter((e) => e.type === 'set_track_arm' && e.params.arm === true);
  expect(armed.map((e) => e.params.track_index)).toEqual([0, 1, 2, 3, 4]);
});
