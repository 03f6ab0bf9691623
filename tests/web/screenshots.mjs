// Pictures of the main screens on a phone and a tablet for docs/screenshots, taken from the real
// bridge and simulator with a few clips playing. Run by hand, never by the tests:
//   node tests/web/screenshots.mjs
import { createRequire } from 'node:module';
import path from 'node:path';
import { Rig, repoRoot } from './rig.mjs';
import { chromiumPath, chromiumArgs } from './playwright.config.mjs';

const { chromium } = createRequire(import.meta.url)('@playwright/test');
const outDir = path.join(repoRoot, 'docs', 'screenshots');

const kDevices = {
  phone: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
  tablet: { viewport: { width: 1180, height: 820 }, deviceScaleFactor: 1, hasTouch: true },
};
const kScreens = ['session', 'mixer', 'devices', 'keys', 'clip', 'transport', 'jam'];

const rig = new Rig();
await rig.start();
const browser = await chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
try {
  // Something to look at: the set playing, two clips launched.
  await rig.simCommand('start_playback');
  await rig.simCommand('fire_clip', { track_index: 0, clip_index: 1 });
  await rig.simCommand('fire_clip', { track_index: 1, clip_index: 1 });
  for (const [name, device] of Object.entries(kDevices)) {
    const context = await browser.newContext({ ...device, locale: 'fr-FR' });
    const page = await context.newPage();
    await page.goto(rig.appUrl('/'));
    await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
    for (const screen of kScreens) {
      await page.goto(`${rig.url}/#/${screen}`);
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      await page.waitForTimeout(1200); // let the screen read what it shows
      const file = path.join(outDir, `${name}-${screen}.png`);
      await page.screenshot({ path: file });
      console.log(file);
    }
    await context.close();
  }
} finally {
  await browser.close();
  await rig.stop();
}
