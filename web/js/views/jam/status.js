// The jam screen's panels for everyone: whether jam mode is on, paused, and who leads; and, while
// it is off, the button that switches it on (whoever does leads).
import { h } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";
import { nameOf, record } from "./common.js";

defineTexts({
  fr: {
    "jam.status": "État",
    "jam.admin": "Chef d'orchestre",
    "jam.adminUnknown": "pas encore nommé",
    "jam.you": "toi",
    "jam.offHelp": "Le mode Jam est désactivé : tout le monde contrôle tout. Celui qui l'active devient Chef d'orchestre.",
    "jam.enable": "Activer le mode Jam",
  },
  en: {
    "jam.status": "Status",
    "jam.admin": "Conductor",
    "jam.adminUnknown": "not named yet",
    "jam.you": "you",
    "jam.offHelp": "Jam mode is off: everyone controls everything. Whoever switches it on becomes the conductor.",
    "jam.enable": "Switch jam mode on",
  },
});

export function statusPanel(ctx) {
  const { t, session } = ctx;
  const modeValue = h("dd", { "data-field": "enabled" });
  const frozenValue = h("dd", { "data-field": "frozen" });
  const adminValue = h("dd", { "data-field": "admin" });
  const el = h(
    "section",
    { class: "jam-status panel", "aria-label": t("jam.status") },
    h("dl", { class: "jam-facts" },
      h("div", {}, h("dt", {}, t("jam.mode")), modeValue),
      h("div", {}, h("dt", {}, t("jam.status")), frozenValue),
      h("div", {}, h("dt", {}, t("jam.admin")), adminValue)),
  );
  return {
    el,
    render(jam) {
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
    },
  };
}

// Jam mode off, not the admin: anyone may switch it on and lead.
export function startPanel(ctx, act) {
  const { t } = ctx;
  const offHelp = h("p", { class: "muted" }, t("jam.offHelp"));
  const enableBtn = h("button", { type: "button", class: "primary", onclick: () => act({ action: "toggle", enabled: true }) }, t("jam.enable"));
  return { el: h("section", { class: "jam-start panel" }, offHelp, enableBtn) };
}
