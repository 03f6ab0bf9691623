// The devices screen on a real bridge and simulator: switching a device on, dragging a parameter,
// recalling a rack variation, and learning a parameter turned in Live.
import { test, expect } from './fixtures.mjs';
import { tapAt, touchDrag } from './touch.mjs';

async function openDevices(page, rig) {
  await page.goto(`${rig.url}/#/devices`);
  await expect(page.locator('#link-status')).toHaveText('Connecté');
}

async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

const setParam = (track, device, param) => (e) =>
  e.type === 'set_device_parameter' && e.params.track_index === track && e.params.device_index === device && e.params.parameter_index === param;

test('a device switched on, a parameter dragged and a variation recalled reach Live', async ({ page, rig }) => {
  await openDevices(page, rig);
  await tap(page, page.locator('.dev-track[data-track="1"]'));
  await expect(page.locator('.dev-track[data-track="1"]')).toHaveAttribute('aria-pressed', 'true');

  // Bass's Saturator starts switched off.
  const saturator = page.getByRole('button', { name: 'Actif – Saturator' });
  await expect(saturator).toHaveAttribute('aria-pressed', 'false');
  await tap(page, saturator);
  await rig.waitForSimCommand((e) => setParam(1, 1, 0)(e) && e.params.value === 1);
  await expect(saturator).toHaveAttribute('aria-pressed', 'true');

  // Analog's first parameter after the switch, dragged up by a third of its travel.
  const knob = page.locator('[data-fader="param"][data-track="1"][data-device="0"]').first();
  const param = Number(await knob.getAttribute('data-param'));
  const before = Number(await knob.getAttribute('aria-valuenow'));
  await knob.scrollIntoViewIfNeeded();
  const box = await knob.boundingBox();
  const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  await touchDrag(page, from, { x: from.x + box.width / 3, y: from.y }, { steps: 15 });
  const released = Number(await knob.getAttribute('aria-valuenow'));
  expect(released).toBeGreaterThan(before);
  await expect
    .poll(async () => (await rig.simLog()).filter(setParam(1, 0, param)).map((e) => e.params.value).pop())
    .toBe(released);

  // Drums' rack: variation 3 recalled.
  // Seen only in the full run, never alone: the first tap right after the drag can get no click
  // from Chromium (a touch that ends a fling is not a tap). A musician taps again; so does the test.
  const drums = page.locator('.dev-track[data-track="0"]');
  await expect(async () => {
    await tap(page, drums);
    await expect(drums).toHaveAttribute('aria-pressed', 'true', { timeout: 2000 });
  }).toPass();
  const third = page.getByRole('button', { name: 'Variation 3 – Drum Rack' });
  await tap(page, third);
  await rig.waitForSimCommand((e) => e.type === 'recall_rack_variation' && e.params.track_index === 0 && e.params.variation_index === 2);
  await expect(third).toHaveAttribute('aria-pressed', 'true');
  await expect(page.getByRole('button', { name: 'Variation 1 – Drum Rack' })).toHaveAttribute('aria-pressed', 'false');
});

test('learn shows the parameter turned in Live', async ({ page, rig }) => {
  await openDevices(page, rig);
  await page.getByRole('button', { name: 'Apprendre' }).click();
  await expect(page.locator('.dev-learn-status')).toContainText('Touche un paramètre dans Live');
  // A knob turned "in Live": Keys' Wavetable, parameter 2.
  await rig.sim('set_device_parameter', { track_index: 2, device_index: 0, parameter_index: 2, value: 0.9 });
  await expect(page.locator('.dev-learn-status')).toContainText('Appris :');
  await expect(page.locator('.dev-learn-status')).toContainText('Osc 2 Pos (Wavetable, Keys)');
  const learned = page.locator('.dev-learned [data-fader="param"]');
  await expect(learned).toHaveAttribute('data-track', '2');
  await expect(learned).toHaveAttribute('aria-valuenow', '0.9');
  await expect(page.locator('.dev-track[data-track="2"]')).toHaveAttribute('aria-pressed', 'true');
});
