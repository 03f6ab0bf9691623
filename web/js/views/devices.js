// The devices screen: pick a track, switch its devices on and off, move their parameters on
// faders (over the WebSocket, the final value also over HTTP for the admin so that others follow),
// recall and store rack variations, and learn a parameter by touching it in Live.
import { h, fill, liveColor, useStyle } from "../core/dom.js";
import { defineTexts, lang } from "../core/i18n.js";
import { setDeviceOn, tracks } from "../core/store.js";
import { createFader } from "../ui/fader.js";

useStyle("/css/devices.css");

const kLearnPollMs = 800; // each poll makes the bridge read every device again: not faster
const kLearnGiveUpMs = 60000;
const kOnSwitchName = "Device On"; // Live's parameter 0 of every device

defineTexts({
  fr: {
    "devices.tracks": "Pistes",
    "devices.loading": "Chargement des effets…",
    "devices.none": "Aucun effet sur cette piste.",
    "devices.params.loading": "Lecture des paramètres…",
    "devices.params.none": "Aucun paramètre.",
    "devices.on": "Actif – {device}",
    "devices.variations": "Variations",
    "devices.variation": "Variation {n} – {device}",
    "devices.store": "Mémoriser",
    "devices.store.label": "Mémoriser une variation – {device}",
    "devices.param": "{param} – {device}",
    "devices.denied": "Non autorisé pour ton rôle",
    "devices.learn": "Apprendre",
    "devices.learn.stop": "Arrêter",
    "devices.learn.armed": "Touche un paramètre dans Live… ({count} suivis)",
    "devices.learn.found": "Appris : {param} ({device}, {track})",
    "devices.learn.timeout": "Aucun paramètre touché.",
  },
  en: {
    "devices.tracks": "Tracks",
    "devices.loading": "Loading devices…",
    "devices.none": "No device on this track.",
    "devices.params.loading": "Reading parameters…",
    "devices.params.none": "No parameter.",
    "devices.on": "On – {device}",
    "devices.variations": "Variations",
    "devices.variation": "Variation {n} – {device}",
    "devices.store": "Store",
    "devices.store.label": "Store a variation – {device}",
    "devices.param": "{param} – {device}",
    "devices.denied": "Not allowed for your role",
    "devices.learn": "Learn",
    "devices.learn.stop": "Stop",
    "devices.learn.armed": "Touch a parameter in Live… ({count} watched)",
    "devices.learn.found": "Learned: {param} ({device}, {track})",
    "devices.learn.timeout": "No parameter was touched.",
  },
});

const numberFormat = new Intl.NumberFormat(lang, { maximumFractionDigits: 2 });

function formatParam(p) {
  return (v) => numberFormat.format(p.is_quantized ? Math.round(v) : v);
}

const onText = (on) => (on ? "ON" : "OFF");
const isOnSwitch = (p) => p && p.index === 0 && p.name === kOnSwitchName;

let lastTrack = 0; // the track shown, kept while the app runs

export default {
  id: "devices",
  title: "nav.devices",
  mount(el, ctx) {
    const { t } = ctx;
    // Parameters by "track:device", with the device's name when they were read: a device moved
    // or replaced since then reads them again.
    const params = new Map();
    const variations = new Map(); // "track:device" → {count, selected} from the device route
    const loading = new Set();
    let cards = []; // {track, device, faders: [{fader, p}], on, variationButtons}
    let layout = "";
    let disposed = false;

    const picker = h("div", { class: "dev-tracks", role: "group", "aria-label": t("devices.tracks") });
    const learnButton = h("button", { type: "button", class: "dev-learn", "aria-pressed": "false", text: t("devices.learn"), onclick: () => (learn ? stopLearn() : startLearn()) });
    const learnStatus = h("p", { class: "dev-learn-status hint", role: "status" });
    const learnSlot = h("div", { class: "dev-learned" });
    const list = h("div", { class: "dev-list" });
    const note = h("p", { class: "hint", role: "status" });
    el.append(picker, h("div", { class: "dev-learn-row" }, learnButton, learnStatus), learnSlot, note, list);

    const track = (i) => tracks().find((tr) => tr.index === i);
    const keyOf = (ti, di) => `${ti}:${di}`;

    function paramsOf(ti, dev) {
      const entry = params.get(keyOf(ti, dev.device_index));
      return entry && entry.name === dev.name ? entry.params : null;
    }

    function isOn(ti, dev) {
      const ps = paramsOf(ti, dev);
      const sw = ps && ps.find(isOnSwitch);
      return sw ? Number(sw.value) > 0.5 : dev.is_on !== false;
    }

    function variationOf(ti, dev) {
      const v = variations.get(keyOf(ti, dev.device_index));
      return v || { count: Number(dev.variation_count) || 0, selected: Number(dev.selected_variation_index ?? -1) };
    }

    async function loadParams(ti, dev) {
      const k = keyOf(ti, dev.device_index);
      if (loading.has(k)) return;
      loading.add(k);
      try {
        const res = await ctx.api.get("/api/device", { track_index: ti, device_index: dev.device_index });
        params.set(k, { name: dev.name, params: Array.isArray(res.parameters) ? res.parameters : [] });
      } catch (err) {
        ctx.toast(err.message);
        params.set(k, { name: dev.name, params: [] });
      } finally {
        loading.delete(k);
      }
      if (!disposed) update();
    }

    function setParamValue(ti, di, pi, v) {
      const entry = params.get(keyOf(ti, di));
      const p = entry && entry.params.find((x) => x.index === pi);
      if (p) p.value = v;
    }

    // One parameter move, on the socket (the bridge coalesces) and, once final, over HTTP for the
    // admin so that the other clients receive it.
    function sendParam(ti, di, pi, v, final) {
      ctx.socket.send({ t: "param", i: ti, d: di, p: pi, v });
      if (!final) return;
      setParamValue(ti, di, pi, v);
      if (!ctx.can("/api/param")) return;
      ctx.api.post("/api/param", { track_index: ti, device_index: di, parameter_index: pi, value: v }).catch((err) => ctx.toast(err.message));
    }

    function paramFader(ti, dev, p, extraClass = "") {
      const fader = createFader({
        kind: "param",
        track: ti,
        label: t("devices.param", { param: p.name, device: dev.name }),
        caption: p.name,
        min: Number(p.min ?? 0),
        max: Number(p.max ?? 1),
        value: Number(p.value),
        quantized: p.is_quantized === true,
        // A range around zero (gains, EQ bands) sticks at zero and fills from it.
        detent: Number(p.min) < 0 && Number(p.max) > 0 ? 0 : null,
        fillFrom: "detent",
        format: formatParam(p),
        data: { device: dev.device_index, param: p.index },
        allowed: () => ctx.can("param", ti),
        onDenied: () => ctx.toast(t("devices.denied"), "info"),
        onInput: (v) => sendParam(ti, dev.device_index, p.index, v, false),
        onCommit: (v) => sendParam(ti, dev.device_index, p.index, v, true),
      });
      if (extraClass) fader.el.classList.add(extraClass);
      return fader;
    }

    // The on switch is parameter 0: the admin's goes over HTTP (answered, and the others follow),
    // a member's over the socket as a parameter move of class "fx".
    async function toggleOn(card) {
      const { track: ti, dev } = card;
      if (!ctx.can("param", ti)) return ctx.toast(t("devices.denied"), "info");
      const next = !isOn(ti, dev);
      const value = next ? 1 : 0;
      card.on.setAttribute("aria-pressed", String(next));
      card.on.textContent = onText(next);
      if (ctx.can("/api/param")) {
        try {
          await ctx.api.post("/api/param", { track_index: ti, device_index: dev.device_index, parameter_index: 0, value });
        } catch (err) {
          ctx.toast(err.message);
          renderValues();
          return;
        }
      } else {
        ctx.socket.send({ t: "param", i: ti, d: dev.device_index, p: 0, v: value });
      }
      setParamValue(ti, dev.device_index, 0, value);
      setDeviceOn(dev, next);
      renderValues();
    }

    async function deviceAction(card, body) {
      const dev = card.dev;
      try {
        const res = await ctx.api.post("/api/device", { track_index: card.track, device_index: dev.device_index, ...body });
        const r = res.result || {};
        if (typeof r.variation_count === "number") {
          variations.set(keyOf(card.track, dev.device_index), { count: r.variation_count, selected: Number(r.selected_variation_index ?? -1) });
        }
        // A recalled variation moves the macros: read them again.
        params.delete(keyOf(card.track, dev.device_index));
        update();
      } catch (err) {
        ctx.toast(err.message);
      }
    }

    function buildCard(ti, dev) {
      const card = { track: ti, dev, faders: [], variationButtons: [] };
      card.on = h("button", {
        type: "button",
        class: "dev-on",
        "aria-pressed": String(isOn(ti, dev)),
        "aria-label": t("devices.on", { device: dev.name }),
        "data-track": String(ti),
        "data-device": String(dev.device_index),
        text: onText(isOn(ti, dev)),
        onclick: () => toggleOn(card),
      });
      const head = h("header", { class: "dev-head" }, h("h3", { class: "dev-name", text: dev.name }), card.on);

      const v = variationOf(ti, dev);
      let variationRow = null;
      if (v.count > 0) {
        card.variationButtons = Array.from({ length: v.count }, (_, n) =>
          h("button", {
            type: "button",
            class: "dev-variation",
            "aria-pressed": String(v.selected === n),
            "aria-label": t("devices.variation", { n: n + 1, device: dev.name }),
            "data-variation": String(n),
            text: String(n + 1),
            onclick: () => deviceAction(card, { action: "recall_variation", variation_index: n }),
          }),
        );
        variationRow = h(
          "div",
          { class: "dev-variations", role: "group", "aria-label": t("devices.variations") },
          h("span", { class: "hint", "aria-hidden": "true", text: t("devices.variations") }),
          card.variationButtons,
          h("button", { type: "button", class: "dev-store", "aria-label": t("devices.store.label", { device: dev.name }), text: t("devices.store"), onclick: () => deviceAction(card, { action: "store_variation" }) }),
        );
      }

      card.body = h("div", { class: "dev-body" });
      card.el = h("section", { class: "device", role: "group", "aria-label": dev.name, "data-track": String(ti), "data-device": String(dev.device_index) }, head, variationRow, card.body);
      fillCardBody(card);
      return card;
    }

    // The parameters part of a card, filled again when they arrive or are read again, so that the
    // card's switch and variation buttons stay put under a finger meanwhile.
    function fillCardBody(card) {
      const { track: ti, dev } = card;
      const ps = paramsOf(ti, dev);
      card.loaded = Boolean(ps);
      for (const { fader } of card.faders) fader.destroy();
      card.faders = [];
      if (!ps) {
        fill(card.body, h("p", { class: "hint", text: t("devices.params.loading") }));
        loadParams(ti, dev);
        return;
      }
      const shown = ps.filter((p) => !isOnSwitch(p));
      card.faders = shown.map((p) => ({ fader: paramFader(ti, dev, p), p }));
      fill(card.body, shown.length ? h("div", { class: "dev-params" }, card.faders.map((f) => f.fader.el)) : h("p", { class: "hint", text: t("devices.params.none") }));
    }

    function renderPicker() {
      const all = tracks();
      const key = JSON.stringify(all.map((tr) => [tr.index, tr.name, tr.color]));
      if (picker.dataset.key !== key) {
        picker.dataset.key = key;
        fill(
          picker,
          all.map((tr) => {
            const b = h("button", { type: "button", class: "dev-track", "data-track": String(tr.index), text: tr.name, onclick: () => select(tr.index) });
            b.style.setProperty("--track-color", liveColor(tr.color));
            return b;
          }),
        );
      }
      for (const b of picker.children) b.setAttribute("aria-pressed", String(Number(b.dataset.track) === lastTrack));
    }

    function select(i) {
      if (i === lastTrack) return;
      lastTrack = i;
      update();
    }

    function destroyCards() {
      for (const c of cards) for (const { fader } of c.faders) fader.destroy();
      cards = [];
    }

    function renderValues() {
      for (const card of cards) {
        const on = isOn(card.track, card.dev);
        if (card.on.getAttribute("aria-pressed") !== String(on)) card.on.setAttribute("aria-pressed", String(on));
        card.on.textContent = onText(on);
        const v = variationOf(card.track, card.dev);
        card.variationButtons.forEach((b, n) => b.setAttribute("aria-pressed", String(v.selected === n)));
        for (const { fader, p } of card.faders) {
          fader.set(Number(p.value));
          fader.setEnabled(ctx.can("param", card.track));
        }
      }
    }

    function update() {
      if (disposed) return;
      if (!ctx.state.data) {
        note.textContent = t("devices.loading");
        note.hidden = false;
        return;
      }
      const all = tracks();
      if (all.length && !track(lastTrack)) lastTrack = all[0].index;
      renderPicker();
      const tr = track(lastTrack);
      const devs = tr && Array.isArray(tr.devices) ? tr.devices : [];
      note.textContent = tr && !devs.length ? t("devices.none") : "";
      note.hidden = !note.textContent;
      // Cards are built again when the track, its devices or their loaded parameters change, and
      // never under a finger.
      const next = JSON.stringify([lastTrack, devs.map((d) => [d.device_index, d.name, variationOf(lastTrack, d).count])]);
      const touched = (c) => c.faders.some(({ fader }) => fader.touched);
      if (next !== layout && !cards.some(touched)) {
        layout = next;
        destroyCards();
        cards = devs.map((d) => buildCard(lastTrack, d));
        fill(list, cards.map((c) => c.el));
      }
      for (const card of cards) {
        if (card.loaded !== Boolean(paramsOf(card.track, card.dev)) && !touched(card)) fillCardBody(card);
      }
      renderValues();
    }

    // Learn: arm, then poll until a parameter moved in Live, then show it with a fader.
    let learn = null; // {timer, until}
    let learnedFader = null;

    async function startLearn() {
      try {
        const res = await ctx.api.post("/api/learn", { action: "arm" });
        const count = (res.result && res.result.count) || 0;
        learn = { timer: 0, until: Date.now() + kLearnGiveUpMs };
        learnButton.setAttribute("aria-pressed", "true");
        learnButton.textContent = t("devices.learn.stop");
        learnStatus.textContent = t("devices.learn.armed", { count });
        learn.timer = setTimeout(pollLearn, kLearnPollMs);
      } catch (err) {
        ctx.toast(err.message);
      }
    }

    function stopLearn(message = "") {
      if (learn) clearTimeout(learn.timer);
      learn = null;
      learnButton.setAttribute("aria-pressed", "false");
      learnButton.textContent = t("devices.learn");
      if (message || !learnedFader) learnStatus.textContent = message;
    }

    async function pollLearn() {
      if (!learn || disposed) return;
      let res;
      try {
        res = await ctx.api.post("/api/learn", { action: "poll" });
      } catch (err) {
        ctx.toast(err.message);
        stopLearn();
        return;
      }
      if (!learn || disposed) return;
      const r = res.result || {};
      if (r.found && r.param) return learned(r.param);
      if (Date.now() > learn.until) return stopLearn(t("devices.learn.timeout"));
      learn.timer = setTimeout(pollLearn, kLearnPollMs);
    }

    function learned(p) {
      stopLearn();
      learnStatus.textContent = t("devices.learn.found", { param: p.name, device: p.device_name, track: p.track_name });
      setParamValue(p.track_index, p.device_index, p.parameter_index, p.value);
      if (learnedFader) learnedFader.destroy();
      const dev = { device_index: p.device_index, name: p.device_name };
      learnedFader = paramFader(p.track_index, dev, { index: p.parameter_index, name: p.name, min: p.min, max: p.max, value: p.value }, "dev-learned-fader");
      fill(learnSlot, learnedFader.el);
      if (track(p.track_index)) select(p.track_index);
    }

    // Parameter moves of other clients.
    const offMessage = ctx.on("message", (msg) => {
      if (msg.t !== "sync_param") return;
      setParamValue(msg.track_index, msg.device_index, msg.parameter_index, Number(msg.value));
      if (learnedFader && learnedFader.slider.dataset.track === String(msg.track_index) && learnedFader.slider.dataset.device === String(msg.device_index) && learnedFader.slider.dataset.param === String(msg.parameter_index)) {
        learnedFader.set(Number(msg.value));
      }
    });

    update();
    return {
      update,
      unmount() {
        disposed = true;
        stopLearn();
        offMessage();
        destroyCards();
        if (learnedFader) learnedFader.destroy();
      },
    };
  },
};
