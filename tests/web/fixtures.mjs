// The fixtures every browser test builds on: `rig` (the bridge and the simulator, fresh for each
// test) and `lan` (a second Chromium on a LAN of the test's own). Import `test` and `expect`
// from here instead of from @playwright/test.
import fs from 'node:fs/promises';
import { test as base, expect } from '@playwright/test';
import { Rig } from './rig.mjs';
import { LanNamespace, kLanHost, launchLanBrowser, makeTempDir } from './lan.mjs';

export { expect };

export const test = base.extend({
  rig: async ({}, use, testInfo) => {
    const rig = new Rig();
    try {
      await rig.start();
      await use({
        get url() { return rig.url; },
        get port() { return rig.port; },
        get pin() { return rig.pin; },
        appUrl: (p = '/') => rig.appUrl(p),
        sim: (type, params = {}) => rig.simCommand(type, params),
        simLog: () => rig.simLog(),
        resetSimLog: () => rig.resetSimLog(),
        waitForSimCommand: (predicate, timeoutMs = 5000) => rig.waitForSimCommand(predicate, timeoutMs),
        restartBridge: () => rig.restartBridge(),
      });
    } finally {
      if (testInfo.status !== testInfo.expectedStatus) {
        await testInfo.attach('bridge and simulator output', { body: rig.output(), contentType: 'text/plain' });
      }
      await rig.stop();
    }
  },

  lan: async ({ rig, launchOptions, viewport, hasTouch, isMobile, deviceScaleFactor, locale }, use, testInfo) => {
    let ns;
    try {
      ns = LanNamespace.create();
    } catch (e) {
      testInfo.skip(true, e.message);
      return;
    }
    const dir = await makeTempDir();
    let browser;
    try {
      browser = await launchLanBrowser(ns, launchOptions, dir);
      const url = `http://${kLanHost}:${rig.port}`;
      await use({
        browser,
        url,
        appUrl: (p = '/') => `${url}${p}#pin=${rig.pin}`,
        // A page in a context of its own, with the project's screen and touch unless overridden.
        newPage: async (options = {}) => {
          const context = await browser.newContext({ viewport, hasTouch, isMobile, deviceScaleFactor, locale, ...options });
          return context.newPage();
        },
      });
    } finally {
      await browser?.close();
      ns.remove();
      await fs.rm(dir, { recursive: true, force: true });
    }
  },
});
