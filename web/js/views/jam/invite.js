// Jam invitations on the admin's screen: a seat made for a musician who has not arrived yet, and
// the link that opens the app on that musician's phone as the seat (PIN, id and the seat's secret
// in the fragment), with its QR code on the Mac. The bridge hands a seat's secret to the admin
// alone, once; this screen keeps it on this device so the link can be shown again.
import { h } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";
import { newClientId } from "../../core/session.js";
import { cutBytes } from "../../core/values.js";
import { kJoinRoles, kNameMaxBytes, roleSelect } from "./common.js";

const kSeatsKey = "corvalink.seats";

defineTexts({
  fr: {
    "jam.inviteTitle": "Inviter un musicien",
    "jam.inviteHelp": "Crée sa place avant qu'il arrive : son téléphone ouvre le lien (ou scanne le code) et joue dans ce rôle.",
    "jam.inviteName": "Son nom",
    "jam.inviteRole": "Son rôle",
    "jam.invite": "Créer l'invitation",
    "jam.invitation": "Invitation",
    "jam.invitationOf": "Invitation de {name}",
    "jam.invitationLink": "Lien à ouvrir sur son téléphone",
    "jam.invitationQr": "Code QR de l'invitation de {name}",
    "jam.invitationGone": "Cette invitation n'est plus valable.",
  },
  en: {
    "jam.inviteTitle": "Invite a musician",
    "jam.inviteHelp": "Make their seat before they arrive: their phone opens the link (or scans the code) and plays in this role.",
    "jam.inviteName": "Their name",
    "jam.inviteRole": "Their role",
    "jam.invite": "Create the invitation",
    "jam.invitation": "Invitation",
    "jam.invitationOf": "Invitation of {name}",
    "jam.invitationLink": "Link to open on their phone",
    "jam.invitationQr": "QR code of the invitation of {name}",
    "jam.invitationGone": "This invitation is no longer valid.",
  },
});

function loadSeats() {
  try {
    const stored = JSON.parse(localStorage.getItem(kSeatsKey) || "{}");
    return stored && typeof stored === "object" && !Array.isArray(stored) ? stored : {};
  } catch {
    return {};
  }
}

let seats = loadSeats(); // client id → the seat's secret

function saveSeats() {
  try {
    if (Object.keys(seats).length) localStorage.setItem(kSeatsKey, JSON.stringify(seats));
    else localStorage.removeItem(kSeatsKey);
  } catch {
    // Private browsing without storage: the seats live for this page only.
  }
}

// Keeps the seats an answer handed out ({"seats": {id: secret}}).
export function rememberSeats(handed) {
  if (!handed || typeof handed !== "object") return;
  for (const [id, secret] of Object.entries(handed)) {
    if (typeof secret === "string" && secret) seats[id] = secret;
  }
  saveSeats();
}

// Forgets the seats of ids that left the table.
export function pruneSeats(ids) {
  const kept = Object.fromEntries(Object.entries(seats).filter(([id]) => ids.includes(id)));
  if (Object.keys(kept).length === Object.keys(seats).length) return;
  seats = kept;
  saveSeats();
}

// The form that makes a seat: a fresh id with the name and role the admin chose.
export function inviteForm(ctx, act) {
  const { t } = ctx;
  const nameId = "jam-invite-name";
  const roleId = "jam-invite-role";
  const name = h("input", { id: nameId, type: "text", autocomplete: "off", maxlength: String(kNameMaxBytes) });
  const role = roleSelect(t, kJoinRoles, { id: roleId });
  role.value = "public";
  return h(
    "form",
    {
      class: "jam-invite panel",
      onsubmit: async (e) => {
        e.preventDefault();
        const body = { action: "set_member", client_id: newClientId(), role: role.value };
        const text = cutBytes(name.value.trim(), kNameMaxBytes);
        if (text) body.name = text;
        if (await act(body)) name.value = "";
      },
    },
    h("h2", {}, t("jam.inviteTitle")),
    h("p", { class: "muted" }, t("jam.inviteHelp")),
    h("div", { class: "jam-fields" },
      h("label", { for: nameId }, t("jam.inviteName")), name,
      h("label", { for: roleId }, t("jam.inviteRole")), role,
      h("button", { type: "submit" }, t("jam.invite"))),
  );
}

// The link a phone of the LAN opens. The Mac's own page is on loopback, which phones cannot
// reach: the bridge answers the LAN address for it. An admin on a phone is on the LAN already.
async function invitationUrl(ctx, cid, secret) {
  const { api, session } = ctx;
  if (session.isMac) {
    const res = await api.get("/api/pair", { cid, seat: secret });
    return res.url;
  }
  const fragment = new URLSearchParams();
  if (session.pin) fragment.set("pin", session.pin);
  fragment.set("cid", cid);
  fragment.set("secret", secret);
  return `${location.origin}/#${fragment.toString().replaceAll("+", "%20")}`;
}

// A seat's invitation on its member card, shown while this device holds the seat's secret. The
// link and the code are fetched when the admin opens it.
export function seatInvitation(ctx, cid) {
  const { t, session } = ctx;
  const summary = h("summary", {}, t("jam.invitation"));
  const link = h("input", { type: "text", readonly: true, class: "jam-invite-link", "aria-label": t("jam.invitationLink") });
  link.addEventListener("focus", () => link.select());
  const qr = h("img", { class: "jam-invite-qr", width: "180", height: "180", hidden: true });
  const gone = h("p", { class: "jam-warning", hidden: true }, t("jam.invitationGone"));
  const el = h("details", { class: "jam-invitation", "data-field": "invitation" }, summary, link, qr, gone);
  let shownFor = "";

  async function show() {
    const secret = seats[cid];
    if (!el.open || !secret || shownFor === secret) return;
    shownFor = secret;
    try {
      link.value = await invitationUrl(ctx, cid, secret);
      gone.hidden = true;
    } catch {
      gone.hidden = false;
      return;
    }
    if (!session.isMac) return;
    const query = new URLSearchParams({ cid, seat: secret });
    if (session.pin) query.set("token", session.pin);
    qr.src = `/api/pair/qr.svg?${query}`;
    qr.hidden = false;
  }
  el.addEventListener("toggle", show);

  return {
    el,
    update(name) {
      el.hidden = !seats[cid];
      summary.setAttribute("aria-label", t("jam.invitationOf", { name }));
      qr.alt = t("jam.invitationQr", { name });
      show();
    },
  };
}
