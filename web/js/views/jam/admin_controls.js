// The admin's switches on the jam screen: jam mode on and off, the freeze, the count of connected
// devices, and the admin's own name as the musicians see it.
import { h } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";
import { cutBytes } from "../../core/values.js";
import { kNameMaxBytes, nameOf, nextId, pressed, record } from "./common.js";

defineTexts({
  fr: {
    "jam.freeze": "Gel",
    "jam.adminName": "Ton nom (vu par les musiciens)",
    "jam.saveName": "Enregistrer le nom",
    "jam.devices": "Appareils connectés",
  },
  en: {
    "jam.freeze": "Freeze",
    "jam.adminName": "Your name (shown to the musicians)",
    "jam.saveName": "Save the name",
    "jam.devices": "Connected devices",
  },
});

export function adminControls(ctx, act) {
  const { t, state, session } = ctx;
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

  return {
    el: h("section", { class: "jam-controls panel" }, h("div", { class: "row" }, modeBtn, freezeBtn), devices, nameForm),
    render(jam) {
      pressed(modeBtn, jam.enabled);
      modeBtn.textContent = `${t("jam.mode")} : ${t(jam.enabled ? "jam.on" : "jam.off")}`;
      pressed(freezeBtn, jam.frozen);
      freezeBtn.textContent = `${t("jam.freeze")} : ${t(jam.frozen ? "jam.frozen" : "jam.running")}`;
      devices.textContent = `${t("jam.devices")} : ${Number(jam.ws_clients) || 0}`;
      // The own name fills in once, from the table, and never under the admin's typing.
      const own = record(jam, session.cid);
      if (document.activeElement !== adminName && !adminName.value && own) adminName.value = nameOf(own, "");
    },
  };
}
