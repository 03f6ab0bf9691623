// The jam screens: the admin on the Mac runs jam mode and its members; a musician on a phone of the
// LAN joins, sees only what the role opens, is refused plainly, gains a right and is kicked, each
// change reaching the other page without a reload.
import { test, expect } from './fixtures.mjs';
import { tapAt } from './touch.mjs';

// A real finger on the middle of an element.
async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  if (!box) throw new Error('nothing to tap: the element has no box');
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

// The jam state as the bridge holds it (asked from the Mac: no PIN needed on loopback).
async function jamState(rig) {
  const res = await fetch(`${rig.url}/api/jam`);
  return (await res.json()).jam;
}

async function jamPost(rig, body) {
  const res = await fetch(`${rig.url}/api/jam`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  return res.json();
}

// Polls the bridge until `check(jam)` holds.
async function expectJam(rig, check) {
  await expect.poll(async () => check(await jamState(rig)), { timeout: 10_000 }).toBe(true);
}

async function openAdmin(page, rig) {
  await page.goto(`${rig.url}/#/jam`);
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  return page.locator('section.view-jam');
}

test('the admin switches jam mode, pauses it, shows the Wi-Fi and edits, rotates and clears the members', async ({ page, rig }) => {
  await jamPost(rig, { action: 'join', client_id: 'p1', name: 'Pia', role: 'drums', track_index: 0 });
  await jamPost(rig, { action: 'join', client_id: 'p2', name: 'Bo', role: 'bass', track_index: 1 });
  const view = await openAdmin(page, rig);

  const mode = view.getByRole('button', { name: 'Mode Jam', exact: true });
  await expect(mode).toHaveAttribute('aria-pressed', 'false');
  await tap(page, mode);
  await expect(mode).toHaveAttribute('aria-pressed', 'true');
  await expect(view.locator('dd[data-field="enabled"]')).toHaveText('activé');
  await expectJam(rig, (j) => j.enabled === true);
  // Whoever switched jam mode on leads, and names itself for the musicians.
  await view.getByLabel('Ton nom (vu par les musiciens)').fill('Marc');
  await page.keyboard.press('Enter');
  await expect(view.locator('dd[data-field="admin"]')).toHaveText('Marc (toi)');

  // Gel by keyboard, as on a desktop.
  const freeze = view.getByRole('button', { name: 'Gel', exact: true });
  await freeze.focus();
  await page.keyboard.press('Space');
  await expect(view.locator('dd[data-field="frozen"]')).toHaveText('En pause (Gel)');
  await expectJam(rig, (j) => j.frozen === true);

  await view.getByLabel('Réseau', { exact: true }).fill('Scene-5G');
  await view.getByLabel('Mot de passe', { exact: true }).fill('basse2024');
  await tap(page, view.getByRole('button', { name: 'Enregistrer le Wi-Fi' }));
  await expect(view.locator('dd[data-field="ssid"]')).toHaveText('Scene-5G');
  await expect(view.locator('dd[data-field="password"]')).toHaveText('basse2024');
  await expectJam(rig, (j) => j.wifi.ssid === 'Scene-5G' && j.wifi.password === 'basse2024');
  // Big enough to read from a music stand.
  const size = await view.locator('dd[data-field="ssid"]').evaluate((el) => parseFloat(getComputedStyle(el).fontSize));
  expect(size).toBeGreaterThanOrEqual(24);

  const pia = view.locator('[data-member="p1"]');
  await expect(pia.getByRole('heading')).toHaveText('Pia');
  // Each edit of a member, as the admin makes it and as the bridge then holds it.
  const edits = [
    { why: 'a right switched on', act: () => tap(page, pia.getByRole('button', { name: 'Effets : Pia' })), holds: (m) => m.allow_fx === true },
    { why: 'a right switched off', act: () => tap(page, pia.getByRole('button', { name: 'Mixeur : Pia' })), holds: (m) => m.allow_mixer === false },
    { why: 'muted', act: () => tap(page, pia.getByRole('button', { name: 'Muet : Pia' })), holds: (m) => m.muted === true },
    { why: 'another track', act: () => pia.getByLabel('Piste de Pia').selectOption('2'), holds: (m) => m.track_index === 2 && m.tracks[0] === 2 },
    { why: 'another role', act: () => pia.getByLabel('Rôle de Pia').selectOption('melody'), holds: (m) => m.role === 'melody' && m.views[0] === 'keys' },
  ];
  for (const { why, act, holds } of edits) {
    await act();
    await expect.poll(async () => holds((await jamState(rig)).assignments.p1), { message: why, timeout: 10_000 }).toBe(true);
  }
  await expect(pia.getByRole('button', { name: 'Mixeur : Pia' })).toHaveAttribute('aria-pressed', 'true');
  await expect(pia.getByLabel('Rôle de Pia')).toHaveValue('melody');

  await tap(page, view.getByRole('button', { name: 'Rotation des rôles' }));
  await expectJam(rig, (j) => j.assignments.p1.role === 'bass' && j.assignments.p2.role === 'melody');
  await expect(view.locator('[data-member="p2"]').getByLabel('Rôle de Bo')).toHaveValue('melody');

  // Clearing the table asks for a second tap.
  const clear = view.getByRole('button', { name: 'Vider le tableau' });
  await tap(page, clear);
  await expect(view.locator('[data-member]')).toHaveCount(3);
  await tap(page, view.getByRole('button', { name: 'Toucher encore pour vider' }));
  await expect(view.locator('[data-member]')).toHaveCount(0);
  await expect(view.getByText('Aucun musicien inscrit.')).toBeVisible();
  await expectJam(rig, (j) => Object.keys(j.assignments).length === 0 && j.enabled === true);
});

// Installed in the phone's page before its scripts: while window.holdJam is true, "jam"
// broadcasts are dropped, as a phone misses them while its Wi-Fi blinks, so that the page still
// offers what the bridge has just withdrawn.
function missJamBroadcasts() {
  const Native = window.WebSocket;
  window.holdJam = false;
  window.WebSocket = class extends Native {
    set onmessage(fn) {
      super.onmessage = (e) => {
        if (window.holdJam && typeof e.data === 'string' && JSON.parse(e.data).t === 'jam') return;
        fn.call(this, e);
      };
    }
  };
}

test('a musician on the LAN joins, gains rights, is refused plainly and is kicked, live on both pages', async ({ page, rig, lan }, testInfo) => {
  test.skip(testInfo.project.name !== 'phone', 'one LAN browser is enough: the musician holds a phone');
  test.setTimeout(120_000); // two browsers on two shared cores
  const admin = await openAdmin(page, rig);
  await tap(page, admin.getByRole('button', { name: 'Mode Jam', exact: true }));
  await expectJam(rig, (j) => j.enabled === true);

  const phone = await lan.newPage();
  await phone.addInitScript(missJamBroadcasts);
  await phone.goto(lan.appUrl());
  const nav = phone.locator('#nav');
  const play = phone.locator('#transport-bar').getByRole('button', { name: 'Lecture' });
  const stop = phone.locator('#transport-bar').getByRole('button', { name: 'Stop' });
  // Not yet a member: only the jam screen is open.
  await expect(nav.getByRole('link')).toHaveText(['Jam']);
  const view = phone.locator('section.view-jam');
  await expect(view.locator('dd[data-field="enabled"]')).toHaveText('activé');

  await view.getByLabel('Ton nom', { exact: true }).fill('Alice');
  await view.getByLabel('Rôle', { exact: true }).selectOption('public');
  await view.getByLabel('Piste', { exact: true }).selectOption('1');
  await tap(phone, view.getByRole('button', { name: 'Rejoindre' }));
  await expect(view.locator('[data-field="my-role"]')).toHaveText('Public');
  await expect(view.locator('[data-right="allow_mixer"]')).toContainText('non autorisé');
  // The public role opens the clips, neither the mixer nor the transport; the jam screen stays
  // shown and marked.
  await expect(nav.getByRole('link')).toHaveText(['Clips', 'Clip', 'Jam']);
  await expect(nav.getByRole('link', { name: 'Jam' })).toHaveAttribute('aria-current', 'page');
  await expect(play).toBeDisabled();

  const state = await jamState(rig);
  const [cid] = Object.keys(state.assignments);
  expect(state.assignments[cid]).toMatchObject({ name: 'Alice', role: 'public', track_index: 1, allow_mixer: false });
  const card = admin.locator(`[data-member="${cid}"]`);
  await expect(card.getByRole('heading')).toHaveText('Alice');

  // The admin grants the mixer, then the transport: the phone's navigation opens them without a
  // reload, and its fader and play button now reach Live.
  await tap(page, card.getByRole('button', { name: 'Mixeur : Alice' }));
  await expect(nav.getByRole('link')).toHaveText(['Clips', 'Mixeur', 'Clip', 'Jam']);
  await expect(view.locator('[data-right="allow_mixer"]')).toContainText('— autorisé');
  // Its own track's fader moves over the WebSocket, which the bridge now knows as Alice's.
  await tap(phone, nav.getByRole('link', { name: 'Mixeur' }));
  // The tracks come from the bridge's verdicts: another track's fader stays shut.
  await expect(phone.locator('[data-track="0"][data-fader="vol"]')).toHaveAttribute('aria-disabled', 'true');
  await expect(phone.locator('[data-track="1"][data-fader="vol"]')).not.toHaveAttribute('aria-disabled');
  await rig.resetSimLog();
  await phone.locator('[data-track="1"][data-fader="vol"]').focus();
  await phone.keyboard.press('ArrowDown');
  await rig.waitForSimCommand((c) => c.type === 'set_track_volume' && c.params.track_index === 1, 10_000);
  await tap(phone, nav.getByRole('link', { name: 'Jam' }));
  await tap(page, card.getByRole('button', { name: 'Transport : Alice' }));
  await expect(nav.getByRole('link', { name: 'Transport' })).toBeVisible();
  await tap(phone, play);
  await rig.waitForSimCommand((c) => c.type === 'start_playback', 10_000);

  // Gel while the phone misses the news: it still offers stop, and the bridge's own words say no.
  await rig.resetSimLog();
  await phone.evaluate(() => { window.holdJam = true; });
  await tap(page, admin.getByRole('button', { name: 'Gel', exact: true }));
  await expectJam(rig, (j) => j.frozen === true);
  await tap(phone, stop);
  await expect(phone.getByRole('alert').filter({ hasText: 'Jam en pause (Gel global par le Chef d\'orchestre)' })).toBeVisible();
  expect((await rig.simLog()).some((c) => c.type === 'stop_playback')).toBe(false);
  await phone.evaluate(() => { window.holdJam = false; });

  // Kicked: the record goes, and the phone is back to the jam screen alone, ready to join again.
  await tap(page, card.getByRole('button', { name: 'Exclure Alice' }));
  await expect(card).toHaveCount(0);
  await expectJam(rig, (j) => !(cid in j.assignments));
  await expect(nav.getByRole('link')).toHaveText(['Jam']);
  await expect(view.getByRole('button', { name: 'Rejoindre' })).toBeVisible();
});

test('the admin invites a musician who has not arrived: the phone that opens the invitation plays in that seat', async ({ page, rig, lan }, testInfo) => {
  test.skip(testInfo.project.name !== 'phone', 'one LAN browser is enough: the musician holds a phone');
  test.setTimeout(120_000); // two browsers on two shared cores
  const admin = await openAdmin(page, rig);
  await tap(page, admin.getByRole('button', { name: 'Mode Jam', exact: true }));
  await expectJam(rig, (j) => j.enabled === true);

  const form = admin.locator('form.jam-invite');
  await form.getByLabel('Son nom').fill('Nina');
  await form.getByLabel('Son rôle').selectOption('bass');
  await tap(page, form.getByRole('button', { name: "Créer l'invitation" }));
  const card = admin.locator('[data-member]').filter({ has: page.getByRole('heading', { name: 'Nina' }) });
  await expect(card).toHaveCount(1);
  const seatId = await card.getAttribute('data-member');
  expect((await jamState(rig)).assignments[seatId]).toMatchObject({ name: 'Nina', role: 'bass' });

  // The invitation: the link with the seat's id and secret, and its code on the Mac.
  await tap(page, card.locator('details.jam-invitation summary'));
  const link = card.locator('input.jam-invite-link');
  await expect(link).toHaveValue(new RegExp(`#pin=${rig.pin}&cid=${seatId}&secret=[0-9a-f]{32}$`));
  const qr = card.locator('img.jam-invite-qr');
  await expect(qr).toBeVisible();
  await expect.poll(() => qr.evaluate((img) => img.complete && img.naturalWidth > 0)).toBe(true);

  // Nina's phone opens it (on the LAN address the test's namespace reaches) and is that member at
  // once, with no join and without the link left in its address bar.
  const phone = await lan.newPage();
  await phone.goto(`${lan.url}/${new URL(await link.inputValue()).hash}`);
  await expect(phone.locator('html')).toHaveAttribute('data-ready', '1');
  expect(await phone.evaluate(() => localStorage.getItem('corvalink.cid'))).toBe(seatId);
  expect(phone.url()).not.toContain('secret');
  await tap(phone, phone.locator('#nav').getByRole('link', { name: 'Jam' }));
  const view = phone.locator('section.view-jam');
  await expect(view.locator('[data-field="my-role"]')).toHaveText('Basse');
  await expect(view.getByRole('button', { name: 'Rejoindre' })).toBeHidden();
});
