// What this client may do and see while jam mode is on. The bridge decides; this only hides what
// would be refused. Off jam mode, on the Mac itself and for the admin, everything is allowed.
import { state } from "./store.js";
import { session } from "./session.js";

// As the bridge decides it: the admin id, a member with the admin role, or the Mac itself while it
// is not a member.
export function isAdmin() {
  const jam = state.jam;
  if (!jam || !jam.enabled || jam.admin_id === session.cid) return true;
  const m = member();
  if (!m) return session.isMac;
  return m.role === "admin";
}

export function member() {
  const jam = state.jam;
  const m = jam && jam.assignments ? jam.assignments[session.cid] : undefined;
  return m && typeof m === "object" ? m : null;
}

const kRightOf = { transport: "allow_transport", clip: "allow_clips", mixer: "allow_mixer", keys: "allow_keys", fx: "allow_fx" };

// can("mixer", 2): whether an action of that class on that track would pass.
export function can(actionClass, trackIndex = -1) {
  if (isAdmin()) return true;
  const m = member();
  if (!m || m.muted === true || state.jam.frozen) return false;
  const right = kRightOf[actionClass];
  if (!right || m[right] !== true) return false;
  if (trackIndex < 0 || actionClass === "transport" || actionClass === "keys") return true;
  if (actionClass === "fx" && m.role === "fx") return true;
  // As the bridge reads them: "tracks" when it lists any, else the main track; -1 is every track.
  const tracks = Array.isArray(m.tracks) && m.tracks.length ? m.tracks.map(toIndex) : [toIndex(m.track_index)];
  return tracks.includes(-1) || tracks.includes(trackIndex);
}

function toIndex(v) {
  if (typeof v === "number" && Number.isFinite(v)) return Math.trunc(v);
  if (typeof v === "boolean") return v ? 1 : 0;
  return -1;
}

// Screens a member's "views" opens, besides the jam screen that everyone keeps.
const kScreensOf = {
  all: null,
  clips: ["session", "clip"],
  keys: ["keys"],
  perform: ["devices"],
  xy: ["devices"],
};

// Whether a view id is shown to this client.
export function viewVisible(id) {
  if (id === "jam" || isAdmin()) return true;
  const m = member();
  if (!m) return false;
  const screens = new Set();
  for (const v of Array.isArray(m.views) ? m.views : []) {
    if (kScreensOf[v] === null) return true;
    for (const s of kScreensOf[v] || []) screens.add(s);
  }
  if (m.allow_mixer === true) screens.add("mixer");
  if (m.allow_transport === true) screens.add("transport");
  return screens.has(id);
}
