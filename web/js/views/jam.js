// The jam screen: the admin ("Chef d'orchestre") switches jam mode, pauses it and sets each
// musician's role, track and rights; a musician joins with a role and sees what it allows; everyone
// sees whether jam mode is on, paused, and who leads. The bridge decides every right; this screen
// only shows and asks.
import { h, fill, useStyle } from "../core/dom.js";
import { defineTexts, lang } from "../core/i18n.js";
import { inviteForm, pruneSeats, rememberSeats, seatInvitation } from "./jam_invite.js";

useStyle("/css/jam.css");

const kJoinRoles = ["drums", "bass", "melody", "fx", "public"];
const kAdminRoles = ["admin", ...kJoinRoles, "frozen"];
// Member rights in the order they are shown, with the text key of each.
const kRights = [
  ["allow_transport", "transport"],
  ["allow_clips", "clips"],
  ["allow_mixer", "mixer"],
  ["allow_keys", "keys"],
  ["allow_fx", "fx"],
];
const kNameMaxBytes = 24; // the bridge keeps the first 24 bytes of a name
const kWifiMaxBytes = 64; // and of the Wi-Fi name and password
const kPollMs = 5000; // the device count and "last seen" change without a broadcast
const kConfirmMs = 4000; // how long a destructive button waits for its second tap
const kAllTracks = -1; // a member without a track may touch every track

defineTexts({
  fr: {
    "jam.mode": "Mode Jam",
    "jam.on": "activé",
    "jam.off": "désactivé",
    "jam.freeze": "Gel",
    "jam.frozen": "En pause (Gel)",
    "jam.running": "En cours",
    "jam.status": "État",
    "jam.admin": "Chef d'orchestre",
    "jam.adminUnknown": "pas encore nommé",
    "jam.you": "toi",
    "jam.offHelp": "Le mode Jam est désactivé : tout le monde contrôle tout. Celui qui l'active devient Chef d'orchestre.",
    "jam.enable": "Activer le mode Jam",
    "jam.joinTitle": "Rejoindre le jam",
    "jam.yourName": "Ton nom",
    "jam.role": "Rôle",
    "jam.track": "Piste",
    "jam.allTracks": "Toutes les pistes",
    "jam.join": "Rejoindre",
    "jam.yourRole": "Ton rôle",
    "jam.allows": "Ce que ton rôle permet",
    "jam.allowed": "autorisé",
    "jam.denied": "non autorisé",
    "jam.youMuted": "Le Chef d'orchestre t'a mis en pause.",
    "jam.release": "Quitter le jam",
    "jam.adminName": "Ton nom (vu par les musiciens)",
    "jam.saveName": "Enregistrer le nom",
    "jam.devices": "Appareils connectés",
    "jam.members": "Musiciens",
    "jam.noMembers": "Aucun musicien inscrit.",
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
    "jam.rotate": "Rotation des rôles",
    "jam.clear": "Vider le tableau",
    "jam.clearConfirm": "Toucher encore pour vider",
    "jam.wifi": "Wi-Fi du jam",
    "jam.ssid": "Réseau",
    "jam.password": "Mot de passe",
    "jam.noPassword": "aucun",
    "jam.saveWifi": "Enregistrer le Wi-Fi",
    "jam.right.transport": "Transport",
    "jam.right.clips": "Clips",
    "jam.right.mixer": "Mixeur",
    "jam.right.keys": "Clavier",
    "jam.right.fx": "Effets",
    "jam.rightLong.transport": "Transport et tempo",
    "jam.rightLong.clips": "Lancer des clips",
    "jam.rightLong.mixer": "Mixeur (volume, panoramique)",
    "jam.rightLong.keys": "Clavier / Pads",
    "jam.rightLong.fx": "Effets / Sends",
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
    "jam.freeze": "Freeze",
    "jam.frozen": "Paused (frozen)",
    "jam.running": "Running",
    "jam.status": "Status",
    "jam.admin": "Conductor",
    "jam.adminUnknown": "not named yet",
    "jam.you": "you",
    "jam.offHelp": "Jam mode is off: everyone controls everything. Whoever switches it on becomes the conductor.",
    "jam.enable": "Switch jam mode on",
    "jam.joinTitle": "Join the jam",
    "jam.yourName": "Your name",
    "jam.role": "Role",
    "jam.track": "Track",
    "jam.allTracks": "All tracks",
    "jam.join": "Join",
    "jam.yourRole": "Your role",
    "jam.allows": "What your role allows",
    "jam.allowed": "allowed",
    "jam.denied": "not allowed",
    "jam.youMuted": "The conductor has paused you.",
    "jam.release": "Leave the jam",
    "jam.adminName": "Your name (shown to the musicians)",
    "jam.saveName": "Save the name",
    "jam.devices": "Connected devices",
    "jam.members": "Musicians",
    "jam.noMembers": "No musician has joined.",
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
    "jam.rotate": "Rotate roles",
    "jam.clear": "Clear the table",
    "jam.clearConfirm": "Tap again to clear",
    "jam.wifi": "Jam Wi-Fi",
    "jam.ssid": "Network",
    "jam.password": "Password",
    "jam.noPassword": "none",
    "jam.saveWifi": "Save the Wi-Fi",
    "jam.right.transport": "Transport",
    "jam.right.clips": "Clips",
    "jam.right.mixer": "Mixer",
    "jam.right.keys": "Keys",
    "jam.right.fx": "Effects",
    "jam.rightLong.transport": "Transport and tempo",
    "jam.rightLong.clips": "Launch clips",
    "jam.rightLong.mixer": "Mixer (volume, pan)",
    "jam.rightLong.keys": "Keys / Pads",
    "jam.rightLong.fx": "Effects / Sends",
    "jam.role.admin": "Conductor",
    "jam.role.drums": "Drums",
    "jam.role.bass": "Bass",
    "jam.role.melody": "Melody",
    "jam.role.fx": "Effects",
    "jam.role.public": "Audience",
    "jam.role.frozen": "Frozen",
  },
});

// The bridge's own admin test. ctx.isAdmin() says yes to everyone while jam mode is off (then
// everything is allowed), but the admin-only jam actions still need the real admin.
function leads(jam, session) {
  if (!jam) return session.isMac;
  if (jam.admin_id && jam.admin_id === session.cid) return true;
  const m = record(jam, session.cid);
  if (!m) return session.isMac;
  return m.role === "admin";
}

function record(jam, cid) {
  const m = jam && jam.assignments ? jam.assignments[cid] : undefined;
  return m && typeof m === "object" && !Array.isArray(m) ? m : null;
}

// A right or flag as the bridge reads it: true, or a non-zero integer.
function truthy(v) {
  return v === true || (typeof v === "number" && v !== 0);
}

function trackIndexOf(m) {
  const v = m.track_index;
  if (typeof v === "number" && Number.isFinite(v)) return Math.trunc(v);
  if (typeof v === "boolean") return v ? 1 : 0;
  return kAllTracks;
}

function nameOf(m, fallback) {
  return m && typeof m.name === "string" && m.name ? m.name : fallback;
}

// Cuts text to at most `max` UTF-8 bytes without splitting a character.
function cutBytes(text, max) {
  const enc = new TextEncoder();
  let out = "";
  for (const ch of text) {
    if (enc.encode(out + ch).length > max) break;
    out += ch;
  }
  return out;
}

function roleText(t, role) {
  if (typeof role !== "string" || !role) return t("jam.role.public");
  const key = `jam.role.${role}`;
  const text = t(key);
  return text === key ? role : text;
}

function seenText(t, ts) {
  if (typeof ts !== "number" || ts <= 0) return "";
  const ago = Math.max(0, Date.now() / 1000 - ts);
  if (ago < 5) return t("jam.seenNow");
  if (ago < 60) return t("jam.seenSec", { n: Math.floor(ago) });
  if (ago < 3600) return t("jam.seenMin", { n: Math.floor(ago / 60) });
  const time = new Date(ts * 1000).toLocaleTimeString(lang, { hour: "2-digit", minute: "2-digit" });
  return t("jam.seenAt", { time });
}

function tracksOf(state) {
  return state.data && Array.isArray(state.data.tracks) ? state.data.tracks : [];
}

let uid = 0;
function nextId(prefix) {
  uid += 1;
  return `${prefix}-${uid}`;
}

// A <select> of tracks ("all tracks" first) that keeps its options until the set's track names
// change, and never changes under the user's finger.
function trackSelect(t, props) {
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
function setSelect(el, value) {
  if (document.activeElement === el) return;
  if (![...el.options].some((o) => o.value === value)) el.append(h("option", { value }, value));
  el.value = value;
}

function roleSelect(t, roles, props) {
  return h("select", props, roles.map((r) => h("option", { value: r }, roleText(t, r))));
}

function pressed(el, on) {
  el.setAttribute("aria-pressed", on ? "true" : "false");
}

// One musician on the admin's screen. Built once per client id and updated in place.
function memberCard(cid, ctx, act) {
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
        pressed(rights[i], truthy(m[key]));
        rights[i].setAttribute("aria-label", t("jam.rightOf", { right: t(`jam.right.${id}`), name }));
      });
      pressed(muted, truthy(m.muted));
      muted.setAttribute("aria-label", t("jam.mutedOf", { name }));
      kick.setAttribute("aria-label", t("jam.kickOf", { name }));
      invitation.update(name);
    },
  };
}

// A button that asks for a second tap within kConfirmMs before it acts.
function confirmButton(label, confirmLabel, props, run) {
  let timer = 0;
  const b = h("button", { type: "button", ...props }, label);
  const disarm = () => {
    clearTimeout(timer);
    timer = 0;
    b.textContent = label;
    delete b.dataset.armed;
  };
  b.addEventListener("click", () => {
    if (!timer) {
      b.textContent = confirmLabel;
      b.dataset.armed = "1";
      timer = setTimeout(disarm, kConfirmMs);
      return;
    }
    disarm();
    run();
  });
  return { el: b, disarm };
}

export default {
  id: "jam",
  title: "nav.jam",
  mount(el, ctx) {
    const { t, state, session } = ctx;
    let busy = 0;

    // Every jam change goes through here: refusals are shown as the bridge words them. (The jam
    // secret an answer may carry is kept by the API client, which reopens the socket with it.)
    async function act(body) {
      busy += 1;
      try {
        const res = await ctx.api.post("/api/jam", body);
        if (res && res.seats) rememberSeats(res.seats);
        if (res && res.jam) state.jam = res.jam;
        render();
        return true;
      } catch (err) {
        ctx.toast(err.message);
        return false;
      } finally {
        busy -= 1;
      }
    }

    // Everyone: on/off, paused, who leads.
    const modeValue = h("dd", { "data-field": "enabled" });
    const frozenValue = h("dd", { "data-field": "frozen" });
    const adminValue = h("dd", { "data-field": "admin" });
    const status = h(
      "section",
      { class: "jam-status panel", "aria-label": t("jam.status") },
      h("dl", { class: "jam-facts" },
        h("div", {}, h("dt", {}, t("jam.mode")), modeValue),
        h("div", {}, h("dt", {}, t("jam.status")), frozenValue),
        h("div", {}, h("dt", {}, t("jam.admin")), adminValue)),
    );

    // Jam mode off, not the admin: anyone may switch it on and lead.
    const offHelp = h("p", { class: "muted" }, t("jam.offHelp"));
    const enableBtn = h("button", { type: "button", class: "primary", onclick: () => act({ action: "toggle", enabled: true }) }, t("jam.enable"));
    const start = h("section", { class: "jam-start panel" }, offHelp, enableBtn);

    // A musician: join, or see what the role allows and leave.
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
    const member = h("div", { class: "jam-member-side" }, joinForm, mine);

    // The admin: the switches, the own name, the Wi-Fi, the members.
    const modeBtn = h("button", { type: "button", class: "jam-switch", "aria-label": t("jam.mode"), "data-field": "toggle" });
    modeBtn.addEventListener("click", () => act({ action: "toggle", enabled: !(state.jam && state.jam.enabled) }));
    const freezeBtn = h("button", { type: "button", class: "jam-switch", "aria-label": t("jam.freeze"), "data-field": "freeze" });
    freezeBtn.addEventListener("click", () => act({ action: "freeze", frozen: !(state.jam && state.jam.frozen) }));
    const devices = h("p", { class: "jam-devices", "data-field": "ws-clients" });

    const adminNameId = nextId("jam-admin-name");
    const adminName = h("input", { id: adminNameId, type: "text", autocomplete: "nickname", maxlength: String(kNameMaxBytes) });
    const nameForm = h(
      "form",
      {
        class: "jam-admin-name row",
        onsubmit: (e) => {
          e.preventDefault();
          const name = cutBytes(adminName.value.trim(), kNameMaxBytes);
          act({ action: "join", role: "admin", ...(name ? { name } : {}) });
        },
      },
      h("label", { for: adminNameId }, t("jam.adminName")), adminName,
      h("button", { type: "submit" }, t("jam.saveName")),
    );

    const ssidShown = h("dd", { class: "jam-big", "data-field": "ssid" });
    const passShown = h("dd", { class: "jam-big", "data-field": "password" });
    const ssidId = nextId("jam-ssid");
    const passId = nextId("jam-pass");
    const ssidInput = h("input", { id: ssidId, type: "text", autocomplete: "off", maxlength: String(kWifiMaxBytes) });
    const passInput = h("input", { id: passId, type: "text", autocomplete: "off", maxlength: String(kWifiMaxBytes) });
    // An input the admin has typed in keeps its text until it is saved; the others follow the bridge.
    for (const input of [ssidInput, passInput]) input.addEventListener("input", () => (input.dataset.dirty = "1"));
    const wifi = h(
      "section",
      { class: "jam-wifi panel", "aria-label": t("jam.wifi") },
      h("h2", {}, t("jam.wifi")),
      h("dl", { class: "jam-wifi-shown" },
        h("div", {}, h("dt", {}, t("jam.ssid")), ssidShown),
        h("div", {}, h("dt", {}, t("jam.password")), passShown)),
      h("form", {
        class: "jam-fields",
        onsubmit: (e) => {
          e.preventDefault();
          act({ action: "set_wifi", ssid: cutBytes(ssidInput.value, kWifiMaxBytes), password: cutBytes(passInput.value, kWifiMaxBytes) }).then((ok) => {
            if (!ok) return;
            delete ssidInput.dataset.dirty;
            delete passInput.dataset.dirty;
            render();
          });
        },
      },
      h("label", { for: ssidId }, t("jam.ssid")), ssidInput,
      h("label", { for: passId }, t("jam.password")), passInput,
      h("button", { type: "submit" }, t("jam.saveWifi"))),
    );

    const cards = new Map(); // client id → memberCard
    const memberList = h("ul", { class: "jam-members", "aria-label": t("jam.members") });
    const noMembers = h("p", { class: "muted" }, t("jam.noMembers"));
    const rotateBtn = h("button", { type: "button", onclick: () => act({ action: "rotate" }) }, t("jam.rotate"));
    const clearBtn = confirmButton(t("jam.clear"), t("jam.clearConfirm"), { class: "jam-danger" }, () => act({ action: "clear" }));
    const members = h(
      "section",
      { class: "jam-roster panel", "aria-label": t("jam.members") },
      h("h2", {}, t("jam.members")), noMembers, memberList,
      h("div", { class: "row" }, rotateBtn, clearBtn.el),
    );
    const admin = h(
      "div",
      { class: "jam-admin" },
      h("section", { class: "jam-controls panel" }, h("div", { class: "row" }, modeBtn, freezeBtn), devices, nameForm),
      members,
      inviteForm(ctx, kJoinRoles, roleText, act),
      wifi,
    );

    fill(el, h("div", { class: "jam-layout" }, status, start, member, admin));

    function renderStatus(jam) {
      const on = Boolean(jam && jam.enabled);
      modeValue.textContent = t(on ? "jam.on" : "jam.off");
      modeValue.dataset.state = on ? "on" : "off";
      const frozen = Boolean(jam && jam.frozen);
      frozenValue.textContent = t(frozen ? "jam.frozen" : "jam.running");
      frozenValue.dataset.state = frozen ? "frozen" : "running";
      const adminId = jam && typeof jam.admin_id === "string" ? jam.admin_id : "";
      const rec = record(jam, adminId);
      let name = rec ? nameOf(rec, "") : "";
      if (!name) name = t("jam.adminUnknown");
      adminValue.textContent = adminId && adminId === session.cid ? `${name} (${t("jam.you")})` : name;
    }

    function renderMine(jam, m, tracks) {
      joinForm.hidden = Boolean(m);
      mine.hidden = !m;
      joinTrack.sync(tracks);
      if (!m) return;
      myRole.textContent = roleText(t, m.role);
      const ti = trackIndexOf(m);
      const tr = tracks[ti];
      myTrack.textContent = `${t("jam.track")} : ${ti < 0 ? t("jam.allTracks") : tr && tr.name ? tr.name : ti + 1}`;
      const paused = truthy(m.muted) || m.role === "frozen";
      myMuted.hidden = !(paused || jam.frozen);
      myMuted.textContent = paused ? t("jam.youMuted") : jam.frozen ? t("jam.frozen") : "";
      fill(myRights, kRights.map(([key, id]) => {
        const ok = truthy(m[key]);
        return h("li", { class: ok ? "ok" : "no", "data-right": key },
          h("span", { "aria-hidden": "true" }, ok ? "✓ " : "✗ "),
          `${t(`jam.rightLong.${id}`)} — ${t(ok ? "jam.allowed" : "jam.denied")}`);
      }));
    }

    function renderAdmin(jam, tracks) {
      pressed(modeBtn, jam.enabled);
      modeBtn.textContent = `${t("jam.mode")} : ${t(jam.enabled ? "jam.on" : "jam.off")}`;
      pressed(freezeBtn, jam.frozen);
      freezeBtn.textContent = `${t("jam.freeze")} : ${t(jam.frozen ? "jam.frozen" : "jam.running")}`;
      devices.textContent = `${t("jam.devices")} : ${Number(jam.ws_clients) || 0}`;

      const own = record(jam, session.cid);
      if (document.activeElement !== adminName && !adminName.value && own) adminName.value = nameOf(own, "");

      const w = jam.wifi && typeof jam.wifi === "object" ? jam.wifi : {};
      const ssid = typeof w.ssid === "string" ? w.ssid : "";
      const password = typeof w.password === "string" ? w.password : "";
      ssidShown.textContent = ssid || "—";
      passShown.textContent = password || t("jam.noPassword");
      if (!ssidInput.dataset.dirty && document.activeElement !== ssidInput) ssidInput.value = ssid;
      if (!passInput.dataset.dirty && document.activeElement !== passInput) passInput.value = password;

      const assignments = jam.assignments && typeof jam.assignments === "object" ? jam.assignments : {};
      const ids = Object.keys(assignments).sort();
      pruneSeats(ids);
      for (const [cid, card] of cards) {
        if (ids.includes(cid)) continue;
        card.el.remove();
        cards.delete(cid);
      }
      let prev = null;
      for (const cid of ids) {
        let card = cards.get(cid);
        if (!card) {
          card = memberCard(cid, ctx, act);
          cards.set(cid, card);
        }
        const m = record(jam, cid) || {};
        card.update(m, tracks);
        // Keep the table's order without moving cards that are already in place.
        const want = prev ? prev.nextSibling : memberList.firstChild;
        if (want !== card.el) memberList.insertBefore(card.el, want);
        prev = card.el;
      }
      noMembers.hidden = ids.length > 0;
      rotateBtn.disabled = ids.length < 2;
    }

    function render() {
      const jam = state.jam;
      const tracks = tracksOf(state);
      const isLead = jam && jam.enabled ? ctx.isAdmin() : leads(jam, session);
      const on = Boolean(jam && jam.enabled);
      renderStatus(jam);
      start.hidden = isLead || on;
      member.hidden = isLead || !on;
      admin.hidden = !isLead;
      if (!jam) return;
      if (isLead) renderAdmin(jam, tracks);
      else if (on) renderMine(jam, record(jam, session.cid), tracks);
    }

    // The admin's screen polls for what no broadcast carries: devices that come and go, the
    // members' "last seen".
    const poll = setInterval(async () => {
      if (admin.hidden || busy || document.visibilityState !== "visible") return;
      try {
        const res = await ctx.api.get("/api/jam");
        if (res && res.jam) state.jam = res.jam;
        render();
      } catch {
        // The frame shows a lost link; a missed poll changes nothing here.
      }
    }, kPollMs);

    render();
    return {
      update(reason) {
        if (reason === "session") return;
        render();
      },
      unmount() {
        clearInterval(poll);
        clearBtn.disarm();
      },
    };
  },
};
