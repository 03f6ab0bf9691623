// What every panel of the jam screen shares: the roles and rights a member may have, the texts for
// them, how a member's record reads, and the role and track pickers.
import { h, fill } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";

export const kJoinRoles = ["drums", "bass", "melody", "fx", "public"];
export const kAdminRoles = ["admin", ...kJoinRoles, "frozen"];
// Member rights in the order they are shown, with the text key of each.
export const kRights = [
  ["allow_transport", "transport"],
  ["allow_clips", "clips"],
  ["allow_mixer", "mixer"],
  ["allow_keys", "keys"],
  ["allow_fx", "fx"],
];
export const kNameMaxBytes = 24; // the bridge keeps the first 24 bytes of a name
const kAllTracks = -1; // a member without a track may touch every track

defineTexts({
  fr: {
    "jam.mode": "Mode Jam",
    "jam.on": "activé",
    "jam.off": "désactivé",
    "jam.frozen": "En pause (Gel)",
    "jam.running": "En cours",
    "jam.role": "Rôle",
    "jam.track": "Piste",
    "jam.allTracks": "Toutes les pistes",
    "jam.role.admin": "Chef d'orchestre",
    "jam.role.drums": "Batterie",
    "jam.role.bass": "Basse",
    "jam.role.melody": "Mélodie",
    "jam.role.fx": "Effets",
    "jam.role.public": "Public",
    "jam.role.frozen": "Gelé",
  },
  en: {
    "jam.mode": "Jam mode",
    "jam.on": "on",
    "jam.off": "off",
    "jam.frozen": "Paused (frozen)",
    "jam.running": "Running",
    "jam.role": "Role",
    "jam.track": "Track",
    "jam.allTracks": "All tracks",
    "jam.role.admin": "Conductor",
    "jam.role.drums": "Drums",
    "jam.role.bass": "Bass",
    "jam.role.melody": "Melody",
    "jam.role.fx": "Effects",
    "jam.role.public": "Audience",
    "jam.role.frozen": "Frozen",
  },
});

// A member's record in the jam state, or null.
export function record(jam, cid) {
  const m = jam && jam.assignments ? jam.assignments[cid] : undefined;
  return m && typeof m === "object" && !Array.isArray(m) ? m : null;
}

export function trackIndexOf(m) {
  const v = m.track_index;
  if (typeof v === "number" && Number.isFinite(v)) return Math.trunc(v);
  if (typeof v === "boolean") return v ? 1 : 0;
  return kAllTracks;
}

export function nameOf(m, fallback) {
  return m && typeof m.name === "string" && m.name ? m.name : fallback;
}

export function roleText(t, role) {
  if (typeof role !== "string" || !role) return t("jam.role.public");
  const key = `jam.role.${role}`;
  const text = t(key);
  return text === key ? role : text;
}

let uid = 0;
// An element id unique on the page: the jam screen may be mounted again while the old one goes.
export function nextId(prefix) {
  uid += 1;
  return `${prefix}-${uid}`;
}

// A <select> of tracks ("all tracks" first) that keeps its options until the set's track names
// change, and never changes under the user's finger.
export function trackSelect(t, props) {
  const el = h("select", props);
  let key = null;
  return {
    el,
    sync(tracks, value) {
      if (document.activeElement === el) return;
      const names = tracks.map((tr, i) => (tr && typeof tr.name === "string" ? tr.name : `${i + 1}`));
      const k = names.join("\n");
      if (k !== key) {
        key = k;
        fill(el, h("option", { value: String(kAllTracks) }, t("jam.allTracks")), names.map((n, i) => h("option", { value: String(i) }, `${i + 1}. ${n}`)));
      }
      if (value !== undefined) setSelect(el, String(value));
    },
  };
}

// Sets a select's value, adding an option for a value the list does not hold (a role from an
// imported table, a track the set no longer has).
export function setSelect(el, value) {
  if (document.activeElement === el) return;
  if (![...el.options].some((o) => o.value === value)) el.append(h("option", { value }, value));
  el.value = value;
}

export function roleSelect(t, roles, props) {
  return h("select", props, roles.map((r) => h("option", { value: r }, roleText(t, r))));
}

export function pressed(el, on) {
  el.setAttribute("aria-pressed", on ? "true" : "false");
}
