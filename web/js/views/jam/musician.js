// The musician's side of the jam screen: the form to join with a name, role and track, then the
// own role, what it allows, a pause set by the admin, and leaving.
import { h, fill } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";
import { cutBytes, isOn } from "../../core/values.js";
import { kJoinRoles, kNameMaxBytes, kRights, nextId, roleSelect, roleText, trackIndexOf, trackSelect } from "./common.js";

defineTexts({
  fr: {
    "jam.joinTitle": "Rejoindre le jam",
    "jam.yourName": "Ton nom",
    "jam.join": "Rejoindre",
    "jam.yourRole": "Ton rôle",
    "jam.allows": "Ce que ton rôle permet",
    "jam.allowed": "autorisé",
    "jam.denied": "non autorisé",
    "jam.youMuted": "Le Chef d'orchestre t'a mis en pause.",
    "jam.release": "Quitter le jam",
    "jam.rightLong.transport": "Transport et tempo",
    "jam.rightLong.clips": "Lancer des clips",
    "jam.rightLong.mixer": "Mixeur (volume, panoramique)",
    "jam.rightLong.keys": "Clavier / Pads",
    "jam.rightLong.fx": "Effets / Sends",
  },
  en: {
    "jam.joinTitle": "Join the jam",
    "jam.yourName": "Your name",
    "jam.join": "Join",
    "jam.yourRole": "Your role",
    "jam.allows": "What your role allows",
    "jam.allowed": "allowed",
    "jam.denied": "not allowed",
    "jam.youMuted": "The conductor has paused you.",
    "jam.release": "Leave the jam",
    "jam.rightLong.transport": "Transport and tempo",
    "jam.rightLong.clips": "Launch clips",
    "jam.rightLong.mixer": "Mixer (volume, pan)",
    "jam.rightLong.keys": "Keys / Pads",
    "jam.rightLong.fx": "Effects / Sends",
  },
});

export function musicianPanel(ctx, act) {
  const { t, session } = ctx;

  const joinNameId = nextId("jam-name");
  const joinRoleId = nextId("jam-join-role");
  const joinTrackId = nextId("jam-join-track");
  const joinName = h("input", { id: joinNameId, type: "text", name: "name", autocomplete: "nickname", maxlength: String(kNameMaxBytes), enterkeyhint: "done" });
  const joinRole = roleSelect(t, kJoinRoles, { id: joinRoleId, name: "role" });
  joinRole.value = "public";
  const joinTrack = trackSelect(t, { id: joinTrackId, name: "track" });
  const joinForm = h(
    "form",
    {
      class: "jam-join panel",
      onsubmit: (e) => {
        e.preventDefault();
        const name = cutBytes(joinName.value.trim(), kNameMaxBytes);
        act({ action: "join", role: joinRole.value, track_index: Number(joinTrack.el.value), ...(name ? { name } : {}) });
      },
    },
    h("h2", {}, t("jam.joinTitle")),
    h("div", { class: "jam-fields" },
      h("label", { for: joinNameId }, t("jam.yourName")), joinName,
      h("label", { for: joinRoleId }, t("jam.role")), joinRole,
      h("label", { for: joinTrackId }, t("jam.track")), joinTrack.el),
    h("button", { type: "submit", class: "primary" }, t("jam.join")),
  );

  const myRole = h("p", { class: "jam-my-role", "data-field": "my-role" });
  const myTrack = h("p", { class: "muted", "data-field": "my-track" });
  const myMuted = h("p", { class: "jam-warning", role: "status" });
  const myRights = h("ul", { class: "jam-allows", "aria-label": t("jam.allows") });
  const releaseBtn = h("button", { type: "button", onclick: () => act({ action: "release", client_id: session.cid }) }, t("jam.release"));
  const mine = h(
    "section",
    { class: "jam-mine panel", "aria-label": t("jam.yourRole") },
    h("h2", {}, t("jam.yourRole")), myRole, myTrack, myMuted,
    h("h3", {}, t("jam.allows")), myRights, releaseBtn,
  );

  return {
    el: h("div", { class: "jam-member-side" }, joinForm, mine),
    // m: this client's record, or null before it joined.
    render(jam, m, tracks) {
      joinForm.hidden = Boolean(m);
      mine.hidden = !m;
      joinTrack.sync(tracks);
      if (!m) return;
      myRole.textContent = roleText(t, m.role);
      const ti = trackIndexOf(m);
      const tr = tracks[ti];
      myTrack.textContent = `${t("jam.track")} : ${ti < 0 ? t("jam.allTracks") : tr && tr.name ? tr.name : ti + 1}`;
      const paused = isOn(m.muted) || m.role === "frozen";
      myMuted.hidden = !(paused || jam.frozen);
      myMuted.textContent = paused ? t("jam.youMuted") : jam.frozen ? t("jam.frozen") : "";
      fill(myRights, kRights.map(([key, id]) => {
        const ok = isOn(m[key]);
        return h("li", { class: ok ? "ok" : "no", "data-right": key },
          h("span", { "aria-hidden": "true" }, ok ? "✓ " : "✗ "),
          `${t(`jam.rightLong.${id}`)} — ${t(ok ? "jam.allowed" : "jam.denied")}`);
      }));
    },
  };
}
