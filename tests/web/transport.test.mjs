// The transport bar and screen acted out by touch and keyboard: each control reaches Live (the
// simulator's command log) and the page follows, the song position runs while playing.
import { test, expect } from './fixtures.mjs';
import { tapAt } from './touch.mjs';

// A finger on the middle of the element.
async function tap(page, locator) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  await tapAt(page, box.x + box.width / 2, box.y + box.height / 2);
}

async function open(page, rig, view) {
  await page.goto(rig.appUrl(`/`));
  await page.evaluate((v) => { location.hash = `#/${v}`; }, view);
  await expect(page.locator('html')).toHaveAttribute('data-ready', '1');
}

test('play runs the song position, tempo and metronome reach Live, stop stops', async ({ page, rig }) => {
  await open(page, rig, 'transport');
  const bar = page.locator('#transport-bar');
  const screen = page.locator('.view-transport');
  const position = bar.getByRole('timer', { name: 'Position' });
  await expect(position).toHaveText('1.1.1');

  await tap(page, bar.getByRole('button', { name: 'Lecture' }));
  await rig.waitForSimCommand((c) => c.type === 'start_playback');
  await expect(bar.getByRole('button', { name: 'Lecture' })).toHaveAttribute('aria-pressed', 'true');
  await expect(screen.getByText('En lecture')).toBeVisible();
  // 124 BPM: a bar passes in under two seconds.
  await expect(position).not.toHaveText(/^1\.1\./, { timeout: 10_000 });
  await expect(screen.locator('output[data-role="position"]')).not.toHaveText('1.1.1');

  await tap(page, screen.getByRole('button', { name: 'Monter le tempo' }));
  await rig.waitForSimCommand((c) => c.type === 'set_tempo' && c.params.tempo === 125);
  const tempo = screen.getByRole('spinbutton', { name: 'Tempo (BPM)' });
  await tap(page, tempo);
  await tempo.fill('98.5');
  await tempo.press('Enter');
  await rig.waitForSimCommand((c) => c.type === 'set_tempo' && c.params.tempo === 98.5);
  await expect(bar.locator('[data-role="tempo"]')).toHaveText(/98,5 BPM/);

  const metronome = screen.getByRole('button', { name: 'Métronome' });
  await tap(page, metronome);
  await rig.waitForSimCommand((c) => c.type === 'set_metronome' && c.params.enabled === true);
  await expect(metronome).toHaveAttribute('aria-pressed', 'true');

  await tap(page, screen.getByRole('button', { name: 'Stop' }));
  await rig.waitForSimCommand((c) => c.type === 'stop_playback');
  await expect(bar.getByRole('button', { name: 'Lecture' })).toHaveAttribute('aria-pressed', 'false');
  await expect(screen.getByText("À l'arrêt")).toBeVisible();
  // Stopped, the position shows where Live stopped (4/4: bar.beat.sixteenth from 1).
  const { current_song_time: at } = await rig.sim('get_session_info');
  const beat = Math.floor(at + 1e-6);
  await expect(position).toHaveText(`${Math.floor(beat / 4) + 1}.${(beat % 4) + 1}.${Math.min(3, Math.floor((at + 1e-6 - beat) * 4)) + 1}`);
});

// Each button and what Live receives for it, at the demo's 124 BPM and position 0.
const kActions = [
  { name: 'Boucle', command: 'set_loop', params: { enabled: true } },
  { name: 'Mesure suivante', command: 'set_song_time', params: { time: 4 } },
  { name: 'Accélérer un instant', command: 'set_tempo', params: { tempo: 126 } },
  { name: 'Capturer le MIDI', command: 'capture_midi', params: {} },
];

test('the transport screen sends each action as Live expects it', async ({ page, rig }, info) => {
  test.skip(info.project.name !== 'phone', 'the requests do not depend on the screen; the phone layout is the tighter one');
  await open(page, rig, 'transport');
  const screen = page.locator('.view-transport');
  for (const row of kActions) {
    await test.step(row.name, async () => {
      await tap(page, screen.getByRole('button', { name: row.name }));
      await rig.waitForSimCommand((c) => c.type === row.command && Object.entries(row.params).every(([k, v]) => c.params[k] === v));
    });
  }
  // The nudge comes back to the tempo it started from.
  await rig.waitForSimCommand((c) => c.type === 'set_tempo' && c.params.tempo === 124);
  await expect(screen.getByRole('button', { name: 'Boucle' })).toHaveAttribute('aria-pressed', 'true');
  await expect(page.locator('.toast-error')).toHaveCount(0);
});

test.describe('in English', () => {
  test.use({ locale: 'en-US' });

  test('the play button is named Play and works from the keyboard', async ({ page, rig }, info) => {
    test.skip(info.project.name !== 'tablet', 'a desktop keyboard; the names do not depend on the screen');
    await open(page, rig, 'transport');
    const play = page.locator('#transport-bar').getByRole('button', { name: 'Play' });
    await expect(play).toBeVisible();
    await play.focus();
    await page.keyboard.press('Enter');
    await rig.waitForSimCommand((c) => c.type === 'start_playback');
    await expect(play).toHaveAttribute('aria-pressed', 'true');
    await expect(page.locator('.view-transport').getByRole('button', { name: 'Metronome' })).toBeVisible();
  });
});
