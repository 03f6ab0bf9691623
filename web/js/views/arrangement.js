// The arrangement screen: the song position (read and moved), the loop, cue points, the metronome and
// record switches, and the route's chained helpers (fixed-length recording, session to arrangement,
// song structure, arm all). Live's state comes from the telemetry and from the arrangement info.
import { h, fill, useStyle } from "../core/dom.js";
import { defineTexts } from "../core/i18n.js";
import { patchSession } from "../core/store.js";
import { numeric as num, clamp } from "../core/values.js";
import { confirmAction } from "../ui/confirm.js";

useStyle("/css/arrangement.css");

defineTexts({
  fr: {
    "arr.position": "Position",
    "arr.positionSlider": "Position du morceau",
    "arr.bbs": "Mesure {bar}, temps {beat}",
    "arr.toStart": "Au début",
    "arr.loop": "Boucle",
    "arr.loopStart": "Début (mesure)",
    "arr.loopLength": "Longueur (mesures)",
    "arr.loopApply": "Appliquer",
    "arr.loopRange": "Mesures {from} à {to}",
    "arr.cues": "Repères",
    "arr.cuePrev": "Repère précédent",
    "arr.cueNext": "Repère suivant",
    "arr.cueToggle": "Repère ici",
    "arr.cueToggleLong": "Ajouter ou retirer un repère à la position",
    "arr.cueJump": "Aller à {name}, mesure {bar}",
    "arr.cueLoop": "Boucler la section {name}",
    "arr.cuePreroll": "Pré-roll vers {name}",
    "arr.noCues": "Aucun repère",
    "arr.switches": "Commandes",
    "arr.metronome": "Métronome",
    "arr.record": "Enregistrement",
    "arr.backToArranger": "Retour à l'arrangement",
    "arr.helpers": "Outils",
    "arr.fixedBars": "Mesures à enregistrer",
    "arr.fixedRec": "Enregistrer {bars} mesure(s)",
    "arr.fixedRecConfirm": "Enregistrer {bars} mesure(s) à partir de la position ?",
    "arr.fixedRecHelp": "Boucle, enregistrement et lecture démarrent ; l'enregistrement s'arrête seul.",
    "arr.fixedRecDone": "Enregistrement de {bars} mesure(s) lancé",
    "arr.fromStart": "Depuis le début",
    "arr.perfToArr": "Session → Arrangement",
    "arr.perfToArrConfirm": "Enregistrer la session dans l'arrangement ?",
    "arr.perfToArrHelp": "L'enregistrement de l'arrangement écrase ce qui est déjà là.",
    "arr.perfStop": "Arrêter l'enregistrement",
    "arr.structure": "Créer la structure",
    "arr.structureConfirm": "Placer les repères Intro, Break, Drop, Outro et Fin ?",
    "arr.structureHelp": "Les repères aux mesures 1, 17, 25, 49 et 61 sont créés ou renommés.",
    "arr.structureDone": "{n} repère(s) placé(s)",
    "arr.armAll": "Armer toutes les pistes",
    "arr.disarmAll": "Désarmer toutes les pistes",
    "arr.armed": "{count} piste(s) armée(s)",
    "arr.disarmed": "{count} piste(s) désarmée(s)",
    "arr.looped": "Boucle : mesures {from} à {to}",
    "arr.denied": "Ton rôle ne permet pas de piloter l'arrangement.",
  },
  en: {
    "arr.position": "Position",
    "arr.positionSlider": "Song position",
    "arr.bbs": "Bar {bar}, beat {beat}",
    "arr.toStart": "To start",
    "arr.loop": "Loop",
    "arr.loopStart": "Start (bar)",
    "arr.loopLength": "Length (bars)",
    "arr.loopApply": "Apply",
    "arr.loopRange": "Bars {from} to {to}",
    "arr.cues": "Cue points",
    "arr.cuePrev": "Previous cue point",
    "arr.cueNext": "Next cue point",
    "arr.cueToggle": "Cue here",
    "arr.cueToggleLong": "Add or remove a cue point at the position",
    "arr.cueJump": "Go to {name}, bar {bar}",
    "arr.cueLoop": "Loop section {name}",
    "arr.cuePreroll": "Pre-roll to {name}",
    "arr.noCues": "No cue points",
    "arr.switches": "Controls",
    "arr.metronome": "Metronome",
    "arr.record": "Record",
    "arr.backToArranger": "Back to arrangement",
    "arr.helpers": "Tools",
    "arr.fixedBars": "Bars to record",
    "arr.fixedRec": "Record {bars} bar(s)",
    "arr.fixedRecConfirm": "Record {bars} bar(s) from the position?",
    "arr.fixedRecHelp": "Loop, record and playback start; recording stops by itself.",
    "arr.fixedRecDone": "Recording {bars} bar(s)",
    "arr.fromStart": "From the start",
    "arr.perfToArr": "Session → Arrangement",
    "arr.perfToArrConfirm": "Record the session into the arrangement?",
    "arr.perfToArrHelp": "Arrangement recording overwrites what is already there.",
    "arr.perfStop": "Stop recording",
    "arr.structure": "Create the structure",
    "arr.structureConfirm": "Place the cue points Intro, Break, Drop, Outro and End?",
    "arr.structureHelp": "Cue points at bars 1, 17, 25, 49 and 61 are created or renamed.",
    "arr.structureDone": "{n} cue point(s) placed",
    "arr.armAll": "Arm all tracks",
    "arr.disarmAll": "Disarm all tracks",
    "arr.armed": "{count} track(s) armed",
    "arr.disarmed": "{count} track(s) disarmed",
    "arr.looped": "Loop: bars {from} to {to}",
    "arr.denied": "Your role may not drive the arrangement.",
  },
});

const kFixedBars = [1, 2, 4, 8, 16, 32];
const kDefaultFixedBars = 4;
const kMinSongBeats = 64; // the position slider spans at least 16 bars of 4/4
const kKeyCommitMs = 350; // arrow keys move the position at once; the seek goes out when they rest
const kPageBars = 4;
const kThumbInsetPx = 14; // half the thumb: its centre reaches both ends of the track, never past

// A horizontal slider (role="slider"): dragged by finger or mouse, moved by arrow keys.
// onInput(value) follows the gesture; onCommit(value) runs when it ends.
function makeSlider({ label, onInput, onCommit, describe }) {
  const fillBar = h("div", { class: "arr-slider-fill" });
  const thumb = h("div", { class: "arr-slider-thumb" });
  const el = h("div", { class: "arr-slider", role: "slider", tabindex: "0", "aria-label": label, "data-slider": "position" }, h("div", { class: "arr-slider-track" }, fillBar), thumb);
  const s = { el, min: 0, max: 1, step: 1, page: 4, value: 0, touching: false, grain: 1 };
  let keyTimer = 0;

  function paint() {
    const f = s.max > s.min ? (s.value - s.min) / (s.max - s.min) : 0;
    const pct = `${clamp(f, 0, 1) * 100}%`;
    fillBar.style.width = pct;
    thumb.style.left = `calc(${kThumbInsetPx}px + (100% - ${2 * kThumbInsetPx}px) * ${clamp(f, 0, 1)})`;
    el.setAttribute("aria-valuemin", String(s.min));
    el.setAttribute("aria-valuemax", String(s.max));
    el.setAttribute("aria-valuenow", String(Math.round(s.value * 1000) / 1000));
    el.setAttribute("aria-valuetext", describe(s.value));
  }
  const inRange = (v) => clamp(v, s.min, s.max);
  function fromPointer(e) {
    const r = el.getBoundingClientRect();
    const span = r.width - 2 * kThumbInsetPx;
    const f = span > 0 ? clamp((e.clientX - r.left - kThumbInsetPx) / span, 0, 1) : 0;
    return inRange(Math.round((s.min + f * (s.max - s.min)) / s.grain) * s.grain);
  }
  function move(v) {
    s.value = v;
    paint();
    onInput(v);
  }

  el.addEventListener("pointerdown", (e) => {
    if (el.getAttribute("aria-disabled") === "true") return;
    s.touching = true;
    el.setPointerCapture(e.pointerId);
    move(fromPointer(e));
    e.preventDefault();
  });
  el.addEventListener("pointermove", (e) => {
    if (s.touching) move(fromPointer(e));
  });
  const end = (e) => {
    if (!s.touching) return;
    s.touching = false;
    if (e.type === "pointerup") onCommit(s.value);
  };
  el.addEventListener("pointerup", end);
  el.addEventListener("pointercancel", end);
  el.addEventListener("keydown", (e) => {
    if (el.getAttribute("aria-disabled") === "true") return;
    const steps = { ArrowRight: s.step, ArrowUp: s.step, ArrowLeft: -s.step, ArrowDown: -s.step, PageUp: s.page, PageDown: -s.page };
    let v;
    if (e.key in steps) v = inRange(s.value + steps[e.key]);
    else if (e.key === "Home") v = s.min;
    else if (e.key === "End") v = s.max;
    else return;
    e.preventDefault();
    s.touching = true;
    move(v);
    clearTimeout(keyTimer);
    keyTimer = setTimeout(() => {
      s.touching = false;
      onCommit(s.value);
    }, kKeyCommitMs);
  });

  s.set = (value, max, step) => {
    s.max = max;
    s.step = step;
    s.page = step * kPageBars;
    if (!s.touching) s.value = inRange(value);
    paint();
  };
  s.disable = (off) => el.setAttribute("aria-disabled", String(off));
  return s;
}

export default {
  id: "arrangement",
  title: "nav.arrangement",
  mount(el, ctx) {
    const { t } = ctx;
    let info = {}; // the last arrangement info
    let loopDirty = false; // the loop fields hold an edit not applied yet
    let infoToken = 0;
    const controls = []; // everything the jam gate may refuse

    // What Live says now: the telemetry where it reports, else the arrangement info.
    function live(key, fallback) {
      const s = ctx.state.session || {};
      if (key in s && s[key] !== null && s[key] !== undefined) return s[key];
      return key in info ? info[key] : fallback;
    }
    const beatsPerBar = () => Math.max(1, Math.trunc(num(live("signature_numerator", 4), 4)));
    const position = () => Math.max(0, num(live("current_song_time", 0), 0));
    const barOf = (beats) => Math.floor(beats / beatsPerBar()) + 1;
    function bbs(beats) {
      const n = beatsPerBar();
      const inBar = beats - Math.floor(beats / n) * n;
      return `${Math.floor(beats / n) + 1}.${Math.floor(inBar) + 1}.${Math.floor((inBar % 1) * 4) + 1}`;
    }
    const describe = (beats) => {
      const n = beatsPerBar();
      return t("arr.bbs", { bar: Math.floor(beats / n) + 1, beat: Math.floor(beats - Math.floor(beats / n) * n) + 1 });
    };
    function cues() {
      const list = Array.isArray(info.cue_points) ? info.cue_points.filter((c) => c && typeof c === "object") : [];
      return list.map((c, i) => ({ name: String(c.name ?? i + 1), time: num(c.time, 0) })).sort((a, b) => a.time - b.time);
    }

    const button = (props, ...children) => h("button", { type: "button", ...props }, ...children);
    function control(props, ...children) {
      const b = button(props, ...children);
      controls.push(b);
      return b;
    }

    // Runs one request with its button held; refusals are shown as the bridge words them.
    async function run(b, fn) {
      if (b) {
        b.disabled = true;
        b.setAttribute("aria-busy", "true");
      }
      try {
        return await fn();
      } catch (err) {
        ctx.toast(err.message);
        return undefined;
      } finally {
        if (b) {
          b.removeAttribute("aria-busy");
          b.disabled = !ctx.can("/api/arrangement");
        }
      }
    }
    const post = (body) => ctx.api.post("/api/arrangement", body);

    async function loadInfo() {
      const token = ++infoToken;
      try {
        const res = await ctx.api.get("/api/arrangement");
        if (token !== infoToken) return;
        info = res.data && typeof res.data === "object" ? res.data : {};
        render();
      } catch (err) {
        if (token === infoToken) ctx.toast(err.message);
      }
    }

    // Position
    const readout = h("output", { class: "arr-readout", "data-arr": "position", "aria-live": "off" });
    const slider = makeSlider({
      label: t("arr.positionSlider"),
      describe,
      onInput: (v) => {
        readout.textContent = bbs(v);
      },
      onCommit: (v) => seek(v),
    });
    controls.push(slider);
    async function seek(time) {
      patchSession({ current_song_time: time }); // shown at once; the telemetry confirms it
      renderPosition();
      await run(null, () => post({ action: "seek", time }));
    }
    const toStart = control({ class: "arr-to-start", onclick: () => seek(0), "aria-label": t("arr.toStart") }, "⇤ ", t("arr.toStart"));

    // Loop
    const loopButton = control({ class: "arr-loop", "data-arr": "loop", onclick: (e) => run(e.currentTarget, toggleLoop) }, t("arr.loop"));
    const loopStart = h("input", { id: "arr-loop-start", type: "number", min: "1", step: "1", inputmode: "numeric", oninput: () => (loopDirty = true) });
    const loopLength = h("input", { id: "arr-loop-length", type: "number", min: "1", step: "1", inputmode: "numeric", oninput: () => (loopDirty = true) });
    const loopRange = h("p", { class: "muted arr-loop-range", "data-arr": "loop-range" });
    const loopApply = control({ class: "arr-loop-apply", onclick: (e) => run(e.currentTarget, applyLoop) }, t("arr.loopApply"));
    controls.push(loopStart, loopLength);
    async function toggleLoop() {
      const enabled = !live("loop", false);
      await post({ action: "loop", enabled });
      patchSession({ loop: enabled });
      render();
    }
    async function applyLoop() {
      const n = beatsPerBar();
      const startBar = Math.max(1, Math.trunc(num(loopStart.value, 1)));
      const lengthBars = Math.max(1, Math.trunc(num(loopLength.value, 1)));
      const start = (startBar - 1) * n;
      const length = lengthBars * n;
      await post({ action: "loop", start, length });
      loopDirty = false;
      patchSession({ loop_start: start, loop_length: length });
      render();
    }

    // Switches
    const metroButton = control({ "data-arr": "metronome", onclick: (e) => run(e.currentTarget, () => toggleSwitch("metronome", "metronome")) }, t("arr.metronome"));
    const recButton = control({ class: "arr-rec", "data-arr": "record", onclick: (e) => run(e.currentTarget, () => toggleSwitch("record", "record_mode")) }, "● ", t("arr.record"));
    const backButton = control({ "data-arr": "back-to-arranger", onclick: (e) => run(e.currentTarget, () => post({ action: "back_to_arranger" })) }, t("arr.backToArranger"));
    async function toggleSwitch(action, key) {
      const enabled = !live(key, false);
      await post({ action, enabled });
      patchSession({ [key]: enabled });
      render();
    }

    // Cue points
    const cueList = h("ul", { class: "arr-cues" });
    const cueAction = (cueAction) => async () => {
      await post({ action: "cue", cue_action: cueAction });
      await loadInfo();
    };
    const prevButton = control({ "data-arr": "cue-prev", "aria-label": t("arr.cuePrev"), onclick: (e) => run(e.currentTarget, cueAction("prev")) }, "◀ ", t("arr.cuePrev"));
    const nextButton = control({ "data-arr": "cue-next", "aria-label": t("arr.cueNext"), onclick: (e) => run(e.currentTarget, cueAction("next")) }, t("arr.cueNext"), " ▶");
    const toggleCue = control({ "data-arr": "cue-toggle", title: t("arr.cueToggleLong"), onclick: (e) => run(e.currentTarget, async () => {
      await post({ action: "cue", cue_action: "toggle", time: Math.round(position()) });
      await loadInfo();
    }) }, "◆ ", t("arr.cueToggle"));
    let cueKey = "";

    function renderCues() {
      const list = cues();
      const key = JSON.stringify(list);
      if (key !== cueKey) {
        cueKey = key;
        fill(
          cueList,
          list.length
            ? list.map((c, i) =>
                h(
                  "li",
                  { class: "arr-cue", "data-cue": String(i) },
                  button({ class: "arr-cue-jump", "aria-label": t("arr.cueJump", { name: c.name, bar: barOf(c.time) }), onclick: (e) => run(e.currentTarget, () => seek(c.time)) }, h("span", { class: "arr-cue-name", text: c.name }), h("span", { class: "muted", text: bbs(c.time) })),
                  button({ class: "arr-cue-loop", "aria-label": t("arr.cueLoop", { name: c.name }), title: t("arr.cueLoop", { name: c.name }), onclick: (e) => run(e.currentTarget, () => loopSection(i)) }, "⟲"),
                  button({ class: "arr-cue-preroll", "aria-label": t("arr.cuePreroll", { name: c.name }), title: t("arr.cuePreroll", { name: c.name }), onclick: (e) => run(e.currentTarget, () => preroll(i)) }, "⇥"),
                ),
              )
            : h("li", { class: "muted", text: t("arr.noCues") }),
        );
      }
      // The section the position is in.
      const here = position();
      let current = -1;
      list.forEach((c, i) => {
        if (c.time <= here + 0.05) current = i;
      });
      for (const li of cueList.querySelectorAll("li[data-cue]")) {
        li.classList.toggle("current", Number(li.dataset.cue) === current);
      }
    }
    async function loopSection(i) {
      const res = await post({ action: "loop_between_cues", cue_index: i });
      const r = res.result || {};
      const start = num(r.start, 0);
      const length = num(r.length, 0);
      patchSession({ loop: true, loop_start: start, loop_length: length });
      loopDirty = false;
      render();
      ctx.toast(t("arr.looped", { from: barOf(start), to: barOf(start + length) - 1 || 1 }), "info");
    }
    async function preroll(i) {
      const res = await post({ action: "preroll_cue", index: i });
      patchSession({ current_song_time: num(res.result && res.result.start_time, position()) });
      render();
    }

    // Helpers
    const barsSelect = h("select", { id: "arr-fixed-bars", "data-arr": "fixed-bars", onchange: () => renderFixed() }, kFixedBars.map((b) => h("option", { value: String(b), text: String(b) })));
    barsSelect.value = String(kDefaultFixedBars);
    controls.push(barsSelect);
    const fixedButton = control({ class: "arr-rec", "data-arr": "fixed-rec", onclick: (e) => run(e.currentTarget, fixedRec) });
    function renderFixed() {
      fixedButton.textContent = t("arr.fixedRec", { bars: barsSelect.value });
    }
    async function fixedRec() {
      const bars = Number(barsSelect.value);
      if (!(await confirmAction({ title: t("arr.fixedRecConfirm", { bars }), message: t("arr.fixedRecHelp") }))) return;
      await post({ action: "fixed_rec", bars });
      patchSession({ record_mode: true, loop: true });
      render();
      ctx.toast(t("arr.fixedRecDone", { bars }), "info");
    }
    const fromStart = h("input", { id: "arr-from-start", type: "checkbox", checked: true });
    controls.push(fromStart);
    const perfButton = control({ class: "arr-rec", "data-arr": "perf-to-arr", onclick: (e) => run(e.currentTarget, async () => {
      if (!(await confirmAction({ title: t("arr.perfToArrConfirm"), message: t("arr.perfToArrHelp") }))) return;
      await post({ action: "perf_to_arr", from_start: fromStart.checked });
      patchSession({ record_mode: true });
      render();
    }) }, "● ", t("arr.perfToArr"));
    const perfStopButton = control({ "data-arr": "perf-stop", onclick: (e) => run(e.currentTarget, async () => {
      await post({ action: "perf_stop" });
      patchSession({ record_mode: false, is_playing: false });
      render();
    }) }, "■ ", t("arr.perfStop"));
    const structureButton = control({ "data-arr": "structure", onclick: (e) => run(e.currentTarget, async () => {
      if (!(await confirmAction({ title: t("arr.structureConfirm"), message: t("arr.structureHelp") }))) return;
      const res = await post({ action: "create_structure" });
      const placed = res.result && Array.isArray(res.result.sections) ? res.result.sections.length : 0;
      ctx.toast(t("arr.structureDone", { n: placed }), "info");
      await loadInfo();
    }) }, t("arr.structure"));
    const armButton = (enabled) =>
      control({ "data-arr": enabled ? "arm-all" : "disarm-all", onclick: (e) => run(e.currentTarget, async () => {
        const res = await post({ action: "arm_all", enabled });
        const count = res.result ? res.result.count : 0;
        ctx.toast(t(enabled ? "arr.armed" : "arr.disarmed", { count }), "info");
        ctx.refreshSoon();
      }) }, t(enabled ? "arr.armAll" : "arr.disarmAll"));

    const denied = h("p", { class: "hint", hidden: true, text: t("arr.denied") });

    fill(
      el,
      denied,
      h(
        "section",
        { class: "panel arr-position", "aria-labelledby": "arr-h-position" },
        h("h2", { id: "arr-h-position", text: t("arr.position") }),
        h("div", { class: "row" }, readout, toStart),
        slider.el,
      ),
      h(
        "section",
        { class: "panel arr-switches", "aria-labelledby": "arr-h-switches" },
        h("h2", { id: "arr-h-switches", text: t("arr.switches") }),
        h("div", { class: "row" }, metroButton, recButton, backButton),
      ),
      h(
        "section",
        { class: "panel arr-loop-panel", "aria-labelledby": "arr-h-loop" },
        h("h2", { id: "arr-h-loop", text: t("arr.loop") }),
        h("div", { class: "row" }, loopButton, loopRange),
        h(
          "div",
          { class: "arr-loop-fields" },
          h("label", { for: "arr-loop-start", text: t("arr.loopStart") }),
          loopStart,
          h("label", { for: "arr-loop-length", text: t("arr.loopLength") }),
          loopLength,
          loopApply,
        ),
      ),
      h(
        "section",
        { class: "panel arr-cue-panel", "aria-labelledby": "arr-h-cues" },
        h("h2", { id: "arr-h-cues", text: t("arr.cues") }),
        h("div", { class: "row arr-cue-nav" }, prevButton, toggleCue, nextButton),
        cueList,
      ),
      h(
        "section",
        { class: "panel arr-helpers", "aria-labelledby": "arr-h-helpers" },
        h("h2", { id: "arr-h-helpers", text: t("arr.helpers") }),
        h("div", { class: "row" }, h("label", { for: "arr-fixed-bars", text: t("arr.fixedBars") }), barsSelect, fixedButton),
        h("div", { class: "row" }, perfButton, h("label", { class: "arr-check" }, fromStart, " ", t("arr.fromStart")), perfStopButton),
        h("div", { class: "row" }, structureButton, armButton(true), armButton(false)),
      ),
    );

    function renderPosition() {
      const here = position();
      const n = beatsPerBar();
      const loopEnd = num(live("loop_start", 0), 0) + num(live("loop_length", 0), 0);
      const songEnd = Math.max(num(live("song_length", 0), 0), loopEnd, here, kMinSongBeats);
      slider.set(here, Math.ceil(songEnd / n) * n, n);
      if (!slider.touching) readout.textContent = bbs(here);
    }

    function render() {
      renderPosition();
      const n = beatsPerBar();
      const loopOn = live("loop", false) === true;
      const start = num(live("loop_start", 0), 0);
      const length = num(live("loop_length", 0), 0);
      loopButton.setAttribute("aria-pressed", String(loopOn));
      loopRange.textContent = t("arr.loopRange", { from: Math.floor(start / n) + 1, to: Math.max(Math.floor(start / n) + 1, Math.ceil((start + length) / n)) });
      const editing = document.activeElement === loopStart || document.activeElement === loopLength;
      if (!loopDirty && !editing) {
        loopStart.value = String(Math.floor(start / n) + 1);
        loopLength.value = String(Math.max(1, Math.round(length / n)));
      }
      metroButton.setAttribute("aria-pressed", String(live("metronome", false) === true));
      recButton.setAttribute("aria-pressed", String(live("record_mode", false) === true));
      renderCues();
      const allowed = ctx.can("/api/arrangement");
      denied.hidden = allowed;
      for (const c of [...controls, ...cueList.querySelectorAll("button")]) {
        if (c === slider) slider.disable(!allowed);
        else if (!c.matches("[aria-busy=true]")) c.disabled = !allowed;
      }
    }

    renderFixed();
    render();
    loadInfo();

    return {
      update(reason) {
        if (reason === "session") return render();
        // Another client moved the arrangement, or the set changed: read it again.
        if (["sync_arr", "sync_loop", "sync_seek", "snapshot", "jam"].includes(reason)) {
          render();
          if (reason !== "jam") loadInfo();
        }
      },
    };
  },
};
