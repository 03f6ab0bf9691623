// The clip editor's note model without a browser: what it keeps of the bridge's notes, each edit
// with its limits, the rows and beats the roll spans, and what goes back to the bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NoteList, pitchRange, snap } from '../../../web/js/views/clip/notes.js';

const note = (pitch, start_time, duration = 0.25, velocity = 100) => ({ pitch, start_time, duration, velocity });
// What a test compares: the fields an edit changes, in list order.
const shape = (list) => list.notes.map((n) => [n.pitch, n.start_time, n.duration]);
const selectedShape = (list) => (list.selected ? [list.selected.pitch, list.selected.start_time, list.selected.duration] : null);

test('notes from the bridge are cleaned, defaulted and sorted by time, then pitch', () => {
  const cases = [
    { name: 'not a list', raw: undefined, want: [] },
    { name: 'junk entries dropped', raw: [null, 3, 'x', note(60, 1)], want: [[60, 1, 0.25]] },
    { name: 'missing fields defaulted', raw: [{}], want: [[60, 0, 0.25]] },
    { name: 'non-finite numbers defaulted', raw: [{ pitch: NaN, start_time: Infinity, duration: '1' }], want: [[60, 0, 0.25]] },
    { name: 'fractional pitch truncated', raw: [{ pitch: 61.9, start_time: 0, duration: 1 }], want: [[61, 0, 1]] },
    { name: 'sorted by time then pitch', raw: [note(64, 1), note(67, 0), note(60, 1)], want: [[67, 0, 0.25], [60, 1, 0.25], [64, 1, 0.25]] },
  ];
  for (const c of cases) {
    const list = new NoteList(c.raw);
    assert.deepEqual(shape(list), c.want, c.name);
    assert.equal(list.selected, null, c.name);
  }
  const [kept] = new NoteList([{ pitch: 60, start_time: 0, duration: 1, probability: 0.5 }]).notes;
  assert.equal(kept.probability, 0.5, 'fields the editor does not know are kept');
  assert.equal(kept.velocity, 100, 'a missing velocity is the default one');
});

test('edits keep notes in range, on the grid and in time order, and move the selection as the screen expects', () => {
  const rows = { lo: 48, hi: 71 };
  // ops: [method, ...args] applied in turn; `select` takes the index of a note in the list.
  const cases = [
    { name: 'raise past the top stops at 127', notes: [note(126, 0)], ops: [['select', 0], ['change', { pitch: 1 }], ['change', { pitch: 1 }]], want: [[127, 0, 0.25]], sel: [127, 0, 0.25] },
    { name: 'lower past the bottom stops at 0', notes: [note(0, 0)], ops: [['select', 0], ['change', { pitch: -1 }]], want: [[0, 0, 0.25]], sel: [0, 0, 0.25] },
    { name: 'earlier than the start stops at 0', notes: [note(60, 0.25)], ops: [['select', 0], ['change', { start: -1 }]], want: [[60, 0, 0.25]], sel: [60, 0, 0.25] },
    { name: 'shorter stops at a sixteenth', notes: [note(60, 0, 0.25)], ops: [['select', 0], ['change', { duration: -1 }]], want: [[60, 0, 0.0625]], sel: [60, 0, 0.0625] },
    { name: 'repeated steps land on the grid', notes: [note(60, 0)], ops: [['select', 0], ['change', { start: 0.1 }], ['change', { start: 0.1 }], ['change', { start: 0.1 }]], want: [[60, 0.3, 0.25]], sel: [60, 0.3, 0.25] },
    { name: 'a move past the next note reorders and keeps the moved note selected', notes: [note(60, 0), note(62, 1)], ops: [['select', 0], ['change', { start: 2 }]], want: [[62, 1, 0.25], [60, 2, 0.25]], sel: [60, 2, 0.25] },
    { name: 'no selection: change and remove do nothing', notes: [note(60, 0)], ops: [['change', { pitch: 5 }], ['removeSelected']], want: [[60, 0, 0.25]], sel: null },
    { name: 'removing a middle note selects the next', notes: [note(60, 0), note(62, 1), note(64, 2)], ops: [['select', 1], ['removeSelected']], want: [[60, 0, 0.25], [64, 2, 0.25]], sel: [64, 2, 0.25] },
    { name: 'removing the last note selects the new last', notes: [note(60, 0), note(62, 1)], ops: [['select', 1], ['removeSelected']], want: [[60, 0, 0.25]], sel: [60, 0, 0.25] },
    { name: 'removing the only note selects none', notes: [note(60, 0)], ops: [['select', 0], ['removeSelected']], want: [], sel: null },
    { name: 'step without a selection picks the first', notes: [note(60, 0), note(62, 1)], ops: [['step', 1]], want: [[60, 0, 0.25], [62, 1, 0.25]], sel: [60, 0, 0.25] },
    { name: 'step stops at either end', notes: [note(60, 0), note(62, 1)], ops: [['select', 1], ['step', 1], ['step', 1]], want: [[60, 0, 0.25], [62, 1, 0.25]], sel: [62, 1, 0.25] },
    { name: 'step back from the first stays there', notes: [note(60, 0), note(62, 1)], ops: [['select', 0], ['step', -1]], want: [[60, 0, 0.25], [62, 1, 0.25]], sel: [60, 0, 0.25] },
    { name: 'step on an empty clip selects none', notes: [], ops: [['step', 1]], want: [], sel: null },
    { name: 'add clamps the pitch and the start and selects the note', notes: [note(60, 1)], ops: [['add', 200, -2, 0.5]], want: [[127, 0, 0.5], [60, 1, 0.25]], sel: [127, 0, 0.5] },
    { name: 'add after the selection starts where it ends, at its pitch', notes: [note(64, 1, 0.75)], ops: [['select', 0], ['addAfterSelection', 0.5, rows]], want: [[64, 1, 0.75], [64, 1.75, 0.5]], sel: [64, 1.75, 0.5] },
    { name: 'add without a selection goes to the start, mid-rows', notes: [note(60, 1)], ops: [['addAfterSelection', 0.25, rows]], want: [[60, 0, 0.25], [60, 1, 0.25]], sel: [60, 0, 0.25] },
  ];
  for (const c of cases) {
    const list = new NoteList(c.notes);
    for (const [op, ...args] of c.ops) {
      if (op === 'select') list.select(list.notes[args[0]]);
      else list[op](...args);
    }
    assert.deepEqual(shape(list), c.want, c.name);
    assert.deepEqual(selectedShape(list), c.sel, c.name);
    if (list.selected) assert.ok(list.notes.includes(list.selected), `${c.name}: the selection is one of the notes`);
  }
});

test('the roll spans 24 rows or more around the notes, cut at MIDI\'s ends, and whole beats past the last note', () => {
  const rowCases = [
    { name: 'no notes', pitches: [], want: { lo: 48, hi: 71 } },
    { name: 'one note: grown on both sides, upwards first', pitches: [60], want: { lo: 49, hi: 72 } },
    { name: 'wide spread: margins only', pitches: [30, 90], want: { lo: 27, hi: 93 } },
    { name: 'at the bottom: cut at 0', pitches: [0], want: { lo: 0, hi: 12 } },
    { name: 'at the top: cut at 127', pitches: [127], want: { lo: 116, hi: 127 } },
  ];
  for (const c of rowCases) assert.deepEqual(pitchRange(c.pitches.map((p) => note(p, 0))), c.want, c.name);

  const beatCases = [
    { name: 'no length: four beats', notes: [], length: undefined, want: 4 },
    { name: 'the clip length', notes: [note(60, 0)], length: 8, want: 8 },
    { name: 'a note past the end, rounded up', notes: [note(60, 7.5, 1)], length: 8, want: 9 },
    { name: 'a fractional length, rounded up', notes: [], length: 2.5, want: 3 },
    { name: 'never below one beat', notes: [], length: 0, want: 1 },
  ];
  for (const c of beatCases) assert.equal(new NoteList(c.notes).beats(c.length), c.want, c.name);

  const snapCases = [[0.3, 0.25, 0.25], [0.25, 0.25, 0.25], [0.99, 0.5, 0.5], [3.2, 1, 3], [0.1, 0.125, 0]];
  for (const [beat, grid, want] of snapCases) assert.equal(snap(beat, grid), want, `${beat} on a grid of ${grid}`);
});

test('notes go back to the bridge with exactly the fields set_notes takes', () => {
  const list = new NoteList([{ ...note(62, 1, 0.5, 90), mute: 1, probability: 0.5 }, note(60, 0)]);
  assert.deepEqual(list.toWire(), [
    { pitch: 60, start_time: 0, duration: 0.25, velocity: 100, mute: false },
    { pitch: 62, start_time: 1, duration: 0.5, velocity: 90, mute: false },
  ]);
});
