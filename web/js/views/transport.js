// The transport: the header bar shown on every screen (play, stop, song position, tempo) and the
// transport screen (tempo editing and nudge, metronome, loop, seek, undo/redo, MIDI capture).
// Both draw from the session info the telemetry pushes and patch it after their own actions,
// since the bridge does not echo a client's own broadcasts back to it.
import { h, useStyle } from "../core/dom.js";
import { defineTexts, lang } from "../core/i18n.js";
import { patchSession } from "../core/store.js";
import { num, isOn, clamp } from "../core/values.js";

useStyle("/css/transport.css");

const kTempoMin = 20; // BPM; the bridge clamps every tempo to this range
const kTempoMax = 999;
const kTempoStep = 1; // BPM per tap of − / +
const kNudgeDelta = 2; // BPM; the bridge puts the tempo back 280 ms later
const kNudgeSettleMs = 900; // telemetry may still report the nudged tempo for this long
const kTickMs = 100; // how often the song position is redrawn while playing
const kSnapshotAgeMs = 1600; // the bridge serves /api/state from a cache this old at most

defineTexts({
  fr: {
    "transport.play": "Lecture",
    "transport.stop": "Stop",
    "transport.position": "Position",
    "transport.tempo": "Tempo",
    "transport.bpm": "{tempo} BPM",
    "transport.tempoInput": "Tempo (BPM)",
    "transport.tempoDown": "Baisser le tempo",
    "transport.tempoUp": "Monter le tempo",
    "transport.nudgeDown": "Ralentir un instant",
    "transport.nudgeUp": "Accélérer un instant",
    "transport.metronome": "Métronome",
    "transport.loop": "Boucle",
    "transport.undo": "Annuler",
    "transport.redo": "Rétablir",
    "transport.capture": "Capturer le MIDI",
    "transport.toStart": "Retour au début",
    "transport.prevBar": "Mesure précédente",
    "transport.nextBar": "Mesure suivante",
    "transport.playing": "En lecture",
    "transport.stopped": "À l'arrêt",
    "transport.denied": "Transport et tempo réservés au Chef d'orchestre",
    "transport.signature": "Mesure {num}/{den}",
    "transport.sectionPlay": "Lecture",
    "transport.sectionTempo": "Tempo",
    "transport.sectionEdit": "Édition",
  },
  en: {
    "transport.play": "Play",
    "transport.stop": "Stop",
    "transport.position": "Position",
    "transport.tempo": "Tempo",
    "transport.bpm": "{tempo} BPM",
    "transport.tempoInput": "Tempo (BPM)",
    "transport.tempoDown": "Tempo down",
    "transport.tempoUp": "Tempo up",
    "transport.nudgeDown": "Nudge down",
    "transport.nudgeUp": "Nudge up",
    "transport.metronome": "Metronome",
    "transport.loop": "Loop",
    "transport.undo": "Undo",
    "transport.redo": "Redo",
    "transport.capture": "Capture MIDI",
    "transport.toStart": "Back to start",
    "transport.prevBar": "Previous bar",
    "transport.nextBar": "Next bar",
    "transport.playing": "Playing",
    "transport.stopped": "Stopped",
    "transport.denied": "Transport and tempo are the conductor's",
    "transport.signature": "Time {num}/{den}",
    "transport.sectionPlay": "Playback",
    "transport.sectionTempo": "Tempo",
    "transport.sectionEdit": "Edit",
  },
});

function clampTempo(v) {
  return clamp(v, kTempoMin, kTempoMax);
}

function numerator(session) {
  return Math.max(1, Math.trunc(num(session.signature_numerator, 4)));
}

// "bar.beat.sixteenth", each from 1; a bar holds the signature's numerator in beats, as the
// arrangement counts it.
export function formatPosition(beats, beatsPerBar = 4) {
  const t = Math.max(0, num(beats, 0)) + 1e-6; // 15.9999999 from the wire is beat 16
  const bar = Math.floor(t / beatsPerBar);
  const inBar = t - bar * beatsPerBar;
  const beat = Math.floor(inBar);
  const sixteenth = Math.min(3, Math.floor((inBar - beat) * 4));
  return `${bar + 1}.${beat + 1}.${sixteenth + 1}`;
}

export function formatTempo(tempo) {
  return num(tempo, 0).toLocaleString(lang, { maximumFractionDigits: 2 });
}

// The song position between telemetry messages (about two a second): run on at the tempo while
// playing, wrapped in the loop, so the display moves smoothly; each message re-bases it.
const clock = {
  base: 0,
  at: 0,
  fromTelemetry: false,
  rebase(session) {
    this.base = num(session.current_song_time, 0);
    this.at = performance.now();
  },
  now(session) {
    if (!isOn(session.is_playing)) return this.base;
    let t = this.base + ((performance.now() - this.at) / 60000) * num(session.tempo, 120);
    const start = num(session.loop_start, 0);
    const length = num(session.loop_length, 0);
    if (isOn(session.loop) && length > 0 && this.base < start + length && t >= start + length) {
      t = start + ((t - start) % length);
    }
    return t;
  },
};

// Keeps the clock on the newest position. A snapshot's session may be 1.5 s old, so it only
// seeds the clock until the telemetry speaks.
function follow(reason, session) {
  if (reason === "session") clock.fromTelemetry = true;
  if (reason === "session" || reason === "sync_seek" || (reason === "snapshot" && !clock.fromTelemetry)) clock.rebase(session);
}

// The tempo before any nudge: telemetry polls during a nudge may catch the passing tempo, which
// must not become the base the next nudge returns to.
const steady = { tempo: 0, nudgedAt: -Infinity };

function steadyTempo(session) {
  if (performance.now() - steady.nudgedAt > kNudgeSettleMs || !steady.tempo) steady.tempo = num(session.tempo, 120);
  return steady.tempo;
}

// Applies a local change to the session info and tells every screen, as a telemetry message would.
// The position runs on from where the clock is now unless the change moves it.
function patchSessionNow(ctx, patch) {
  const next = { current_song_time: clock.now(ctx.state.session), ...patch };
  clock.rebase(next);
  patchSession(next, "session");
}

async function post(ctx, path, body, patch) {
  try {
    const res = await ctx.api.post(path, body);
    if (patch) patchSessionNow(ctx, patch);
    return res;
  } catch (err) {
    ctx.toast(err.message);
    return null;
  }
}

const actions = {
  play: (ctx) => post(ctx, "/api/transport", { action: "play" }, { is_playing: true }),
  stop: (ctx) => post(ctx, "/api/transport", { action: "stop" }, { is_playing: false }),
  tempo(ctx, value) {
    const tempo = clampTempo(value);
    // Shown at once so that repeated taps build on each other.
    patchSessionNow(ctx, { tempo });
    steady.tempo = tempo;
    return post(ctx, "/api/transport", { action: "tempo", tempo });
  },
  nudge(ctx, delta) {
    const base = steadyTempo(ctx.state.session);
    steady.nudgedAt = performance.now();
    return post(ctx, "/api/transport", { action: "nudge", delta, base_tempo: base });
  },
  seek: (ctx, time) => post(ctx, "/api/arrangement", { action: "seek", time: Math.max(0, time) }, { current_song_time: Math.max(0, time) }),
  metronome: (ctx) => {
    const enabled = !isOn(ctx.state.session.metronome);
    return post(ctx, "/api/arrangement", { action: "metronome", enabled }, { metronome: enabled });
  },
  loop: (ctx) => {
    const enabled = !isOn(ctx.state.session.loop);
    return post(ctx, "/api/arrangement", { action: "loop", enabled }, { loop: enabled });
  },
  // These change the set: read it again once the bridge's cached copy has aged out.
  async edit(ctx, action) {
    if (await post(ctx, "/api/transport", { action })) setTimeout(ctx.refresh, kSnapshotAgeMs);
  },
};

function button(label, glyph, onclick, extra = {}) {
  return h("button", { type: "button", "aria-label": label, title: label, onclick, ...extra }, glyph);
}

// The header bar: play, stop, position, tempo. Mounted once by the frame, on every screen.
function mountBar(el, ctx) {
  const { t } = ctx;
  const play = button(t("transport.play"), "▶", () => actions.play(ctx), { class: "tb-play", "data-action": "play" });
  const stop = button(t("transport.stop"), "■", () => actions.stop(ctx), { class: "tb-stop", "data-action": "stop" });
  const pos = h("span", { class: "tb-pos", role: "timer", "aria-label": t("transport.position"), "data-role": "position" }, "1.1.1");
  const tempo = h("span", { class: "tb-tempo", "data-role": "tempo" }, "");
  el.append(h("div", { class: "tb" }, play, stop, pos, tempo));

  function renderPosition() {
    const s = ctx.state.session;
    const text = formatPosition(clock.now(s), numerator(s));
    if (pos.textContent !== text) pos.textContent = text;
  }

  function render() {
    const s = ctx.state.session;
    const playing = isOn(s.is_playing);
    const allowed = ctx.can("/api/transport");
    play.setAttribute("aria-pressed", String(playing));
    play.disabled = !allowed;
    stop.disabled = !allowed;
    el.dataset.playing = String(playing);
    const text = "tempo" in s ? t("transport.bpm", { tempo: formatTempo(s.tempo) }) : "";
    if (tempo.textContent !== text) tempo.textContent = text;
    renderPosition();
  }

  setInterval(() => {
    if (isOn(ctx.state.session.is_playing)) renderPosition();
  }, kTickMs);
  render();
  return {
    update(reason) {
      follow(reason, ctx.state.session);
      render();
    },
  };
}

// The transport screen.
function mount(el, ctx) {
  const { t } = ctx;
  const denied = h("p", { class: "hint tr-denied", role: "note", hidden: true, text: t("transport.denied") });

  const play = button(t("transport.play"), "▶", () => actions.play(ctx), { class: "tr-big tr-play", "data-action": "play" });
  const stop = button(t("transport.stop"), "■", () => actions.stop(ctx), { class: "tr-big tr-stop", "data-action": "stop" });
  const pos = h("output", { class: "tr-pos", "aria-label": t("transport.position"), "data-role": "position" }, "1.1.1");
  const state = h("span", { class: "tr-state" }, "");
  const signature = h("span", { class: "tr-sig muted" }, "");
  const beatsPerBar = () => numerator(ctx.state.session);
  const now = () => clock.now(ctx.state.session);
  const labelled = (key, glyph, onclick, action) =>
    h("button", { type: "button", class: "tr-labelled", onclick, "data-action": action }, h("span", { "aria-hidden": "true" }, glyph), " ", t(key));
  const toStart = labelled("transport.toStart", "⇤", () => actions.seek(ctx, 0), "to-start");
  const prevBar = labelled("transport.prevBar", "◀", () => {
    const n = beatsPerBar();
    const at = now();
    const bar = Math.floor(at / n + 1e-6);
    // Mid-bar goes back to the bar's start; at the start, to the bar before.
    actions.seek(ctx, (at - bar * n > 0.25 ? bar : bar - 1) * n);
  }, "prev-bar");
  const nextBar = labelled("transport.nextBar", "▶", () => {
    const n = beatsPerBar();
    actions.seek(ctx, (Math.floor(now() / n + 1e-6) + 1) * n);
  }, "next-bar");

  const tempoInput = h("input", {
    type: "number",
    class: "tr-tempo-input",
    inputmode: "decimal",
    min: String(kTempoMin),
    max: String(kTempoMax),
    step: "0.01",
    "aria-label": t("transport.tempoInput"),
    onchange: () => {
      const v = Number(tempoInput.value.replace(",", "."));
      if (Number.isFinite(v) && tempoInput.value !== "") actions.tempo(ctx, v);
    },
    onkeydown: (e) => {
      if (e.key === "Enter") tempoInput.blur();
    },
  });
  const tempoDown = button(t("transport.tempoDown"), "−", () => actions.tempo(ctx, num(ctx.state.session.tempo, 120) - kTempoStep), { "data-action": "tempo-down" });
  const tempoUp = button(t("transport.tempoUp"), "+", () => actions.tempo(ctx, num(ctx.state.session.tempo, 120) + kTempoStep), { "data-action": "tempo-up" });
  const nudgeDown = labelled("transport.nudgeDown", "«", () => actions.nudge(ctx, -kNudgeDelta), "nudge-down");
  const nudgeUp = labelled("transport.nudgeUp", "»", () => actions.nudge(ctx, kNudgeDelta), "nudge-up");

  const metronome = labelled("transport.metronome", "♩", () => actions.metronome(ctx), "metronome");
  const loop = labelled("transport.loop", "⟳", () => actions.loop(ctx), "loop");
  const undo = labelled("transport.undo", "↶", () => actions.edit(ctx, "undo"), "undo");
  const redo = labelled("transport.redo", "↷", () => actions.edit(ctx, "redo"), "redo");
  const capture = labelled("transport.capture", "⤓", () => actions.edit(ctx, "capture"), "capture");

  const section = (key, ...children) => h("section", { class: "panel tr-section", "aria-label": t(key) }, h("h2", { text: t(key) }), ...children);
  el.append(
    denied,
    h(
      "div",
      { class: "tr-grid" },
      section("transport.sectionPlay", h("div", { class: "tr-display" }, pos, state, signature), h("div", { class: "row tr-row" }, play, stop), h("div", { class: "row tr-row" }, toStart, prevBar, nextBar)),
      section("transport.sectionTempo", h("div", { class: "row tr-row tr-tempo" }, tempoDown, tempoInput, tempoUp), h("div", { class: "row tr-row" }, nudgeDown, nudgeUp), h("div", { class: "row tr-row" }, metronome, loop)),
      section("transport.sectionEdit", h("div", { class: "row tr-row" }, undo, redo, capture)),
    ),
  );
  const controls = [play, stop, toStart, prevBar, nextBar, tempoInput, tempoDown, tempoUp, nudgeDown, nudgeUp, metronome, loop, undo, redo, capture];

  function renderPosition() {
    const text = formatPosition(now(), beatsPerBar());
    if (pos.textContent !== text) pos.textContent = text;
  }

  function render() {
    const s = ctx.state.session;
    const playing = isOn(s.is_playing);
    play.setAttribute("aria-pressed", String(playing));
    state.textContent = t(playing ? "transport.playing" : "transport.stopped");
    el.dataset.playing = String(playing);
    signature.textContent = t("transport.signature", { num: numerator(s), den: Math.trunc(num(s.signature_denominator, 4)) });
    metronome.setAttribute("aria-pressed", String(isOn(s.metronome)));
    loop.setAttribute("aria-pressed", String(isOn(s.loop)));
    // Never overwrite what the user is typing.
    if (document.activeElement !== tempoInput && "tempo" in s) tempoInput.value = String(Math.round(num(s.tempo, 120) * 100) / 100);
    const allowed = ctx.can("/api/transport");
    denied.hidden = allowed;
    for (const c of controls) c.disabled = !allowed;
    renderPosition();
  }

  const timer = setInterval(() => {
    if (isOn(ctx.state.session.is_playing)) renderPosition();
  }, kTickMs);
  render();
  return {
    update(reason) {
      follow(reason, ctx.state.session);
      render();
    },
    unmount() {
      clearInterval(timer);
    },
  };
}

export default { id: "transport", title: "nav.transport", mount, mountBar };
