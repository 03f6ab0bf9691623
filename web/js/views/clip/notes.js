// The clip editor's working copy of a MIDI clip's notes: read from the bridge's answer, edited one
// selected note at a time, kept sorted by time, and written back in the bridge's form. No DOM, no
// requests: the clip screen draws it and sends it.
import { clamp, num } from "../../core/values.js";

export const kMinPitch = 0;
export const kMaxPitch = 127;
export const kMinDuration = 1 / 16; // beats
export const kVelocity = 100; // of a new note
const kDefaultPitch = 60; // of a note the bridge sent without one
const kDefaultDuration = 0.25; // beats
const kDefaultBeats = 4; // a clip without a length
const kLowestShownPitch = 48; // the rows shown for a clip without notes start here
export const kMinRows = 24; // pitch rows shown at least
export const kRowMargin = 3; // rows shown above the highest and below the lowest note

// Keeps beat arithmetic on the grid (0.1 + 0.2 style drift would leave notes off it).
export function round(v) {
  return Math.round(v * 10000) / 10000;
}

// The start of the grid cell a beat falls in.
export function snap(beat, grid) {
  return Math.floor(beat / grid) * grid;
}

function byTime(a, b) {
  return a.start_time - b.start_time || a.pitch - b.pitch;
}

const clampPitch = (p) => clamp(p, kMinPitch, kMaxPitch);

// The pitch rows to show: the notes with a margin, at least kMinRows (grown upwards first), within
// MIDI's range.
export function pitchRange(notes) {
  const pitches = notes.map((n) => n.pitch);
  let lo = pitches.length ? Math.min(...pitches) - kRowMargin : kLowestShownPitch;
  let hi = pitches.length ? Math.max(...pitches) + kRowMargin : kLowestShownPitch + kMinRows - 1;
  while (hi - lo + 1 < kMinRows) {
    hi += 1;
    if (hi - lo + 1 < kMinRows) lo -= 1;
  }
  return { lo: Math.max(kMinPitch, lo), hi: Math.min(kMaxPitch, hi) };
}

export class NoteList {
  // raw: the bridge's notes; anything that is not an object is dropped, missing fields defaulted.
  constructor(raw) {
    this.notes = (Array.isArray(raw) ? raw : [])
      .filter((n) => n && typeof n === "object")
      .map((n) => ({
        ...n,
        pitch: Math.trunc(num(n.pitch, kDefaultPitch)),
        start_time: num(n.start_time, 0),
        duration: num(n.duration, kDefaultDuration),
        velocity: num(n.velocity, kVelocity),
      }))
      .sort(byTime);
    this.selected = null; // one of notes
  }

  get length() {
    return this.notes.length;
  }

  select(note) {
    this.selected = note;
  }

  // Adds a note of `duration` beats and selects it.
  add(pitch, start, duration) {
    const n = { pitch: clampPitch(pitch), start_time: round(Math.max(0, start)), duration, velocity: kVelocity, mute: false };
    this.notes.push(n);
    this.notes.sort(byTime);
    this.selected = n;
    return n;
  }

  // A note right after the selected one at its pitch, or at the start in the middle of `rows`.
  addAfterSelection(duration, rows) {
    const s = this.selected;
    if (s) return this.add(s.pitch, s.start_time + s.duration, duration);
    return this.add(Math.round((rows.lo + rows.hi) / 2), 0, duration);
  }

  // Selects the note `delta` places away in time, stopping at either end; the first when none is.
  step(delta) {
    if (!this.notes.length) return;
    const i = this.selected ? this.notes.indexOf(this.selected) : -1;
    this.selected = this.notes[clamp(i < 0 ? 0 : i + delta, 0, this.notes.length - 1)];
  }

  // Moves or resizes the selected note by these amounts; false when none is selected.
  change({ pitch = 0, start = 0, duration = 0 }) {
    const s = this.selected;
    if (!s) return false;
    s.pitch = clampPitch(s.pitch + pitch);
    s.start_time = round(Math.max(0, s.start_time + start));
    s.duration = round(Math.max(kMinDuration, s.duration + duration));
    this.notes.sort(byTime);
    return true;
  }

  // Removes the selected note and selects the one that took its place, else the new last one.
  removeSelected() {
    if (!this.selected) return false;
    const i = this.notes.indexOf(this.selected);
    this.notes.splice(i, 1);
    this.selected = this.notes[Math.min(i, this.notes.length - 1)] || null;
    return true;
  }

  // Whole beats the roll spans: the clip's length or the last note's end, whichever is later.
  beats(clipLength) {
    const end = this.notes.reduce((m, n) => Math.max(m, n.start_time + n.duration), 0);
    return Math.max(1, Math.ceil(Math.max(num(clipLength, kDefaultBeats), end)));
  }

  // The notes as /api/clip's set_notes takes them.
  toWire() {
    return this.notes.map((n) => ({ pitch: n.pitch, start_time: n.start_time, duration: n.duration, velocity: n.velocity, mute: n.mute === true }));
  }
}
