// The session clip the user picked last (session grid → clip screen), kept for this tab only so
// that two tabs can edit different clips.
const kKey = "corvalink.clip";

// {track, clip} or null.
export function selectedClip() {
  try {
    const v = JSON.parse(sessionStorage.getItem(kKey) || "null");
    if (v && Number.isInteger(v.track) && Number.isInteger(v.clip)) return v;
  } catch {
    // Unreadable or no storage: nothing picked.
  }
  return null;
}

export function selectClip(track, clip) {
  try {
    sessionStorage.setItem(kKey, JSON.stringify({ track, clip }));
  } catch {
    // Private browsing without storage: the clip screen falls back to the first clip.
  }
}
