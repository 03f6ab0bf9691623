// Staying connected: the page shows the link going down while the bridge restarts and coming
// back, and works again; a phone on the LAN pairs by typing the PIN or by opening a pairing link.
import { test, expect } from './fixtures.mjs';
import { wsFrames } from './touch.mjs';

test('after the bridge restarts the page shows it disconnected, then connected, and works again', async ({ page, rig }) => {
  const frames = wsFrames(page);
  await page.goto(`${rig.url}/#/mixer`);
  const link = page.locator('#link-status');
  await expect(link).toHaveText('Connecté');

  // The bridge stays down until the page says so: an outage shorter than the page's grace for
  // blips would never show. (Browser offline emulation cannot stretch it: open and new
  // WebSockets ignore it.)
  await rig.stopBridge();
  await expect(link).toHaveText('Déconnecté');
  await rig.resumeBridge();
  await expect(link).toHaveText('Connecté', { timeout: 15_000 });

  // A fader stepped by the keyboard goes out on the new socket and reaches Live.
  await rig.resetSimLog();
  const sentBefore = frames.sent().length;
  const keys = page.locator('[data-fader="vol"][data-track="2"]');
  await keys.focus();
  await page.keyboard.press('ArrowDown');
  const stepped = Number(await keys.getAttribute('aria-valuenow'));
  expect(stepped).toBeCloseTo(0.69, 5);
  await frames.waitFor((m) => m && m.t === 'vol' && m.i === 2 && m.v === stepped && frames.sent().length > sentBefore);
  await rig.waitForSimCommand((e) => e.type === 'set_track_volume' && e.params.track_index === 2 && e.params.volume === stepped);
});

test('a phone on the LAN without the PIN is asked for it, and typing it opens the app', async ({ lan, rig }) => {
  const page = await lan.newPage();
  await page.goto(`${lan.url}/`);
  const pin = page.getByLabel('Code PIN');
  await expect(pin).toBeVisible();
  await pin.fill(rig.pin);
  await page.getByRole('button', { name: 'Se connecter' }).click();
  await expect(page.locator('#pin-screen')).toBeHidden();
  await expect(page.locator('#link-status')).toHaveText('Connecté');
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
});

test('a pairing link opens the app in one go and leaves no PIN in the address bar', async ({ lan }) => {
  const page = await lan.newPage();
  await page.goto(lan.appUrl('/'));
  await expect(page.locator('#link-status')).toHaveText('Connecté');
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  await expect(page.locator('#pin-screen')).toBeHidden();
  expect(page.url()).not.toContain('pin=');
  expect(await page.evaluate(() => location.hash)).not.toContain('pin');
});
