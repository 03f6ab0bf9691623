// The app as a whole: "/" opens with the PIN, becomes usable, and stays quiet and local — no
// console error, no uncaught exception, nothing fetched from or opened to another host.
import { test, expect } from './fixtures.mjs';

test('the app loads from the bridge alone, without a console error', async ({ page, rig }) => {
  const problems = [];
  const bridgeHost = new URL(rig.url).host;
  page.on('console', (msg) => { if (msg.type() === 'error') problems.push(`console: ${msg.text()}`); });
  page.on('pageerror', (err) => problems.push(`uncaught: ${err.message}`));
  page.on('request', (req) => {
    const url = new URL(req.url());
    if (!['data:', 'blob:'].includes(url.protocol) && url.host !== bridgeHost) problems.push(`request to ${req.url()}`);
  });
  page.on('websocket', (ws) => {
    if (new URL(ws.url()).host !== bridgeHost) problems.push(`WebSocket to ${ws.url()}`);
  });

  await page.goto(rig.appUrl('/'));
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  await page.waitForLoadState('networkidle');
  expect(problems).toEqual([]);
});
