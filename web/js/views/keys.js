// The keys screen: a two-octave multi-touch keyboard and a 4×4 drum pad grid (General MIDI notes
// from 36) that play through the bridge's MIDI source over the WebSocket. Every finger (pointer)
// holds its own note, so chords and rolls work; the keyboard plays with Space or Enter too.
import { h, useStyle } from "../core/dom.js";
import { defineTexts } from "../core/i18n.js";
import { clamp } from "../core/values.js";

useStyle("/css/keys.css");

const kOctaveKeys = 12;
const kOctaves = 2; // keys shown: two octaves from the chosen one
const kOctaveMin = -1; // octave n starts at MIDI note (n + 1) × 12, so C4 is 60
const kOctaveMax = 7; // the highest whose two octaves stay within note 127
const kOctaveDefault = 4;
const kVelocity = 100;
const kPadBase = 36; // General MIDI drums start at the bass drum
const kPadRows = 4;
const kPadCols = 4;
const kPrefsKey = "corvalink.keys";
const kWhiteOffsets = [0, 2, 4, 5, 7, 9, 11];
// Black keys: their semitone and the white key boundary (in white keys from C) they sit on.
const kBlackKeys = [
  [1, 1],
  [3, 2],
  [6, 4],
  [8, 5],
  [10, 6],
];

defineTexts({
  fr: {
    "keys.octaveDown": "Octave −",
    "keys.octaveUp": "Octave +",
    "keys.range": "{low} – {high}",
    "keys.channel": "Canal MIDI",
    "keys.panic": "Couper toutes les notes",
    "keys.keyboard": "Clavier",
    "keys.pads": "Pads",
    "keys.pad": "{drum} ({note})",
    "keys.denied": "Clavier / Pads non autorisés pour ton rôle",
    "keys.names": "Do,Do#,Ré,Ré#,Mi,Fa,Fa#,Sol,Sol#,La,La#,Si",
    "keys.noteFormat": "{name} {octave}",
    "keys.drums": "Grosse caisse,Side stick,Caisse claire,Clap,Caisse claire 2,Tom basse grave,Charleston fermé,Tom basse aigu,Charleston pédale,Tom grave,Charleston ouvert,Tom médium grave,Tom médium aigu,Crash,Tom aigu,Ride",
  },
  en: {
    "keys.octaveDown": "Octave −",
    "keys.octaveUp": "Octave +",
    "keys.range": "{low} – {high}",
    "keys.channel": "MIDI channel",
    "keys.panic": "All notes off",
    "keys.keyboard": "Keyboard",
    "keys.pads": "Pads",
    "keys.pad": "{drum} ({note})",
    "keys.denied": "Keys / pads not allowed for your role",
    "keys.names": "C,C#,D,D#,E,F,F#,G,G#,A,A#,B",
    "keys.noteFormat": "{name}{octave}",
    "keys.drums": "Kick,Side stick,Snare,Clap,Electric snare,Low floor tom,Closed hi-hat,High floor tom,Pedal hi-hat,Low tom,Open hi-hat,Low-mid tom,Hi-mid tom,Crash,High tom,Ride",
  },
});

function loadPrefs() {
  try {
    const p = JSON.parse(localStorage.getItem(kPrefsKey) || "{}");
    return {
      octave: Number.isInteger(p.octave) && p.octave >= kOctaveMin && p.octave <= kOctaveMax ? p.octave : kOctaveDefault,
      channel: Number.isInteger(p.channel) && p.channel >= 1 && p.channel <= 16 ? p.channel : 1,
    };
  } catch {
    return { octave: kOctaveDefault, channel: 1 };
  }
}

function savePrefs(prefs) {
  try {
    localStorage.setItem(kPrefsKey, JSON.stringify(prefs));
  } catch {
    // No storage: the choice lasts for this page.
  }
}

function mount(el, ctx) {
  const { t } = ctx;
  const names = t("keys.names").split(",");
  const drums = t("keys.drums").split(",");
  const noteName = (n) => t("keys.noteFormat", { name: names[n % 12], octave: Math.floor(n / 12) - 1 });
  const prefs = loadPrefs();
  const counts = new Map(); // note → how many fingers or keys hold it
  const pointers = new Map(); // pointerId → note held by that finger (null between keys)

  function send(kind, note, velocity) {
    const msg = { t: "midi", k: kind, ch: prefs.channel - 1, d1: note, d2: velocity };
    if (ctx.socket.send(msg)) return;
    // The socket is down (reconnecting): a note still goes out, a note off above all.
    ctx.api.post("/api/midi", { kind, ch: msg.ch, d1: note, d2: velocity }).catch((err) => ctx.toast(err.message));
  }

  function mark(note, down) {
    for (const k of el.querySelectorAll(`[data-note="${note}"]`)) k.dataset.down = String(down);
  }

  function press(note) {
    const c = counts.get(note) || 0;
    counts.set(note, c + 1);
    if (c > 0) return;
    send("note_on", note, kVelocity);
    mark(note, true);
  }

  function release(note) {
    const c = counts.get(note) || 0;
    if (c > 1) return counts.set(note, c - 1);
    if (c === 0) return;
    counts.delete(note);
    send("note_off", note, 0);
    mark(note, false);
  }

  function releaseAll() {
    for (const note of [...counts.keys()]) {
      counts.set(note, 1);
      release(note);
    }
    pointers.clear();
  }

  const noteAt = (x, y, area) => {
    const k = document.elementFromPoint(x, y);
    const key = k && k.closest("[data-note]");
    return key && area.contains(key) && !key.disabled ? Number(key.dataset.note) : null;
  };

  // One handler set per playing area: each pointer presses the key it is on and follows the
  // finger from key to key (a glissando) until it lifts.
  function playable(area) {
    area.addEventListener("pointerdown", (e) => {
      const key = e.target.closest("[data-note]");
      if (!key || key.disabled) return;
      e.preventDefault(); // no focus jump, no emulated mouse, no text selection
      if (key.hasPointerCapture(e.pointerId)) key.releasePointerCapture(e.pointerId);
      const note = Number(key.dataset.note);
      pointers.set(e.pointerId, note);
      press(note);
    });
    area.addEventListener("pointermove", (e) => {
      if (!pointers.has(e.pointerId)) return;
      const note = noteAt(e.clientX, e.clientY, area);
      const was = pointers.get(e.pointerId);
      if (note === was) return;
      if (was !== null) release(was);
      pointers.set(e.pointerId, note);
      if (note !== null) press(note);
    });
    const lift = (e) => {
      if (!pointers.has(e.pointerId)) return;
      const was = pointers.get(e.pointerId);
      pointers.delete(e.pointerId);
      if (was !== null) release(was);
    };
    area.addEventListener("pointerup", lift);
    area.addEventListener("pointercancel", lift);
    area.addEventListener("contextmenu", (e) => e.preventDefault()); // a long press is a held note
    // Keyboard: Space or Enter holds the focused key until released.
    area.addEventListener("keydown", (e) => {
      const key = e.target.closest("[data-note]");
      if (!key || (e.key !== " " && e.key !== "Enter")) return;
      e.preventDefault();
      if (e.repeat || key.dataset.keyHeld === "true") return;
      key.dataset.keyHeld = "true";
      press(Number(key.dataset.note));
    });
    const keyUp = (e) => {
      const key = e.target.closest("[data-note]");
      if (!key || key.dataset.keyHeld !== "true") return;
      if (e.type === "keyup" && e.key !== " " && e.key !== "Enter") return;
      key.dataset.keyHeld = "false";
      release(Number(key.dataset.note));
    };
    area.addEventListener("keyup", keyUp);
    area.addEventListener("focusout", keyUp);
  }

  // Keyboard: kOctaves blocks of one octave, side by side on a tablet, stacked on a phone.
  const keyButtons = [];
  const octaves = Array.from({ length: kOctaves }, (_, o) => {
    const block = h("div", { class: "kb-octave" });
    for (let semi = 0; semi < kOctaveKeys; ++semi) {
      const black = kBlackKeys.find(([s]) => s === semi);
      const key = h("button", { type: "button", class: black ? "kb-key kb-black" : "kb-key kb-white", "data-offset": String(o * kOctaveKeys + semi) });
      if (black) key.style.left = `${(black[1] / kWhiteOffsets.length) * 100}%`;
      keyButtons.push(key);
      block.append(key);
    }
    return block;
  });
  const keyboard = h("div", { class: "kb", role: "group", "aria-label": t("keys.keyboard") }, octaves);

  const pads = [];
  for (let row = kPadRows - 1; row >= 0; --row) {
    for (let col = 0; col < kPadCols; ++col) {
      const note = kPadBase + row * kPadCols + col;
      const drum = drums[note - kPadBase];
      pads.push(
        h("button", { type: "button", class: "pad", "data-note": String(note), "data-pad": String(note - kPadBase), "aria-label": t("keys.pad", { drum, note: noteName(note) }) },
          h("span", { class: "pad-name" }, drum), h("span", { class: "pad-note", "aria-hidden": "true" }, noteName(note))),
      );
    }
  }
  const padGrid = h("div", { class: "pads", role: "group", "aria-label": t("keys.pads") }, pads);

  const range = h("span", { class: "kb-range", "aria-live": "polite" });
  const octaveDown = h("button", { type: "button", "data-action": "octave-down", onclick: () => shiftOctave(-1) }, t("keys.octaveDown"));
  const octaveUp = h("button", { type: "button", "data-action": "octave-up", onclick: () => shiftOctave(1) }, t("keys.octaveUp"));
  const channel = h(
    "select",
    { id: "keys-channel", onchange: () => { releaseAll(); prefs.channel = Number(channel.value); savePrefs(prefs); } },
    Array.from({ length: 16 }, (_, i) => h("option", { value: String(i + 1) }, String(i + 1))),
  );
  channel.value = String(prefs.channel);
  const panic = h("button", { type: "button", "data-action": "panic", onclick: () => { releaseAll(); ctx.socket.send({ t: "midi", k: "panic", ch: prefs.channel - 1, d1: 0, d2: 0 }); } }, t("keys.panic"));
  const denied = h("p", { class: "hint", role: "note", hidden: true, text: t("keys.denied") });

  el.append(
    denied,
    h("div", { class: "row kb-controls" }, octaveDown, range, octaveUp, h("label", { for: "keys-channel", class: "kb-channel" }, t("keys.channel"), channel), panic),
    keyboard,
    padGrid,
  );
  playable(keyboard);
  playable(padGrid);

  function labelKeys() {
    const base = (prefs.octave + 1) * kOctaveKeys;
    for (const key of keyButtons) {
      const note = base + Number(key.dataset.offset);
      key.dataset.note = String(note);
      key.dataset.down = String(counts.has(note));
      key.setAttribute("aria-label", noteName(note));
      key.textContent = note % 12 === 0 ? noteName(note) : "";
    }
    range.textContent = t("keys.range", { low: noteName(base), high: noteName(base + kOctaves * kOctaveKeys - 1) });
    octaveDown.disabled = prefs.octave <= kOctaveMin;
    octaveUp.disabled = prefs.octave >= kOctaveMax;
  }

  function shiftOctave(delta) {
    prefs.octave = clamp(prefs.octave + delta, kOctaveMin, kOctaveMax);
    savePrefs(prefs);
    labelKeys();
  }

  function renderRights() {
    const allowed = ctx.can("midi");
    denied.hidden = allowed;
    for (const b of [...keyButtons, ...pads, panic]) b.disabled = !allowed;
    if (!allowed) releaseAll();
  }

  const onHide = () => {
    if (document.visibilityState !== "visible") releaseAll();
  };
  document.addEventListener("visibilitychange", onHide);
  labelKeys();
  renderRights();
  return {
    update(reason) {
      if (reason === "snapshot" || reason === "jam") renderRights();
    },
    unmount() {
      releaseAll();
      document.removeEventListener("visibilitychange", onHide);
    },
  };
}

export default { id: "keys", title: "nav.keys", mount };
