// Playwright configuration of the browser tests: Debian's Chromium (never a downloaded browser),
// a phone and a tablet project, both in French, against a bridge and simulator each test starts.
import { defineConfig } from '@playwright/test';

// Where the system's Chromium lives; CORVALINK_CHROMIUM overrides it on other machines.
export const chromiumPath = process.env.CORVALINK_CHROMIUM || '/usr/bin/chromium';

// What Chromium needs to start here as root and stay off the network: no sandbox (root), no GPU
// (headless machine), no QUIC, and none of the background fetches a fresh profile would make.
export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export default defineConfig({
  testDir: '.',
  testMatch: '*.test.mjs',
  // unit/ holds tests of the app's plain modules, run by node's own test runner without a browser.
  testIgnore: 'unit/**',
  globalSetup: './lan_setup.mjs',
  outputDir: 'test-results',
  // One at a time: two browsers, bridges and simulators side by side on two cores made taps and
  // reconnects miss their deadlines.
  workers: 1,
  fullyParallel: true,
  retries: 0,
  forbidOnly: !!process.env.CI,
  // Generous: two shared cores also run the bridge, the simulator and a second browser.
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: [['list']],
  use: {
    locale: 'fr-FR',
    actionTimeout: 15_000,
    navigationTimeout: 20_000,
    trace: 'off',
    launchOptions: { executablePath: chromiumPath, args: chromiumArgs },
  },
  projects: [
    {
      name: 'phone',
      use: {
        viewport: { width: 390, height: 844 },
        hasTouch: true,
        isMobile: true,
        deviceScaleFactor: 3,
      },
    },
    {
      name: 'tablet',
      use: {
        viewport: { width: 1180, height: 820 },
        hasTouch: true,
        isMobile: false,
        deviceScaleFactor: 2,
      },
    },
  ],
});
