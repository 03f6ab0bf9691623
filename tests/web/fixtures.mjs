// The fixtures every browser test builds on: `rig` (the bridge and the simulator, fresh for each
// test) and `lan` (a second Chromium on the run's own LAN, see lan_setup.mjs). Import `test` and `expect`
// from here instead of from @playwright/test.
import fs from 'node:fs/promises';
import { test as base, expect } from '@playwright/test';
import { Rig } from './rig.mjs';
import { LanNamespace, kLanHost, launchLanBrowser, makeTempDir } from './lan.mjs';

export { expect };

// Every page's failed requests, error answers, console errors and uncaught exceptions, kept so
// that a failed test can say why its page never became usable.
function watchContext(context, log = []) {
  const stamp = () => `${(performance.now() / 1000).toFixed(3)}s`;
  context.on('requestfailed', (r) => log.push(`${stamp()} request failed: ${r.method()} ${r.url()} ${r.failure()?.errorText}`));
  context.on('response', (r) => { if (r.status() >= 400) log.push(`${stamp()} ${r.status()} ${r.request().method()} ${r.url()}`); });
  context.on('console', (m) => { if (m.type() === 'error') log.push(`${stamp()} console: ${m.text()}`); });
  context.on('weberror', (e) => log.push(`${stamp()} uncaught: ${e.error().message}`));
  return log;
}

async function attachLog(testInfo, name, log) {
  if (testInfo.status === testInfo.expectedStatus || log.length === 0) return;
  await testInfo.attach(name, { body: log.join('\n'), contentType: 'text/plain' });
}

export const test = base.extend({
  // Every page's failed requests, console errors and uncaught exceptions, attached to a failed
  // test: a page that never became usable says why.
  context: async ({ context }, use, testInfo) => {
    const log = watchContext(context);
    await use(context);
    await attachLog(testInfo, 'page log', log);
  },

  rig: async ({}, use, testInfo) => {
    const rig = new Rig();
    try {
      await rig.start();
      await use({
        get url() { return rig.url; },
        get port() { return rig.port; },
        get pin() { return rig.pin; },
        get pushPort() { return rig.pushPort; },
        appUrl: (p = '/') => rig.appUrl(p),
        sim: (type, params = {}) => rig.simCommand(type, params),
        simLog: () => rig.simLog(),
        resetSimLog: () => rig.resetSimLog(),
        waitForSimCommand: (predicate, timeoutMs = 5000) => rig.waitForSimCommand(predicate, timeoutMs),
        stopBridge: () => rig.stopBridge(),
        resumeBridge: () => rig.resumeBridge(),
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
      ns = LanNamespace.shared();
    } catch (e) {
      testInfo.skip(true, e.message);
      return;
    }
    const dir = await makeTempDir();
    let browser;
    const log = [];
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
          watchContext(context, log);
          return context.newPage();
        },
      });
    } finally {
      await attachLog(testInfo, 'LAN page log', log);
      await browser?.close();
      await fs.rm(dir, { recursive: true, force: true });
    }
  },
});
