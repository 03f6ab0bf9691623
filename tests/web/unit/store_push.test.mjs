// How the store follows Live's pushed slot states: the slots the snapshot holds are patched in
// place, and a slot it does not hold (the snapshot lists a bounded number per track) is no reason
// to read the snapshot again, which would not hold it either.
import { test } from 'node:test';
import assert from 'node:assert/strict';

// The browser globals the store's modules read when loaded, and a fetch that counts reads.
globalThis.location = { hash: '', hostname: 'phone.local', pathname: '/', search: '' };
globalThis.localStorage = { getItem: () => null, setItem() {}, removeItem() {} };
let reads = 0;
globalThis.fetch = async () => {
  reads += 1;
  return new Response('{"ok":true,"data":{"tracks":[]},"jam":null}', { headers: { 'Content-Type': 'application/json' } });
};
const { state, setSnapshot, applyMessage } = await import('../../../web/js/core/store.js');

const kDebounceWaitMs = 300; // past the store's debounce before a read

test('pushed slot states patch the snapshot and read it again only for what it should hold', async () => {
  const slot = () => ({ has_clip: true, is_playing: false, is_triggered: false, name: 'A' });
  setSnapshot({ session: {}, tracks: [{ clip_slots: [slot(), slot()] }] });
  const cases = [
    // [why, slots pushed, reads expected, slot 1 playing afterwards]
    ['a slot the snapshot holds', [{ track: 0, scene: 1, is_playing: true }], 0, true],
    ['a slot past the listed ones, then one it holds', [{ track: 0, scene: 80, is_playing: true }, { track: 0, scene: 1, is_playing: false }], 0, false],
    ['a track the snapshot does not know', [{ track: 7, scene: 0, is_playing: true }], 1, false],
  ];
  let seq = 1;
  for (const [why, slots, wanted, playing] of cases) {
    reads = 0;
    applyMessage({ t: 'slots', seq: seq++, slots });
    await new Promise((resolve) => setTimeout(resolve, kDebounceWaitMs));
    assert.equal(reads > 0 ? 1 : 0, wanted, why);
    if (!reads) assert.equal(state.data.tracks[0].clip_slots[1].is_playing, playing, why);
  }
});
