// The jam's Wi-Fi on the admin's screen: the network and password shown large for the musicians
// to read, and the form that changes them.
import { h } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";
import { cutBytes } from "../../core/values.js";
import { nextId } from "./common.js";

const kWifiMaxBytes = 64; // the bridge keeps the first 64 bytes of the Wi-Fi name and password

defineTexts({
  fr: {
    "jam.wifi": "Wi-Fi du jam",
    "jam.ssid": "Réseau",
    "jam.password": "Mot de passe",
    "jam.noPassword": "aucun",
    "jam.saveWifi": "Enregistrer le Wi-Fi",
  },
  en: {
    "jam.wifi": "Jam Wi-Fi",
    "jam.ssid": "Network",
    "jam.password": "Password",
    "jam.noPassword": "none",
    "jam.saveWifi": "Save the Wi-Fi",
  },
});

// onSaved runs once the bridge took the new values.
export function wifiPanel(ctx, act, onSaved) {
  const { t } = ctx;
  const ssidShown = h("dd", { class: "jam-big", "data-field": "ssid" });
  const passShown = h("dd", { class: "jam-big", "data-field": "password" });
  const ssidId = nextId("jam-ssid");
  const passId = nextId("jam-pass");
  const ssidInput = h("input", { id: ssidId, type: "text", autocomplete: "off", maxlength: String(kWifiMaxBytes) });
  const passInput = h("input", { id: passId, type: "text", autocomplete: "off", maxlength: String(kWifiMaxBytes) });
  // An input the admin has typed in keeps its text until it is saved; the others follow the bridge.
  for (const input of [ssidInput, passInput]) input.addEventListener("input", () => (input.dataset.dirty = "1"));
  const el = h(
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
          onSaved();
        });
      },
    },
    h("label", { for: ssidId }, t("jam.ssid")), ssidInput,
    h("label", { for: passId }, t("jam.password")), passInput,
    h("button", { type: "submit" }, t("jam.saveWifi"))),
  );

  return {
    el,
    render(jam) {
      const w = jam.wifi && typeof jam.wifi === "object" ? jam.wifi : {};
      const ssid = typeof w.ssid === "string" ? w.ssid : "";
      const password = typeof w.password === "string" ? w.password : "";
      ssidShown.textContent = ssid || "—";
      passShown.textContent = password || t("jam.noPassword");
      if (!ssidInput.dataset.dirty && document.activeElement !== ssidInput) ssidInput.value = ssid;
      if (!passInput.dataset.dirty && document.activeElement !== passInput) passInput.value = password;
    },
  };
}
