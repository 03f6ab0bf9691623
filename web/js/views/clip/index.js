// The clip screen: pick a session clip; a MIDI clip's notes as a piano roll (tap to add a note, tap
// a note to select it, move, resize or delete it with buttons or arrow keys, then save), an audio
// clip's waveform from the peaks the bridge reads from its sample file. The notes and their edits
// are notes.js's; this module draws them and talks to the bridge.
import { h, fill, liveColor, useStyle } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";
import { tracks } from "../../core/store.js";
import { num } from "../../core/values.js";
import { selectedClip, selectClip } from "../../ui/selection.js";
import { NoteList, pitchRange, round, snap } from "./notes.js";

useStyle("/css/clip.css");

const kRowPx = 22; // one pitch row of the roll
const kMinBeatPx = 48; // narrower beats scroll sideways instead
const kKeyColumnPx = 56; // the note names at the roll's left edge
const kTapSlopPx = 10; // a finger that moves more than this scrolls instead of adding a note
const kWaveHeightPx = 160;
const kGrids = [1, 0.5, 0.25, 0.125]; // beats

defineTexts({
  fr: {
    "clip.track": "Piste",
    "clip.clip": "Clip",
    "clip.slot": "{scene}. {name}",
    "clip.none": "Aucun clip",
    "clip.pick": "Choisis une piste et un clip.",
    "clip.loading": "Chargement…",
    "clip.launch": "Lancer le clip",
    "clip.reload": "Recharger",
    "clip.grid": "Grille",
    "clip.gridValue": "{n} temps",
    "clip.save": "Enregistrer",
    "clip.saved": "Notes enregistrées",
    "clip.unsaved": "Modifications non enregistrées",
    "clip.add": "Ajouter une note",
    "clip.delete": "Supprimer la note",
    "clip.prev": "Note précédente",
    "clip.next": "Note suivante",
    "clip.up": "Plus aigu",
    "clip.down": "Plus grave",
    "clip.earlier": "Plus tôt",
    "clip.later": "Plus tard",
    "clip.shorter": "Raccourcir",
    "clip.longer": "Allonger",
    "clip.roll": "Notes du clip (touche une case vide pour ajouter une note)",
    "clip.noteLabel": "{name}, début {start}, durée {duration}",
    "clip.selection": "Note choisie : {label}",
    "clip.noSelection": "Aucune note choisie",
    "clip.count": "{n} notes",
    "clip.info": "{name} · {length} temps",
    "clip.waveform": "Forme d'onde de {name}",
    "clip.noWaveform": "Forme d'onde indisponible pour ce clip.",
    "clip.changed": "Ce clip a été modifié sur un autre appareil.",
    "clip.names": "Do,Do#,Ré,Ré#,Mi,Fa,Fa#,Sol,Sol#,La,La#,Si",
    "clip.noteFormat": "{name} {octave}",
  },
  en: {
    "clip.track": "Track",
    "clip.clip": "Clip",
    "clip.slot": "{scene}. {name}",
    "clip.none": "No clip",
    "clip.pick": "Pick a track and a clip.",
    "clip.loading": "Loading…",
    "clip.launch": "Launch clip",
    "clip.reload": "Reload",
    "clip.grid": "Grid",
    "clip.gridValue": "{n} beat",
    "clip.save": "Save",
    "clip.saved": "Notes saved",
    "clip.unsaved": "Unsaved changes",
    "clip.add": "Add a note",
    "clip.delete": "Delete note",
    "clip.prev": "Previous note",
    "clip.next": "Next note",
    "clip.up": "Higher",
    "clip.down": "Lower",
    "clip.earlier": "Earlier",
    "clip.later": "Later",
    "clip.shorter": "Shorter",
    "clip.longer": "Longer",
    "clip.roll": "Clip notes (tap an empty cell to add a note)",
    "clip.noteLabel": "{name}, start {start}, length {duration}",
    "clip.selection": "Selected note: {label}",
    "clip.noSelection": "No note selected",
    "clip.count": "{n} notes",
    "clip.info": "{name} · {length} beats",
    "clip.waveform": "Waveform of {name}",
    "clip.noWaveform": "No waveform for this clip.",
    "clip.changed": "This clip was changed on another device.",
    "clip.names": "C,C#,D,D#,E,F,F#,G,G#,A,A#,B",
    "clip.noteFormat": "{name}{octave}",
  },
});

function mount(el, ctx) {
  const { t } = ctx;
  const names = t("clip.names").split(",");
  const noteName = (n) => t("clip.noteFormat", { name: names[n % 12], octave: Math.floor(n / 12) - 1 });
  const fmt = (v) => String(round(v));
  const noteLabel = (n) => t("clip.noteLabel", { name: noteName(n.pitch), start: fmt(n.start_time), duration: fmt(n.duration) });

  let sel = selectedClip();
  let detail = null; // the clip as the bridge answered it
  let list = new NoteList([]); // the working copy
  let dirty = false;
  let grid = 0.25;
  let loadSeq = 0;
  let geometry = null; // {lo, hi, beats, beatPx}
  let tap = null; // {id, x, y} of a finger that may become a new note

  const trackSelect = h("select", { id: "clip-track", onchange: () => choose(Number(trackSelect.value), null) });
  const clipSelect = h("select", { id: "clip-clip", onchange: () => choose(sel ? sel.track : 0, Number(clipSelect.value)) });
  const launch = h("button", { type: "button", "data-action": "launch", onclick: launchClip }, "▶ ", t("clip.launch"));
  const reload = h("button", { type: "button", "data-action": "reload", onclick: () => load() }, t("clip.reload"));
  const info = h("p", { class: "cl-info muted" });
  const body = h("div", { class: "cl-body" });
  el.append(
    h("div", { class: "row cl-pick" },
      h("label", { for: "clip-track" }, t("clip.track")), trackSelect,
      h("label", { for: "clip-clip" }, t("clip.clip")), clipSelect,
      launch, reload),
    info,
    body,
  );

  // The MIDI editor, built once and shown for MIDI clips.
  const gridSelect = h("select", { id: "clip-grid", onchange: () => { grid = Number(gridSelect.value); } },
    kGrids.map((g) => h("option", { value: String(g) }, t("clip.gridValue", { n: String(g) }))));
  gridSelect.value = String(grid);
  const save = h("button", { type: "button", class: "primary", "data-action": "save", onclick: saveNotes }, t("clip.save"));
  const status = h("span", { class: "cl-status", role: "status" });
  const roll = h("div", { class: "cl-roll" });
  const rollScroll = h("div", { class: "cl-roll-scroll", role: "group", "aria-label": t("clip.roll") }, roll);
  const selection = h("p", { class: "cl-selection", "aria-live": "polite" });
  const editButton = (key, action, fn) => h("button", { type: "button", "data-action": action, onclick: fn }, t(key));
  const edits = {
    add: editButton("clip.add", "add", addAfterSelection),
    prev: editButton("clip.prev", "prev", () => step(-1)),
    next: editButton("clip.next", "next", () => step(1)),
    up: editButton("clip.up", "up", () => change({ pitch: 1 })),
    down: editButton("clip.down", "down", () => change({ pitch: -1 })),
    earlier: editButton("clip.earlier", "earlier", () => change({ start: -grid })),
    later: editButton("clip.later", "later", () => change({ start: grid })),
    shorter: editButton("clip.shorter", "shorter", () => change({ duration: -grid })),
    longer: editButton("clip.longer", "longer", () => change({ duration: grid })),
    del: editButton("clip.delete", "delete", removeSelected),
  };
  const midiEditor = h("div", { class: "cl-midi" },
    h("div", { class: "row cl-toolbar" }, h("label", { for: "clip-grid" }, t("clip.grid")), gridSelect, save, status),
    rollScroll,
    selection,
    h("div", { class: "cl-edits" }, Object.values(edits)));

  const canvas = h("canvas", { class: "cl-wave", role: "img", height: String(kWaveHeightPx) });
  const audioView = h("div", { class: "cl-audio" }, canvas);

  const clipsOf = (ti) => {
    const tr = tracks()[ti];
    const slots = tr && Array.isArray(tr.clip_slots) ? tr.clip_slots : [];
    return slots.map((s, i) => ({ s, i })).filter(({ s }) => s && s.has_clip);
  };
  const allowed = () => Boolean(sel) && ctx.can("/api/clip", sel.track);

  // Picks the remembered clip, or the track's first, or the set's first.
  function resolveSelection() {
    const trs = tracks();
    if (!trs.length) return null;
    if (sel && clipsOf(sel.track).some(({ i }) => i === sel.clip)) return sel;
    const ti = sel && sel.track < trs.length ? sel.track : trs.findIndex((_, i) => clipsOf(i).length);
    if (ti < 0) return null;
    const first = clipsOf(ti)[0];
    return first ? { track: ti, clip: first.i } : { track: ti, clip: -1 };
  }

  function renderPickers() {
    const trs = tracks();
    if (document.activeElement !== trackSelect) {
      fill(trackSelect, trs.map((tr, i) => h("option", { value: String(i) }, tr.name || String(i + 1))));
      if (sel) trackSelect.value = String(sel.track);
    }
    if (document.activeElement !== clipSelect) {
      const clips = sel ? clipsOf(sel.track) : [];
      fill(clipSelect, clips.length ? clips.map(({ s, i }) => h("option", { value: String(i) }, t("clip.slot", { scene: i + 1, name: s.name || "—" }))) : h("option", { value: "-1" }, t("clip.none")));
      clipSelect.value = String(sel ? sel.clip : -1);
    }
    launch.disabled = !sel || sel.clip < 0 || !allowed();
  }

  function choose(track, clip) {
    if (dirty && !confirm(t("clip.unsaved"))) return renderPickers();
    const first = clipsOf(track)[0];
    sel = { track, clip: clip === null ? (first ? first.i : -1) : clip };
    if (sel.clip >= 0) selectClip(sel.track, sel.clip);
    renderPickers();
    load();
  }

  async function load() {
    const seq = ++loadSeq;
    dirty = false;
    list.select(null);
    detail = null;
    if (!sel || sel.clip < 0) {
      info.textContent = "";
      fill(body, h("p", { class: "hint", text: t("clip.pick") }));
      return;
    }
    fill(body, h("p", { class: "hint", text: t("clip.loading") }));
    try {
      const res = await ctx.api.get("/api/clip/notes", { track_index: sel.track, clip_index: sel.clip });
      if (seq !== loadSeq) return;
      detail = res.result && typeof res.result === "object" ? res.result : {};
    } catch (err) {
      if (seq !== loadSeq) return;
      fill(body, h("p", { class: "error", text: err.message }));
      return;
    }
    info.textContent = t("clip.info", { name: detail.name || "—", length: fmt(num(detail.length, 0)) });
    if (detail.is_midi_clip === false) {
      fill(body, audioView);
      drawWave();
      return;
    }
    list = new NoteList(detail.notes);
    fill(body, midiEditor);
    renderRoll();
  }

  async function launchClip() {
    if (!sel || sel.clip < 0) return;
    try {
      await ctx.api.post("/api/clip", { action: "fire", track_index: sel.track, clip_index: sel.clip });
    } catch (err) {
      ctx.toast(err.message);
    }
  }

  async function saveNotes() {
    if (!sel || !allowed()) return;
    try {
      await ctx.api.post("/api/clip", { action: "set_notes", track_index: sel.track, clip_index: sel.clip, notes: list.toWire() });
      dirty = false;
      ctx.toast(t("clip.saved"), "info");
      renderStatus();
    } catch (err) {
      ctx.toast(err.message);
    }
  }

  function edited(focusNote) {
    dirty = true;
    renderRoll(focusNote);
  }

  function addNote(pitch, start) {
    if (!allowed()) return;
    list.add(pitch, start, grid);
    edited(false);
  }

  function addAfterSelection() {
    if (!allowed()) return;
    list.addAfterSelection(grid, geometry || pitchRange([]));
    edited(false);
  }

  function step(delta) {
    if (!list.length) return;
    list.step(delta);
    renderRoll(true);
  }

  function change(by) {
    if (!list.selected || !allowed()) return;
    list.change(by);
    edited(true);
  }

  function removeSelected() {
    if (!list.selected || !allowed()) return;
    list.removeSelected();
    edited(true);
  }

  function renderStatus() {
    const can = allowed();
    save.disabled = !dirty || !can;
    const selected = list.selected;
    status.textContent = dirty ? t("clip.unsaved") : t("clip.count", { n: list.length });
    selection.textContent = selected ? t("clip.selection", { label: noteLabel(selected) }) : t("clip.noSelection");
    for (const [key, b] of Object.entries(edits)) {
      const needsNote = !["add", "prev", "next"].includes(key);
      b.disabled = (needsNote && !selected) || ((key === "prev" || key === "next") ? !list.length : !can);
    }
  }

  // Draws the roll again: pitch rows around the notes, beat lines, one button per note. Focus
  // follows the selected note when the change came from it.
  function renderRoll(focusSelected = false) {
    const { notes, selected } = list;
    const pitches = notes.map((n) => n.pitch);
    const { lo, hi } = pitchRange(notes);
    const beats = list.beats(detail && detail.length);
    const available = Math.max(0, rollScroll.clientWidth - kKeyColumnPx);
    const beatPx = Math.max(kMinBeatPx, Math.floor(available / beats));
    const keepScroll = geometry ? { top: rollScroll.scrollTop, left: rollScroll.scrollLeft } : null;
    geometry = { lo, hi, beats, beatPx };

    roll.style.width = `${kKeyColumnPx + beats * beatPx}px`;
    roll.style.height = `${(hi - lo + 1) * kRowPx}px`;
    roll.style.setProperty("--beat", `${beatPx}px`);
    roll.style.setProperty("--keys", `${kKeyColumnPx}px`);
    const rows = [];
    for (let p = hi; p >= lo; --p) {
      const black = [1, 3, 6, 8, 10].includes(p % 12);
      rows.push(h("div", { class: black ? "cl-row cl-row-black" : "cl-row", style: { top: `${(hi - p) * kRowPx}px` }, "aria-hidden": "true" },
        h("span", { class: "cl-key" }, noteName(p))));
    }
    let focusTarget = null;
    const noteEls = notes.map((n) => {
      const isSel = n === selected;
      const b = h("button", {
        type: "button",
        class: "cl-note",
        "data-pitch": String(n.pitch),
        "data-start": String(n.start_time),
        "aria-pressed": String(isSel),
        "aria-label": noteLabel(n),
        tabindex: isSel || (!selected && n === notes[0]) ? "0" : "-1",
        style: {
          left: `${kKeyColumnPx + n.start_time * beatPx}px`,
          top: `${(hi - n.pitch) * kRowPx + 1}px`,
          width: `${Math.max(6, n.duration * beatPx - 1)}px`,
          height: `${kRowPx - 2}px`,
        },
      });
      b.addEventListener("click", () => {
        list.select(n);
        renderRoll(true);
      });
      if (isSel) focusTarget = b;
      return b;
    });
    fill(roll, rows, noteEls);
    roll.style.setProperty("--clip-color", liveColor(detail && detail.color, "#d74e5a"));
    if (keepScroll) {
      rollScroll.scrollTop = keepScroll.top;
      rollScroll.scrollLeft = keepScroll.left;
    } else {
      // First draw: the notes in view.
      rollScroll.scrollTop = Math.max(0, ((hi - (pitches.length ? Math.max(...pitches) : hi)) - 2) * kRowPx);
    }
    if (focusSelected && focusTarget) focusTarget.focus({ preventScroll: false });
    renderStatus();
  }

  // Arrow keys on a selected note move it (Alt: resize), Delete removes it.
  rollScroll.addEventListener("keydown", (e) => {
    if (!e.target.classList.contains("cl-note")) return;
    const moves = {
      ArrowUp: { pitch: 1 },
      ArrowDown: { pitch: -1 },
      ArrowLeft: e.altKey ? { duration: -grid } : { start: -grid },
      ArrowRight: e.altKey ? { duration: grid } : { start: grid },
    };
    if (e.key === "Delete" || e.key === "Backspace") {
      e.preventDefault();
      removeSelected();
    } else if (moves[e.key]) {
      e.preventDefault();
      change(moves[e.key]);
    }
  });

  // A tap on an empty cell adds a note there; a drag scrolls the roll (the browser then cancels
  // the pointer and no note is added).
  roll.addEventListener("pointerdown", (e) => {
    if (e.target.closest(".cl-note") || !e.isPrimary) return;
    tap = { id: e.pointerId, x: e.clientX, y: e.clientY };
  });
  roll.addEventListener("pointercancel", () => {
    tap = null;
  });
  roll.addEventListener("pointerup", (e) => {
    const start = tap;
    tap = null;
    if (!start || start.id !== e.pointerId || !geometry) return;
    if (Math.hypot(e.clientX - start.x, e.clientY - start.y) > kTapSlopPx) return;
    const rect = roll.getBoundingClientRect();
    const x = e.clientX - rect.left - kKeyColumnPx;
    const y = e.clientY - rect.top;
    if (x < 0) return;
    const pitch = geometry.hi - Math.floor(y / kRowPx);
    const beat = snap(x / geometry.beatPx, grid);
    if (pitch < geometry.lo || beat >= geometry.beats) return;
    addNote(pitch, beat);
  });

  function drawWave() {
    const peaks = detail && Array.isArray(detail.peaks) ? detail.peaks : null;
    const name = (detail && detail.name) || "—";
    canvas.setAttribute("aria-label", t("clip.waveform", { name }));
    const existingHint = audioView.querySelector(".hint");
    if (existingHint) existingHint.remove();
    if (!peaks || !peaks.length) {
      canvas.hidden = true;
      audioView.append(h("p", { class: "hint", text: t("clip.noWaveform") }));
      return;
    }
    canvas.hidden = false;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, audioView.clientWidth);
    canvas.width = Math.round(w * dpr);
    canvas.height = Math.round(kWaveHeightPx * dpr);
    canvas.style.width = `${w}px`;
    canvas.style.height = `${kWaveHeightPx}px`;
    const g = canvas.getContext("2d");
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    g.clearRect(0, 0, w, kWaveHeightPx);
    const mid = kWaveHeightPx / 2;
    g.fillStyle = "#2e2e38";
    g.fillRect(0, mid - 0.5, w, 1);
    g.fillStyle = liveColor(detail.color, "#d74e5a");
    const bar = w / peaks.length;
    peaks.forEach((p, i) => {
      const half = Math.max(0.5, Math.min(1, num(p, 0)) * (mid - 2));
      g.fillRect(i * bar, mid - half, Math.max(1, bar - 1), half * 2);
    });
  }

  const onMessage = (msg) => {
    if (msg.t !== "clip_notes" || msg.source !== "session" || !sel) return;
    if (msg.track_index !== sel.track || msg.clip_index !== sel.clip) return;
    if (dirty) ctx.toast(t("clip.changed"), "info");
    else load();
  };
  const offMessage = ctx.on("message", onMessage);

  // A new width redraws the roll's beats or the waveform.
  let lastWidth = 0;
  const resize = new ResizeObserver(() => {
    if (!detail || body.clientWidth === lastWidth) return;
    lastWidth = body.clientWidth;
    if (detail.is_midi_clip === false) drawWave();
    else if (geometry && body.contains(midiEditor)) renderRoll();
  });
  resize.observe(body);

  function start() {
    const next = resolveSelection();
    const changed = !sel || !next || next.track !== sel.track || next.clip !== sel.clip;
    sel = next;
    renderPickers();
    if (changed || !detail) load();
  }

  if (ctx.state.loaded) start();
  else fill(body, h("p", { class: "hint", text: t("clip.loading") }));
  let started = ctx.state.loaded;

  return {
    update(reason) {
      if (reason !== "snapshot" && reason !== "jam") return;
      if (!started) {
        started = true;
        start();
        return;
      }
      // The set changed: keep the clip if it is still there, else pick another.
      const next = resolveSelection();
      if (!next || !sel || next.track !== sel.track || next.clip !== sel.clip) {
        if (!dirty) {
          sel = next;
          load();
        }
      }
      renderPickers();
      if (detail && detail.is_midi_clip !== false && body.contains(midiEditor)) renderStatus();
    },
    unmount() {
      offMessage();
      resize.disconnect();
    },
  };
}

export default { id: "clip", title: "nav.clip", mount };
