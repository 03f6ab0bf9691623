// What the page knows of the set: the snapshot from /api/state, the session info the telemetry
// and Live push, the jam state and the link to Live. Broadcasts patch it; anything structural, or
// a lost pushed message, reads the snapshot again. Views read `state` and listen to "state",
// "message" and "meters" on the bus; only the functions of this module write it.
import { api } from "./api.js";
import { session } from "./session.js";
import { emit, toast } from "./bus.js";

const kRefreshDebounceMs = 150;
// Broadcasts a route sends back to everyone, the sender included: the sender already shows them.
const kEchoTypes = new Set([
  "sync_track", "sync_param", "sync_tempo", "sync_seek", "sync_loop", "sync_arr", "clip_notes",
  "sync_transport", "sync_scene", "sync_clip", "sync_device",
]);
// What a play or stop answer carries of the transport.
const kTransportMembers = ["is_playing", "current_song_time", "tempo"];
// Launches and stops: the session grid shows them itself; anything else changed the set.
const kLaunchActions = new Set(["fire", "stop"]);
// Pushed by Live: a clip slot's members and a track's mixer members as the snapshot names them.
const kSlotMembers = ["has_clip", "is_playing", "is_triggered", "is_recording", "name", "color"];
const kMixerMembers = ["volume", "volume_db", "volume_str", "panning", "mute", "solo", "arm"];
// Live pushes at least once a second while it runs; quieter than this, the page polls again.
const kPushFreshMs = 3000;

export const state = {
  data: null, // the snapshot: {session, tracks, smooth_lom, lan_ip, port, auth_required, version}
  session: {}, // the latest session info: tempo, is_playing, current_song_time, loop, scenes…
  jam: null, // the jam snapshot
  rights: null, // what this client may do, as the bridge's jam gate sees it ("you" beside the snapshot)
  live: true, // the bridge reaches Live
  loaded: false,
  error: "",
};

let refreshTimer = 0;
let refreshing = null;
let lastSeq = null; // the sequence number of Live's last pushed message
let pushedAt = -Infinity;

// Reads the snapshot and the jam state again. Concurrent calls share one request.
export function refresh() {
  if (refreshing) return refreshing;
  refreshing = (async () => {
    try {
      const [st, jam] = await Promise.all([api.get("/api/state"), api.get("/api/jam")]);
      state.data = st.data;
      state.session = { ...(st.data && st.data.session) };
      state.jam = jam.jam;
      state.rights = jam.you || null;
      state.loaded = true;
      state.error = "";
      emit("state", { reason: "snapshot" });
    } catch (err) {
      state.error = err.message;
      emit("state", { reason: "error" });
    } finally {
      refreshing = null;
    }
  })();
  return refreshing;
}

export function refreshSoon() {
  clearTimeout(refreshTimer);
  refreshTimer = setTimeout(refresh, kRefreshDebounceMs);
}

// Whether Live's pushes are flowing, so that polling for what they tell is not needed.
export function pushesFlow() {
  return performance.now() - pushedAt < kPushFreshMs;
}

// A new connection may have missed pushes; the snapshot read on opening covers them.
export function forgetPushes() {
  lastSeq = null;
}

export function track(i) {
  return state.data && state.data.tracks ? state.data.tracks[i] : undefined;
}

// The snapshot's tracks, or none before the first read.
export function tracks() {
  return state.data && Array.isArray(state.data.tracks) ? state.data.tracks : [];
}

// A snapshot a screen read itself. The screen redraws; the others catch up on the next event.
export function setSnapshot(data) {
  state.data = data;
}

// The jam state and this client's rights from an answer of /api/jam. The screen that asked
// redraws; the others follow the broadcast that comes with every change.
export function setJam(answer) {
  state.jam = answer.jam;
  state.rights = answer.you || null;
}

// Shows this client's own change of the session info at once, since the bridge does not echo a
// client's broadcasts back to it. With a reason, every screen is told, as by a telemetry message.
export function patchSession(patch, reason) {
  Object.assign(state.session, patch);
  if (reason) emit("state", { reason });
}

// A track's own change (volume, a switch) kept in the snapshot; tracks are found by their index.
export function patchTrack(index, fields) {
  const tr = tracks().find((x) => x.index === index);
  if (tr) Object.assign(tr, fields);
}

export function setSendValue(index, sendIndex, value) {
  const tr = tracks().find((x) => x.index === index);
  const send = tr && tr.sends && tr.sends[sendIndex];
  if (send && typeof send === "object") send.value = value;
}

// A device this client switched. The record is the one its screen shows, which may be from an
// earlier snapshot.
export function setDeviceOn(device, on) {
  device.is_on = on;
}

function patchTrackFrom(msg) {
  const tr = track(msg.track_index);
  if (!tr) return refreshSoon();
  const v = msg.value;
  switch (msg.action) {
    case "volume": tr.volume = Number(v); break;
    case "pan": tr.panning = Number(v); break;
    case "mute": tr.mute = Boolean(v); break;
    case "solo": tr.solo = Boolean(v); break;
    case "arm": tr.arm = Boolean(v); break;
    case "send": {
      const s = tr.sends && tr.sends[msg.send_index];
      if (s && typeof s === "object") s.value = Number(v);
      break;
    }
    default: refreshSoon(); // structure changed: read it again
  }
}

function patchParam(msg) {
  const tr = track(msg.track_index);
  for (const dev of (tr && tr.racks) || []) {
    if (dev.device_index !== msg.device_index) continue;
    const p = (dev.parameters || []).find((x) => x.index === msg.parameter_index);
    if (p) p.value = msg.value;
  }
}

// The snapshot lists a bounded number of slots per track: one past them is not shown, and reading
// the snapshot again would not bring it (a new scene comes with its own "structure" message).
function patchSlots(msg) {
  for (const s of Array.isArray(msg.slots) ? msg.slots : []) {
    const tr = track(s.track);
    if (!tr) return refreshSoon();
    const slot = Array.isArray(tr.clip_slots) ? tr.clip_slots[s.scene] : null;
    if (!slot || typeof slot !== "object") continue;
    for (const k of kSlotMembers) if (k in s) slot[k] = s[k];
  }
}

function patchMixer(msg) {
  for (const row of Array.isArray(msg.tracks) ? msg.tracks : []) {
    const tr = track(row.index);
    if (!tr) return refreshSoon();
    for (const k of kMixerMembers) if (k in row) tr[k] = row[k];
    if (Array.isArray(row.sends)) row.sends.forEach((v, s) => setSendValue(row.index, s, Number(v)));
  }
  if (msg.master && typeof msg.master === "object") {
    if ("volume" in msg.master) state.session.master_volume = msg.master.volume;
    if ("panning" in msg.master) state.session.master_panning = msg.master.panning;
  }
}

// Live's pushes are numbered one by one: a number skipped, or a sender started again, means a
// change went unseen.
function checkSequence(seq) {
  pushedAt = performance.now();
  if (lastSeq !== null && seq !== lastSeq + 1) refreshSoon();
  lastSeq = seq;
}

// Copies a pushed message's members but its type and number.
function mergeSession(msg) {
  for (const [k, v] of Object.entries(msg)) if (k !== "t" && k !== "seq") state.session[k] = v;
}

// Applies one broadcast. Session info ("session", "song", or pushed without a "t") merges into
// the session.
export function applyMessage(msg) {
  const t = msg.t;
  if (kEchoTypes.has(t) && msg.cid === session.cid) return;
  if (Number.isInteger(msg.seq)) checkSequence(msg.seq);
  switch (t) {
    case "meters": // many a second: only the meters draw them
      emit("meters", msg);
      return;
    case "song":
      mergeSession(msg);
      emit("state", { reason: "session" });
      return;
    case "slots":
      patchSlots(msg);
      break;
    case "mixer":
      patchMixer(msg);
      break;
    case "selection":
      mergeSession(msg);
      break;
    case "structure":
      refreshSoon();
      break;
    case "session":
    case undefined: // pushed session info without a type
      Object.assign(state.session, msg);
      emit("state", { reason: "session" });
      return;
    case "pong":
      return;
    case "live_status":
      state.live = msg.connected === true;
      break;
    case "jam":
      state.jam = msg.jam;
      state.rights = msg.you || null;
      break;
    case "err":
      toast(msg.message || "Erreur");
      break;
    case "sync_track":
      patchTrackFrom(msg);
      break;
    case "sync_param":
      patchParam(msg);
      break;
    case "sync_tempo":
      state.session.tempo = msg.tempo;
      break;
    case "sync_seek":
      state.session.current_song_time = msg.time;
      break;
    case "sync_loop":
      if ("loop" in msg) state.session.loop = msg.loop;
      if ("loop_start" in msg) state.session.loop_start = msg.loop_start;
      if ("loop_length" in msg) state.session.loop_length = msg.loop_length;
      break;
    case "sync_transport": {
      const r = msg.result && typeof msg.result === "object" ? msg.result : {};
      for (const k of kTransportMembers) if (k in r) state.session[k] = r[k];
      if (msg.action === "undo" || msg.action === "redo") refreshSoon();
      break;
    }
    case "sync_scene":
    case "sync_clip":
      if (!kLaunchActions.has(msg.action)) refreshSoon();
      break;
    case "sync_arr":
      // Metronome and record switches of other clients; the telemetry carries them too, a moment
      // later. Anything else the arrangement changed is read again.
      if ("metronome" in msg) state.session.metronome = msg.metronome;
      if ("record_mode" in msg) state.session.record_mode = msg.record_mode;
      refreshSoon();
      break;
    default:
      refreshSoon();
  }
  emit("message", msg);
  emit("state", { reason: t });
}
