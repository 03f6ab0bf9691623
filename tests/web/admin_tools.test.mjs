// The journal, cleanup, Mac remote and diagnostics screens, each main path acted out by finger or
// keyboard and checked on the page and where it lands (the simulator, or the bridge's journal).
import { test, expect } from './fixtures.mjs';
import { tapAt } from './touch.mjs';

const kAccessibilityMessage =
  'Autorise Accessibilité macOS pour Corvalink (corvalink-bridge) dans Réglages Système → Confidentialité et sécurité → Accessibilité';

// A real finger on the middle of an element.
async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  if (!box) throw new Error('nothing to tap: the element has no box');
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

async function open(page, rig, id) {
  await page.goto(`${rig.url}/#/${id}`);
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  return page.locator(`section.view-${id}`);
}

// The journal as the bridge holds it (asked from the Mac itself: no PIN on loopback).
async function journal(rig) {
  const res = await fetch(`${rig.url}/api/journal`);
  return (await res.json()).entries;
}

test('journal: notes added by keyboard and by finger come first, and a broadcast brings in what another client did', async ({ page, rig }) => {
  const view = await open(page, rig, 'journal');
  const field = view.getByLabel('Ajouter une note');
  const labels = view.locator('.jr-entry .jr-label');

  await field.fill('Bonne prise au refrain');
  await field.press('Enter');
  await expect(labels.first()).toHaveText('Bonne prise au refrain');
  await expect(field).toHaveValue('');

  await field.fill('Couplet à refaire');
  await tap(page, view.getByRole('button', { name: 'Ajouter', exact: true }));
  await expect(labels).toHaveText(['Couplet à refaire', 'Bonne prise au refrain']);
  await expect(view.locator('.jr-entry').first()).toHaveAttribute('data-kind', 'note');
  expect((await journal(rig)).map((e) => [e.kind, e.label])).toEqual([
    ['note', 'Bonne prise au refrain'],
    ['note', 'Couplet à refaire'],
  ]);

  // Another client switches jam mode on: the bridge journals it and broadcasts the jam state.
  await fetch(`${rig.url}/api/jam`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"action":"toggle"}' });
  await expect(labels.first()).toHaveText('Mode Jam ON');
  await expect(view.locator('.jr-entry').first()).toHaveAttribute('data-kind', 'jam');
});

test('cleanup: a scan lists the targets, and only the ticked ones are deleted once confirmed', async ({ page, rig }) => {
  // Besides the demo's switched-off Saturator on Bass: an empty MIDI track and Keys' EQ Eight off.
  await rig.sim('create_midi_track', { index: -1 });
  await rig.sim('set_device_parameter', { track_index: 2, device_index: 1, parameter_index: 0, value: 0 });
  const view = await open(page, rig, 'cleanup');
  await tap(page, view.getByRole('button', { name: 'Analyser le set' }));
  const boxes = view.getByRole('checkbox');
  await expect(boxes).toHaveCount(3);
  await expect(view.getByRole('checkbox', { name: 'Piste 6 · 6-MIDI' })).toBeChecked();
  await expect(view.getByRole('checkbox', { name: 'Saturator · piste 2 (Bass)' })).toBeChecked();
  const eq = view.getByRole('checkbox', { name: 'EQ Eight · piste 3 (Keys)' });

  await tap(page, view.locator('label', { hasText: 'EQ Eight · piste 3 (Keys)' }));
  await expect(eq).not.toBeChecked();
  await rig.resetSimLog();
  const apply = view.locator('[data-cleanup="apply"]');
  await expect(apply).toHaveText('Supprimer la sélection (2)');

  // Asked first; a refusal deletes nothing.
  await tap(page, apply);
  const dialog = page.getByRole('dialog', { name: 'Supprimer 2 élément(s) ?' });
  await tap(page, dialog.getByRole('button', { name: 'Annuler' }));
  await expect(dialog).toHaveCount(0);
  await tap(page, apply);
  await tap(page, dialog.getByRole('button', { name: 'Supprimer', exact: true }));

  const status = view.locator('[data-cleanup="status"]');
  await expect(status).toHaveText('Terminé : 1 piste(s), 1 device(s) supprimé(s).');
  await expect(boxes).toHaveCount(1); // the scan afterwards shows what is left
  await expect(eq).toBeVisible();

  // What is left, all ticked, goes through the bridge's own cleanup.
  await tap(page, apply);
  await tap(page, page.getByRole('dialog', { name: 'Supprimer 1 élément(s) ?' }).getByRole('button', { name: 'Supprimer', exact: true }));
  await expect(status).toHaveText('Terminé : 0 piste(s), 1 device(s) supprimé(s).');
  await expect(view.locator('[data-cleanup="nothing"]')).toBeVisible();

  const deletions = (await rig.simLog()).filter((e) => e.type.startsWith('delete_'));
  expect(deletions.map((e) => [e.type, e.params])).toEqual([
    ['delete_device', { track_index: 1, device_index: 1 }],
    ['delete_track', { track_index: 5 }],
    ['delete_device', { track_index: 2, device_index: 1 }],
  ]);
  const cleanups = (await journal(rig)).filter((e) => e.kind === 'cleanup');
  expect(cleanups.map((e) => [e.label, e.detail])).toEqual([
    ['Set nettoyé', '1 piste(s), 1 device(s)'],
    ['Set nettoyé', '0 piste(s), 1 device(s)'],
  ]);
});

test('remote: without the Accessibility permission a key shows the Mac\'s message and stays unjournaled', async ({ page, rig }) => {
  const presses = [
    { why: 'by finger', button: 'Volume +', act: (b) => tap(page, b) },
    { why: 'by keyboard', button: 'Enregistrer (⌘S)', act: async (b) => { await b.focus(); await page.keyboard.press('Enter'); } },
  ];
  const view = await open(page, rig, 'remote');
  for (const [i, p] of presses.entries()) {
    if (i > 0) await page.reload(); // the notice of the press before goes
    const notice = view.locator('[data-remote="notice"]');
    await expect(notice).toBeHidden();
    await p.act(view.getByRole('button', { name: p.button, exact: true }));
    await expect(notice, p.why).toBeVisible();
    await expect(notice, p.why).toContainText(kAccessibilityMessage);
    await expect(notice, p.why).toHaveAttribute('role', 'alert');
  }
  expect((await journal(rig)).filter((e) => e.kind === 'remote')).toEqual([]);
});

test('diagnostics: the Live link and this client, read again on demand when Live stops answering', async ({ page, rig }) => {
  const view = await open(page, rig, 'diag');
  const value = (key) => view.locator(`[data-diag="${key}"] dd`);
  await expect(value('live')).toHaveText(/^Connecté · 5 pistes · \d+ ms$/);
  await expect(value('version')).toHaveText('9.0-cpp');
  await expect(value('address')).toHaveText(new RegExp(`:${rig.port}$`));
  await expect(view.locator('[data-link="rs"] .dg-mark')).toHaveText('✓ OK');
  const cid = await page.evaluate(() => localStorage.getItem('corvalink.cid'));
  await expect(value('cid')).toHaveText(cid);
  await expect(value('link')).toHaveText('Connecté');

  // Live stops: its pushes stop and its session info fails.
  await rig.sim('sim_push', { on: false });
  await rig.sim('sim_fault', { mode: 'error', message: 'Live ne répond pas', type: 'get_session_info', count: 100000 });
  await tap(page, view.getByRole('button', { name: 'Actualiser' }));
  await expect(value('live')).toHaveText('Injoignable · Live ne répond pas');
  await expect(view.locator('[data-link="rs"] .dg-mark')).toHaveText('✗ Échec');
  await expect(value('health')).toHaveText('Live ne répond pas');
  await expect(value('live-link')).toHaveText('Live injoignable');

  // Live answers again: the screen reads the checks again by itself.
  await rig.sim('sim_fault', { mode: 'error', count: 0 });
  await rig.sim('sim_push', { on: true });
  await expect(value('live-link')).toHaveText('Live connecté');
  await expect(value('live')).toHaveText(/^Connecté · 5 pistes/);
});
