// One musician on the admin's jam screen: name and "last seen", role, track, rights, mute, the
// seat's invitation and the kick. Built once per client id and updated in place.
import { h } from "../../core/dom.js";
import { defineTexts, lang } from "../../core/i18n.js";
import { isOn } from "../../core/values.js";
import { kAdminRoles, kRights, nameOf, nextId, pressed, roleSelect, setSelect, trackIndexOf, trackSelect } from "./common.js";
import { seatInvitation } from "./invite.js";

const kSeenNowSec = 5; // below this, "just now"

defineTexts({
  fr: {
    "jam.roleOf": "Rôle de {name}",
    "jam.trackOf": "Piste de {name}",
    "jam.rightOf": "{right} : {name}",
    "jam.muted": "Muet",
    "jam.mutedOf": "Muet : {name}",
    "jam.kick": "Exclure",
    "jam.kickOf": "Exclure {name}",
    "jam.seenNow": "vu à l'instant",
    "jam.seenSec": "vu il y a {n} s",
    "jam.seenMin": "vu il y a {n} min",
    "jam.seenAt": "vu à {time}",
    "jam.right.transport": "Transport",
    "jam.right.clips": "Clips",
    "jam.right.mixer": "Mixeur",
    "jam.right.keys": "Clavier",
    "jam.right.fx": "Effets",
  },
  en: {
    "jam.roleOf": "Role of {name}",
    "jam.trackOf": "Track of {name}",
    "jam.rightOf": "{right}: {name}",
    "jam.muted": "Muted",
    "jam.mutedOf": "Muted: {name}",
    "jam.kick": "Kick",
    "jam.kickOf": "Kick {name}",
    "jam.seenNow": "seen just now",
    "jam.seenSec": "seen {n} s ago",
    "jam.seenMin": "seen {n} min ago",
    "jam.seenAt": "seen at {time}",
    "jam.right.transport": "Transport",
    "jam.right.clips": "Clips",
    "jam.right.mixer": "Mixer",
    "jam.right.keys": "Keys",
    "jam.right.fx": "Effects",
  },
});

function seenText(t, ts) {
  if (typeof ts !== "number" || ts <= 0) return "";
  const ago = Math.max(0, Date.now() / 1000 - ts);
  if (ago < kSeenNowSec) return t("jam.seenNow");
  if (ago < 60) return t("jam.seenSec", { n: Math.floor(ago) });
  if (ago < 3600) return t("jam.seenMin", { n: Math.floor(ago / 60) });
  const time = new Date(ts * 1000).toLocaleTimeString(lang, { hour: "2-digit", minute: "2-digit" });
  return t("jam.seenAt", { time });
}

export function memberCard(cid, ctx, act) {
  const { t } = ctx;
  const title = h("h3", { class: "jam-member-name" });
  const seen = h("p", { class: "jam-member-seen muted" });
  const roleId = nextId("jam-role");
  const trackId = nextId("jam-track");
  const role = roleSelect(t, kAdminRoles, {
    id: roleId,
    "data-field": "role",
    onchange: () => act({ action: "set_member", client_id: cid, role: role.value }),
  });
  const track = trackSelect(t, {
    id: trackId,
    "data-field": "track",
    onchange: () => act({ action: "set_member", client_id: cid, track_index: Number(track.el.value) }),
  });
  const rights = kRights.map(([key, id]) => {
    const b = h("button", {
      type: "button",
      class: "jam-toggle",
      "data-right": key,
      onclick: () => act({ action: "set_member", client_id: cid, [key]: b.getAttribute("aria-pressed") !== "true" }),
    }, t(`jam.right.${id}`));
    return b;
  });
  const muted = h("button", {
    type: "button",
    class: "jam-toggle jam-muted",
    "data-field": "muted",
    onclick: () => act({ action: "mute_member", client_id: cid, muted: muted.getAttribute("aria-pressed") !== "true" }),
  }, t("jam.muted"));
  const kick = h("button", { type: "button", class: "jam-kick", "data-field": "kick", onclick: () => act({ action: "kick", client_id: cid }) }, t("jam.kick"));
  const invitation = seatInvitation(ctx, cid);
  const el = h(
    "li",
    { class: "jam-member panel", "data-member": cid },
    h("div", { class: "jam-member-head" }, title, seen),
    h("div", { class: "jam-fields" },
      h("label", { for: roleId }, t("jam.role")), role,
      h("label", { for: trackId }, t("jam.track")), track.el),
    h("div", { class: "jam-rights" }, rights, muted),
    invitation.el,
    kick,
  );
  return {
    el,
    update(m, tracks) {
      const name = nameOf(m, cid);
      title.textContent = name;
      seen.textContent = seenText(t, m.last_seen);
      role.setAttribute("aria-label", t("jam.roleOf", { name }));
      track.el.setAttribute("aria-label", t("jam.trackOf", { name }));
      setSelect(role, typeof m.role === "string" && m.role ? m.role : "public");
      track.sync(tracks, trackIndexOf(m));
      kRights.forEach(([key, id], i) => {
        pressed(rights[i], isOn(m[key]));
        rights[i].setAttribute("aria-label", t("jam.rightOf", { right: t(`jam.right.${id}`), name }));
      });
      pressed(muted, isOn(m.muted));
      muted.setAttribute("aria-label", t("jam.mutedOf", { name }));
      kick.setAttribute("aria-label", t("jam.kickOf", { name }));
      invitation.update(name);
    },
  };
}
