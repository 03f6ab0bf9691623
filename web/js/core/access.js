// What this client may do and see. The bridge's jam gate decides every action and sends this
// client its verdicts beside each jam state (state.rights), keyed by the POST path or socket
// message a control uses; this only hides what the bridge would refuse. Until the rights are
// known everything shows, and the bridge still refuses what it must.
import { state } from "./store.js";
import { session } from "./session.js";

// can("/api/clip", 2), can("vol", 4): whether that request on that track would pass.
export function can(name, trackIndex = -1) {
  const rights = state.rights;
  if (!rights || !rights.may) return true;
  const may = rights.may[name];
  if (Array.isArray(may)) return trackIndex < 0 || may.includes(trackIndex);
  return may === true;
}

// The bridge's admin test, whether or not jam mode is on: the admin-only jam actions need it.
export function isAdmin() {
  return Boolean(state.rights && state.rights.admin === true);
}

// Every action passes, deletions included: jam mode is off, or this client is its admin.
function unrestricted() {
  return !state.rights || state.rights.unrestricted === true;
}

function member() {
  const jam = state.jam;
  const m = jam && jam.assignments ? jam.assignments[session.cid] : undefined;
  return m && typeof m === "object" ? m : null;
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
  if (id === "jam" || unrestricted()) return true;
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
