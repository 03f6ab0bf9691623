// The pairing page: on the Mac it shows the QR code and the address phones open; a browser on
// the LAN is refused, and nothing it gets back carries the PIN, even when it came with the PIN.
import { test, expect } from './fixtures.mjs';

const kRefusal = 'Appairage réservé au Mac du pont';
const kQrImage = 'img[src*="pair/qr.svg"]';

test('the Mac sees the QR code and the LAN address', async ({ page, rig }) => {
  const pair = await (await fetch(`${rig.url}/api/pair`)).json();
  expect(pair.ok).toBe(true);

  await page.goto(`${rig.url}/pair.html`);
  const qr = page.locator(kQrImage);
  await expect(qr).toBeVisible();
  await expect.poll(() => qr.evaluate((img) => img.complete && img.naturalWidth)).toBeGreaterThan(0);
  await expect(page.locator('body')).toContainText(pair.lan_url);
});

test('a phone on the LAN is refused and never handed the PIN', async ({ lan, rig }) => {
  const visits = [
    { why: 'a stranger without the PIN', url: `${lan.url}/pair.html` },
    { why: 'a paired phone, the PIN in its address', url: lan.appUrl('/pair.html') },
  ];
  for (const { why, url } of visits) {
    const page = await lan.newPage();
    await page.goto(url);
    await expect(page.getByRole('alert'), why).toBeVisible();
    await page.waitForLoadState('networkidle');
    const html = await page.evaluate(() => document.documentElement.outerHTML);
    expect(html, why).not.toContain(rig.pin);
    for (const img of await page.locator(kQrImage).all()) {
      expect(await img.evaluate((el) => el.naturalWidth), why).toBe(0);
    }
    await page.context().close();
  }

  // Asked directly with the PIN in hand, both routes refuse in the bridge's own words.
  const page = await lan.newPage();
  await page.goto(`${lan.url}/pair.html`);
  for (const path of ['/api/pair', '/api/pair/qr.svg']) {
    const answer = await page.evaluate(async ([p, pin]) => {
      const r = await fetch(p, { headers: { 'x-corvalink-token': pin } });
      return { status: r.status, text: await r.text() };
    }, [path, rig.pin]);
    expect(answer.status, path).toBe(403);
    expect(JSON.parse(answer.text), path).toEqual({ ok: false, error: kRefusal });
  }
});
