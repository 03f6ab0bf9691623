// What the page knows of the set: the snapshot from /api/state, the session info the telemetry
// pushes, the jam state and the link to Live. Broadcasts patch it; anything structural reads the
// snapshot again. Views listen to "state" and "message" on the bus.
import { api } from "./api.js";
import { session } from "./session.js";
import { emit, toast } from "./bus.js";

const kRefreshDebounceMs = 150;
// Broadcasts a route sends back to everyone, the sender included: the sender already shows them.
const kEchoTypes = new Set(["sync_track", "sync_param", "sync_tempo", "sync_seek", "sync_loop", "sync_arr", "clip_notes"]);

export const state = {
  data: null, // the snapshot: {session, tracks, smooth_lom, lan_ip, port, auth_required, version}
  session: {}, // the latest session info: tempo, is_playing, current_song_time, loop, scenes…
  jam: null, // the jam snapshot
  live: true, // the bridge reaches Live
  loaded: false,
  error: "",
};

let refreshTimer = 0;
let refreshing = null;

// Reads the snapshot and the jam state again. Concurrent calls share one request.
export function refresh() {
  if (refreshing) return refreshing;
  refreshing = (async () => {
    try {
      const [st, jam] = await Promise.all([api.get("/api/state"), api.get("/api/jam")]);
      state.data = st.data;
      state.session = { ...(st.data && st.data.session) };
      state.jam = jam.jam;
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

export function track(i) {
  return state.data && state.data.tracks ? state.data.tracks[i] : undefined;
}

function patchTrack(msg) {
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

// Applies one broadcast. Session info (no "t") and pushed state merge into the session.
export function applyMessage(msg) {
  const t = msg.t;
  if (kEchoTypes.has(t) && msg.cid === session.cid) return;
  switch (t) {
    case undefined:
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
      break;
    case "err":
      toast(msg.message || "Erreur");
      break;
    case "sync_track":
      patchTrack(msg);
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
    default:
      refreshSoon();
  }
  emit("message", msg);
  emit("state", { reason: t });
}
