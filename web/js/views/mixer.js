// The mixer screen: one strip per track with volume, pan and sends on faders, mute, solo and arm,
// and a level meter beside the volume, with the master's meter above the strips. Fader moves go
// over the WebSocket (the bridge coalesces them); a gesture's final value goes there too and then
// to /api/track when the jam gate allows it, so that other clients follow. Changes made in Live
// arrive pushed and move the controls, but never one a finger holds.
import { h, fill, liveColor, useStyle } from "../core/dom.js";
import { defineTexts, lang } from "../core/i18n.js";
import { patchTrack, setSendValue, tracks } from "../core/store.js";
import { createFader } from "../ui/fader.js";
import { createMeterBoard } from "../ui/meter.js";

useStyle("/css/mixer.css");

const kUnityVolume = 0.85; // Live's 0 dB fader position
const kSilentVolume = 0.0001; // at or below this Live shows -inf dB
const kDbPerUnit = 40; // the bridge's estimate of dB per unit of fader travel around unity
const kFlags = ["mute", "solo", "arm"];

defineTexts({
  fr: {
    "mixer.loading": "Chargement du mixeur…",
    "mixer.empty": "Aucune piste dans le set.",
    "mixer.volume": "Volume – {name}",
    "mixer.pan": "Panoramique – {name}",
    "mixer.send": "Envoi {send} – {name}",
    "mixer.mute": "Muet – {name}",
    "mixer.solo": "Solo – {name}",
    "mixer.arm": "Armer – {name}",
    "mixer.mute.short": "M",
    "mixer.solo.short": "S",
    "mixer.arm.short": "●",
    "mixer.pan.caption": "Pan",
    "mixer.pan.center": "Centre",
    "mixer.pan.left": "{n} G",
    "mixer.pan.right": "{n} D",
    "mixer.denied": "Non autorisé pour ton rôle",
    "mixer.meter": "Niveau – {name}",
    "mixer.master": "Master",
    "mixer.silence": "Silence",
  },
  en: {
    "mixer.loading": "Loading the mixer…",
    "mixer.empty": "No track in the set.",
    "mixer.volume": "Volume – {name}",
    "mixer.pan": "Pan – {name}",
    "mixer.send": "Send {send} – {name}",
    "mixer.mute": "Mute – {name}",
    "mixer.solo": "Solo – {name}",
    "mixer.arm": "Arm – {name}",
    "mixer.mute.short": "M",
    "mixer.solo.short": "S",
    "mixer.arm.short": "●",
    "mixer.pan.caption": "Pan",
    "mixer.pan.center": "Center",
    "mixer.pan.left": "{n} L",
    "mixer.pan.right": "{n} R",
    "mixer.denied": "Not allowed for your role",
    "mixer.meter": "Level – {name}",
    "mixer.master": "Master",
    "mixer.silence": "Silent",
  },
});

const dbFormat = new Intl.NumberFormat(lang, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

export function volumeToDb(v) {
  if (v <= kSilentVolume) return -Infinity;
  return Math.round((v - kUnityVolume) * kDbPerUnit * 10) / 10;
}

export function formatDb(v) {
  const db = volumeToDb(v);
  return db === -Infinity ? "-∞ dB" : `${dbFormat.format(db === 0 ? 0 : db)} dB`;
}

function formatPan(t, v) {
  const n = Math.round(Math.abs(v) * 50);
  if (n === 0) return t("mixer.pan.center");
  return t(v < 0 ? "mixer.pan.left" : "mixer.pan.right", { n });
}

const formatPercent = (v) => `${Math.round(v * 100)} %`;

// Send names as Live shows them ("A-Reverb"), else A, B, C…
function sendName(send, s) {
  return send && typeof send.name === "string" && send.name ? send.name : String.fromCharCode(65 + s);
}

function sendValue(send) {
  return send && typeof send === "object" ? Number(send.value) : Number(send);
}

// What forces the strips to be built again: the tracks, their names, colours and sends.
function layoutKey(tracks) {
  return JSON.stringify(tracks.map((tr) => [tr.index, tr.name, tr.color, (tr.sends || []).map(sendName)]));
}

export default {
  id: "mixer",
  title: "nav.mixer",
  mount(el, ctx) {
    const { t } = ctx;
    const list = h("div", { class: "mixer-strips" });
    const note = h("p", { class: "hint", role: "status" });
    const meters = createMeterBoard({ silentText: t("mixer.silence"), format: (d) => `${dbFormat.format(d)} dB` });
    const master = h("div", { class: "mixer-master" });
    el.append(note, master, list);
    const offMeters = ctx.on("meters", (msg) => meters.feed(msg));

    let strips = []; // {index, faders: [{fader, read}], buttons: {mute, solo, arm}, pending: Set}
    let key = "";

    const track = (i) => tracks().find((tr) => tr.index === i);

    async function postTrack(body) {
      try {
        await ctx.api.post("/api/track", body);
        return true;
      } catch (err) {
        ctx.toast(err.message);
        return false;
      }
    }

    function denied() {
      ctx.toast(t("mixer.denied"), "info");
    }

    // One fader of the fast path: moves on the socket, the final value on the socket and then
    // over HTTP for the others to follow.
    function mixerFader({ tr, kind, action, sendIndex, label, caption, read, write, ...shape }) {
      const i = tr.index;
      const msg = (v) => (kind === "send" ? { t: "send", i, s: sendIndex, v } : { t: kind, i, v });
      const fader = createFader({
        ...shape,
        kind,
        track: i,
        label,
        caption,
        value: read(tr),
        data: kind === "send" ? { send: sendIndex } : {},
        allowed: () => ctx.can(kind, i),
        onDenied: denied,
        onInput: (v) => ctx.socket.send(msg(v)),
        onCommit: (v) => {
          ctx.socket.send(msg(v));
          // The bridge drops a sender's own echo: the page keeps its store in step itself.
          write(i, v);
          if (!ctx.can("/api/track", i)) return;
          const body = { action, track_index: i, value: v };
          if (kind === "send") body.send_index = sendIndex;
          postTrack(body);
        },
      });
      return { fader, read };
    }

    async function toggle(strip, flag, button) {
      const tr = track(strip.index);
      if (!tr || strip.pending.has(flag)) return;
      const next = !tr[flag];
      strip.pending.add(flag);
      button.setAttribute("aria-pressed", String(next));
      const ok = await postTrack({ action: flag, track_index: strip.index, value: next });
      strip.pending.delete(flag);
      if (ok) patchTrack(strip.index, { [flag]: next });
      renderStrip(strip);
    }

    function buildStrip(tr) {
      const name = tr.name;
      const strip = { index: tr.index, faders: [], buttons: {}, pending: new Set() };
      const vol = mixerFader({
        tr,
        kind: "vol",
        action: "volume",
        label: t("mixer.volume", { name }),
        min: 0,
        max: 1,
        detent: kUnityVolume,
        format: formatDb,
        read: (x) => Number(x.volume),
        write: (i, v) => patchTrack(i, { volume: v, volume_db: volumeToDb(v) === -Infinity ? -70 : volumeToDb(v) }),
      });
      const pan = mixerFader({
        tr,
        kind: "pan",
        action: "pan",
        label: t("mixer.pan", { name }),
        caption: t("mixer.pan.caption"),
        min: -1,
        max: 1,
        detent: 0,
        fillFrom: "detent",
        format: (v) => formatPan(t, v),
        read: (x) => Number(x.panning),
        write: (i, v) => patchTrack(i, { panning: v }),
      });
      const sends = (tr.sends || []).map((send, s) =>
        mixerFader({
          tr,
          kind: "send",
          action: "send",
          sendIndex: s,
          label: t("mixer.send", { send: sendName(send, s), name }),
          caption: sendName(send, s).charAt(0),
          min: 0,
          max: 1,
          format: formatPercent,
          read: (x) => sendValue(x.sends && x.sends[s]),
          write: (i, v) => setSendValue(i, s, v),
        }),
      );
      strip.faders = [vol, pan, ...sends];
      for (const flag of kFlags) {
        const button = h("button", {
          type: "button",
          class: `strip-flag strip-${flag}`,
          "aria-pressed": String(tr[flag] === true),
          "aria-label": t(`mixer.${flag}`, { name }),
          "data-track": String(tr.index),
          "data-flag": flag,
          text: t(`mixer.${flag}.short`),
        });
        button.addEventListener("click", () => toggle(strip, flag, button));
        strip.buttons[flag] = button;
      }
      strip.el = h(
        "section",
        { class: "strip", role: "group", "aria-label": name, "data-track": String(tr.index) },
        h("h2", { class: "strip-name", text: name }),
        h("div", { class: "strip-flags" }, kFlags.map((f) => strip.buttons[f])),
        h("div", { class: "strip-pan" }, pan.fader.el),
        h("div", { class: "strip-sends" }, sends.map((x) => x.fader.el)),
        h("div", { class: "strip-vol" }, vol.fader.el, meters.add(tr.index, t("mixer.meter", { name }))),
      );
      strip.el.style.setProperty("--track-color", liveColor(tr.color));
      return strip;
    }

    function renderStrip(strip) {
      const tr = track(strip.index);
      if (!tr) return;
      for (const { fader, read } of strip.faders) {
        fader.set(read(tr));
        fader.setEnabled(ctx.can(fader.slider.dataset.fader, strip.index));
      }
      for (const flag of kFlags) {
        if (strip.pending.has(flag)) continue;
        const pressed = String(tr[flag] === true);
        const b = strip.buttons[flag];
        if (b.getAttribute("aria-pressed") !== pressed) b.setAttribute("aria-pressed", pressed);
      }
    }

    function destroyStrips() {
      for (const s of strips) for (const { fader } of s.faders) fader.destroy();
      strips = [];
      meters.clear();
    }

    function buildMaster() {
      const name = t("mixer.master");
      fill(master, h("span", { class: "mixer-master-name", text: name }), meters.add("master", t("mixer.meter", { name })));
    }

    function update() {
      if (!ctx.state.data) {
        note.textContent = t("mixer.loading");
        return;
      }
      const all = tracks();
      note.textContent = all.length ? "" : t("mixer.empty");
      note.hidden = !note.textContent;
      const next = layoutKey(all);
      const touched = strips.some((s) => s.faders.some(({ fader }) => fader.touched));
      // A new layout waits until no fader is being moved.
      if (next !== key && !touched) {
        key = next;
        destroyStrips();
        buildMaster();
        strips = all.map(buildStrip);
        fill(list, strips.map((s) => s.el));
      }
      for (const s of strips) renderStrip(s);
    }

    update();
    return {
      // The transport and Live's selection change nothing here, and come many times a second.
      update(reason) {
        if (reason !== "session" && reason !== "selection") update();
      },
      unmount() {
        offMeters();
        destroyStrips();
        meters.destroy();
      },
    };
  },
};
