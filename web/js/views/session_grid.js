// The session grid: clips by track (columns) and scene (rows) with their colours and play state;
// launch a clip or a scene, stop a track or everything, open a clip in the clip screen. On a phone
// one track is shown at a time, picked from a row of track buttons.
import { h, fill, liveColor, useStyle } from "../core/dom.js";
import { defineTexts } from "../core/i18n.js";
import { pushesFlow, setSnapshot, tracks } from "../core/store.js";
import { isOn } from "../core/values.js";
import { selectClip } from "../ui/selection.js";

useStyle("/css/session.css");

// A launch, this client's or another's (the bridge broadcasts each), shows as pending until Live's
// pushed clip slots confirm it or, from a Live that does not push them, a snapshot read after the
// bridge's 1.5 s cache has aged; the grid polls only while nothing is pushed.
const kSnapshotAgeMs = 1600;
const kPendingMaxMs = 4000;
const kPollMs = 2500;

defineTexts({
  fr: {
    "session.scene": "Scène {n}",
    "session.launchScene": "Lancer la scène {name}",
    "session.stopTrack": "Arrêter les clips de {track}",
    "session.stopAll": "Tout arrêter",
    "session.stopAllLabel": "Arrêter tous les clips",
    "session.edit": "Modifier {clip}",
    "session.clipLabel": "{clip}, {state}",
    "session.state.playing": "en lecture",
    "session.state.triggered": "lancement en attente",
    "session.state.recording": "enregistrement",
    "session.state.stopped": "à l'arrêt",
    "session.picker": "Piste affichée",
    "session.scenes": "Scènes",
    "session.empty": "Aucune piste dans le set.",
    "session.grid": "Clips par piste et par scène",
  },
  en: {
    "session.scene": "Scene {n}",
    "session.launchScene": "Launch scene {name}",
    "session.stopTrack": "Stop {track} clips",
    "session.stopAll": "Stop all",
    "session.stopAllLabel": "Stop all clips",
    "session.edit": "Edit {clip}",
    "session.clipLabel": "{clip}, {state}",
    "session.state.playing": "playing",
    "session.state.triggered": "launch pending",
    "session.state.recording": "recording",
    "session.state.stopped": "stopped",
    "session.picker": "Track shown",
    "session.scenes": "Scenes",
    "session.empty": "No track in the set.",
    "session.grid": "Clips by track and scene",
  },
});

const kIcon = { playing: "▶", triggered: "◔", recording: "●", stopped: "▷" };

// Custom properties cannot be assigned through el.style's members: set them one by one.
function withVars(el, vars) {
  for (const [name, value] of Object.entries(vars)) el.style.setProperty(name, value);
  return el;
}

let pickedTrack = 0; // the phone's shown track, kept while the app is open

function mount(el, ctx) {
  const { t } = ctx;
  // "t:s" → {state: "triggered"|"stopped", at}: what this client just asked for, until confirmed.
  const pending = new Map();
  let shape = "";
  let cells = []; // cells[track][scene] = {root, launch, edit, icon, name}
  let heads = [];
  let stops = [];
  let sceneButtons = [];
  let pickerButtons = [];
  let stopAll = null;

  const picker = h("div", { class: "sg-picker", role: "group", "aria-label": t("session.picker") });
  const grid = h("div", { class: "sg-grid", role: "group", "aria-label": t("session.grid") });
  const scroller = h("div", { class: "sg-scroll" }, grid);
  el.append(picker, scroller);


  function scenes() {
    const listed = Array.isArray(ctx.state.session.scenes) ? ctx.state.session.scenes : [];
    let count = Math.max(listed.length, Number.isInteger(ctx.state.session.scene_count) ? ctx.state.session.scene_count : 0);
    for (const tr of tracks()) count = Math.max(count, Array.isArray(tr.clip_slots) ? tr.clip_slots.length : 0);
    return Array.from({ length: count }, (_, i) => {
      const s = listed[i] && typeof listed[i] === "object" ? listed[i] : {};
      const name = typeof s.name === "string" && s.name.trim() ? s.name : t("session.scene", { n: i + 1 });
      return { index: i, name, color: s.color };
    });
  }

  function slot(ti, si) {
    const tr = tracks()[ti];
    const s = tr && Array.isArray(tr.clip_slots) ? tr.clip_slots[si] : null;
    return s && typeof s === "object" ? s : {};
  }

  // What a slot shows: the snapshot's state, or what this client just asked for.
  function slotState(ti, si) {
    const s = slot(ti, si);
    if (!isOn(s.has_clip)) return "empty";
    const p = pending.get(`${ti}:${si}`);
    if (p) return p.state;
    if (isOn(s.is_recording)) return "recording";
    if (isOn(s.is_triggered)) return "triggered";
    if (isOn(s.is_playing)) return "playing";
    return "stopped";
  }

  function trackPlaying(ti) {
    return cells[ti] ? cells[ti].some((_, si) => slotState(ti, si) === "playing") : false;
  }

  // Forgets pending states once a snapshot read long enough after them has arrived.
  function settle() {
    const now = performance.now();
    for (const [key, p] of pending) {
      const [ti, si] = key.split(":").map(Number);
      const s = slot(ti, si);
      const confirmed = p.state === "triggered" ? isOn(s.is_playing) || isOn(s.is_triggered) : !isOn(s.is_playing);
      if (confirmed || now - p.at > kSnapshotAgeMs) pending.delete(key);
    }
  }

  function expectState(ti, si, state) {
    pending.set(`${ti}:${si}`, { state, at: performance.now() });
  }

  // A stopped track: every slot that shows playing or pending shows stopped until confirmed.
  function expectStopped(ti) {
    (cells[ti] || []).forEach((_, si) => {
      const st = slotState(ti, si);
      if (st === "playing" || st === "triggered") expectState(ti, si, "stopped");
    });
  }

  // Reads the clip states again without a full refresh of the page (the navigation and the jam
  // state stay as they are); the session info keeps coming from the telemetry. Not while Live
  // pushes its clip slots: those tell every change at once.
  let polling = false;
  async function poll() {
    if (polling || document.visibilityState !== "visible" || pushesFlow()) return;
    polling = true;
    try {
      const res = await ctx.api.get("/api/state");
      if (res.data && typeof res.data === "object") {
        setSnapshot(res.data);
        onSnapshot();
      }
    } catch {
      // The frame shows failed reads of the set; the next poll tries again.
    } finally {
      polling = false;
    }
  }

  // Shows what was asked for, then checks it against the set: at once while Live pushes its clip
  // slots (its answer may have come in before the request's), and again once a snapshot read
  // would be fresh, reading one only from a Live that does not push.
  let confirmTimer = 0;
  function confirmLater() {
    if (pushesFlow()) settle();
    render();
    clearTimeout(confirmTimer);
    confirmTimer = setTimeout(() => (pushesFlow() ? onSnapshot() : poll()), kSnapshotAgeMs);
  }

  async function post(path, body) {
    try {
      await ctx.api.post(path, body);
      return true;
    } catch (err) {
      ctx.toast(err.message);
      return false;
    }
  }

  function showLaunched(ti, si) {
    expectStopped(ti);
    expectState(ti, si, "triggered");
    confirmLater();
  }

  function showStopped(ti) {
    expectStopped(ti);
    confirmLater();
  }

  function showSceneLaunched(si) {
    cells.forEach((_, ti) => {
      expectStopped(ti);
      if (slotState(ti, si) !== "empty") expectState(ti, si, "triggered");
    });
    confirmLater();
  }

  function showAllStopped() {
    cells.forEach((_, ti) => expectStopped(ti));
    confirmLater();
  }

  async function launchClip(ti, si) {
    if (await post("/api/clip", { action: "fire", track_index: ti, clip_index: si })) showLaunched(ti, si);
  }

  async function stopTrack(ti) {
    // Live stops the track's clip whichever slot is named; the playing one is named for the rest.
    const row = (cells[ti] || []).findIndex((_, si) => ["playing", "triggered"].includes(slotState(ti, si)));
    if (await post("/api/clip", { action: "stop", track_index: ti, clip_index: Math.max(0, row) })) showStopped(ti);
  }

  async function launchScene(si) {
    if (await post("/api/scene", { action: "fire", scene_index: si })) showSceneLaunched(si);
  }

  async function stopEverything() {
    if (await post("/api/scene", { action: "stop", scene_index: 0 })) showAllStopped();
  }

  // Another client's launches and stops, as the bridge broadcast them once Live carried them out.
  function onMessage(msg) {
    if (msg.t === "sync_clip" && cells[msg.track_index]) {
      const emptySlot = msg.result && msg.result.fired === false;
      if (msg.action === "fire" && !emptySlot) showLaunched(msg.track_index, msg.clip_index);
      else if (msg.action === "fire" || msg.action === "stop") showStopped(msg.track_index);
    } else if (msg.t === "sync_scene") {
      if (msg.action === "fire") showSceneLaunched(msg.scene_index);
      else if (msg.action === "stop") showAllStopped();
    }
  }
  const offMessage = ctx.on("message", onMessage);

  function openClip(ti, si) {
    selectClip(ti, si);
    location.hash = "#/clip";
  }

  function pick(ti) {
    pickedTrack = ti;
    render();
  }

  function shapeOf(trs, scs) {
    return JSON.stringify([trs.map((tr) => [tr.name, tr.color]), scs.map((s) => [s.name, s.color])]);
  }

  function build(trs, scs) {
    const colored = (ti, el) => withVars(el, { "--track-color": liveColor(trs[ti].color) });
    const colOf = (ti) => ({ "data-track": String(ti) });
    heads = trs.map((tr, ti) => colored(ti, h("div", { class: "sg-head sg-col", ...colOf(ti) }, h("span", { class: "sg-head-name" }, tr.name || ""))));
    pickerButtons = trs.map((tr, ti) => colored(ti, h("button", { type: "button", class: "sg-pick", "data-track": String(ti), onclick: () => pick(ti) }, tr.name || "")));
    sceneButtons = scs.map((s) =>
      withVars(
        h("button", { type: "button", class: "sg-scene", "data-scene": String(s.index), "aria-label": t("session.launchScene", { name: s.name }), onclick: () => launchScene(s.index) },
          h("span", { class: "sg-icon", "aria-hidden": "true" }, "▶"), h("span", { class: "sg-scene-name" }, s.name)),
        { "--scene-color": liveColor(s.color, "transparent") },
      ));
    cells = trs.map((tr, ti) =>
      scs.map((s) => {
        const icon = h("span", { class: "sg-icon", "aria-hidden": "true" });
        const name = h("span", { class: "sg-name" });
        const launch = h("button", { type: "button", class: "sg-launch", onclick: () => launchClip(ti, s.index) }, icon, name);
        const edit = h("button", { type: "button", class: "sg-edit", onclick: () => openClip(ti, s.index) }, h("span", { "aria-hidden": "true" }, "✎"));
        const root = h("div", { class: "sg-cell sg-col", ...colOf(ti), "data-scene": String(s.index) }, launch, edit);
        return { root, launch, edit, icon, name };
      }),
    );
    stops = trs.map((tr, ti) =>
      h("div", { class: "sg-foot sg-col", ...colOf(ti) },
        h("button", { type: "button", class: "sg-stop", "data-track": String(ti), "aria-label": t("session.stopTrack", { track: tr.name || "" }), onclick: () => stopTrack(ti) }, "■")));
    stopAll = h("button", { type: "button", class: "sg-stop-all", "aria-label": t("session.stopAllLabel"), onclick: stopEverything }, "■ ", t("session.stopAll"));

    grid.style.setProperty("--tracks", String(trs.length));
    const rows = [h("div", { class: "sg-corner", "aria-hidden": "true" }, t("session.scenes")), ...heads];
    scs.forEach((s) => rows.push(sceneButtons[s.index], ...trs.map((_, ti) => cells[ti][s.index].root)));
    rows.push(h("div", { class: "sg-corner" }, stopAll), ...stops);
    fill(grid, rows);
    fill(picker, pickerButtons);
  }

  function render() {
    const trs = tracks();
    const scs = scenes();
    if (!trs.length) {
      shape = "";
      fill(grid, h("p", { class: "hint", text: t("session.empty") }));
      fill(picker);
      cells = [];
      return;
    }
    const next = shapeOf(trs, scs);
    if (next !== shape) {
      shape = next;
      build(trs, scs);
    }
    if (pickedTrack >= trs.length) pickedTrack = 0;
    const sceneAllowed = ctx.can("/api/scene");
    for (const b of sceneButtons) b.disabled = !sceneAllowed;
    stopAll.disabled = !sceneAllowed;
    trs.forEach((tr, ti) => {
      const allowed = ctx.can("/api/clip", ti);
      const picked = ti === pickedTrack;
      for (const col of [heads[ti], stops[ti], ...cells[ti].map((c) => c.root)]) col.classList.toggle("picked", picked);
      stops[ti].firstChild.disabled = !allowed;
      const playing = trackPlaying(ti);
      pickerButtons[ti].setAttribute("aria-pressed", String(picked));
      pickerButtons[ti].dataset.playing = String(playing);
      heads[ti].dataset.playing = String(playing);
      cells[ti].forEach((c, si) => renderCell(c, slot(ti, si), slotState(ti, si), allowed));
    });
  }

  function renderCell(c, s, state, allowed) {
    c.root.dataset.state = state;
    const empty = state === "empty";
    c.launch.hidden = empty;
    c.edit.hidden = empty;
    if (empty) return;
    const name = typeof s.name === "string" && s.name ? s.name : "—";
    c.root.style.setProperty("--clip-color", liveColor(s.color));
    if (c.name.textContent !== name) c.name.textContent = name;
    c.icon.textContent = kIcon[state];
    c.launch.setAttribute("aria-label", t("session.clipLabel", { clip: name, state: t(`session.state.${state}`) }));
    c.edit.setAttribute("aria-label", t("session.edit", { clip: name }));
    c.launch.disabled = !allowed;
    c.edit.disabled = !allowed;
  }

  function onSnapshot() {
    settle();
    const now = performance.now();
    for (const [key, p] of pending) if (now - p.at > kPendingMaxMs) pending.delete(key);
    render();
  }

  const pollTimer = setInterval(poll, kPollMs);
  render();
  return {
    update(reason) {
      if (reason === "snapshot" || reason === "slots") {
        onSnapshot();
      } else if (reason === "jam" || reason === "session") {
        if (reason === "jam" || shape !== shapeOf(tracks(), scenes())) render();
      }
    },
    unmount() {
      offMessage();
      clearInterval(pollTimer);
      clearTimeout(confirmTimer);
    },
  };
}

export default { id: "session", title: "nav.session", mount };
