// The browser screen: categories and folders opened and left again, an item loaded onto the chosen
// track or into a drum pad (by finger and by keyboard), and Live's refusal shown as Live words it.
import { test, expect } from './fixtures.mjs';
import { tapAt } from './touch.mjs';

// A real finger on the middle of an element.
async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  if (!box) throw new Error('nothing to tap: the element has no box');
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

// Presses a button from the keyboard, as on a desktop.
async function press(page, locator) {
  await locator.focus();
  await page.keyboard.press('Enter');
}

async function openBrowser(page, rig) {
  await page.goto(`${rig.url}/#/browser`);
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
  return page.locator('section.view-browser');
}

const loads = [
  {
    why: 'a preset from a folder replaces the instrument of a MIDI track, by finger',
    act: tap,
    track: 'Keys', pad: null, category: 'Instruments', folder: 'Operator', item: 'Keys - Electric.adv',
    command: { type: 'load_browser_item', params: { track_index: 2, item_uri: 'query:Instruments#Operator:Keys%20-%20Electric.adv' } },
    shown: '« Keys - Electric.adv » chargé sur Keys',
    devices: /Keys - Electric/,
  },
  {
    why: 'a sample goes into one pad of the drum rack, by keyboard',
    act: press,
    track: 'Drums', pad: 'Pad D1 (38)', category: 'Samples', folder: 'One Shots', item: 'Snare 01.wav',
    command: { type: 'load_drum_pad', params: { track_index: 0, pad_note: 38, item_uri: 'query:Samples#One%20Shots:Snare%2001.wav' } },
    shown: '« Snare 01.wav » chargé dans le pad D1 de Drums',
    devices: /Drum Rack/,
  },
];

for (const c of loads) {
  test(`loads a browser item: ${c.why}`, async ({ page, rig }) => {
    const view = await openBrowser(page, rig);
    await view.getByLabel('Piste cible').selectOption({ label: `${['Drums', 'Bass', 'Keys', 'Pads', 'Vocals'].indexOf(c.track) + 1}. ${c.track}` });
    const destination = view.getByLabel('Destination');
    if (c.pad) await destination.selectOption({ label: c.pad });
    else await expect(destination).toBeHidden(); // no drum rack on that track

    await c.act(page, view.getByRole('button', { name: c.category, exact: true }));
    await expect(view.getByRole('button', { name: c.category, exact: true })).toHaveAttribute('aria-pressed', 'true');
    await c.act(page, view.getByRole('button', { name: `Ouvrir ${c.folder}` }));
    await expect(view.locator('[data-browser="path"]')).toHaveText(`${c.category} › ${c.folder}`);
    await rig.resetSimLog();
    await c.act(page, view.getByRole('button', { name: `Charger ${c.item}`, exact: true }));

    const sent = await rig.waitForSimCommand((e) => e.type === c.command.type);
    expect(sent.params).toEqual(c.command.params);
    await expect(page.getByRole('status').filter({ hasText: c.shown })).toBeVisible();
    await expect(view.locator('[data-browser="devices"]')).toHaveText(c.devices);

    // Back to the category's first level.
    await c.act(page, view.getByRole('button', { name: 'Retour' }));
    await expect(view.locator('[data-browser="path"]')).toHaveText(c.category);
    await expect(view.getByRole('button', { name: `Ouvrir ${c.folder}` })).toBeVisible();
  });
}

test("Live's refusal to load an instrument onto an audio track is shown as Live words it", async ({ page, rig }) => {
  const view = await openBrowser(page, rig);
  await view.getByLabel('Piste cible').selectOption({ label: '5. Vocals' });
  await tap(page, view.getByRole('button', { name: 'Charger Simpler', exact: true }));
  await rig.waitForSimCommand((e) => e.type === 'load_browser_item' && e.params.track_index === 4);
  await expect(page.getByRole('alert').filter({ hasText: 'Cannot load Simpler onto track 4: it is not a MIDI track' })).toBeVisible();
  await expect(view.locator('[data-browser="devices"]')).not.toHaveText(/Simpler/);
});
