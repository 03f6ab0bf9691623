// The app's frame: pairing, the connection to the bridge, the navigation between screens, the
// PIN screen and the messages shown to the user. Screens live in views/.
import "./core/texts.js";
import { h, fill } from "./core/dom.js";
import { t } from "./core/i18n.js";
import { api } from "./core/api.js";
import { session, setPin, takeLinkFromFragment } from "./core/session.js";
import { on, toast } from "./core/bus.js";
import { state, refresh, refreshSoon, applyMessage, forgetPushes } from "./core/store.js";
import { Socket } from "./core/socket.js";
import { can, isAdmin, viewVisible } from "./core/access.js";
import { mountToasts } from "./ui/toast.js";
import { views } from "./views/index.js";
import transport from "./views/transport.js";

takeLinkFromFragment();

const socket = new Socket({
  onOpen: () => {
    forgetPushes();
    refresh();
  },
  onMessage: applyMessage,
});
const ctx = { api, socket, state, t, toast, can, isAdmin, refresh, refreshSoon, on, session };

const els = {
  link: document.getElementById("link-status"),
  live: document.getElementById("live-status"),
  nav: document.getElementById("nav"),
  main: document.getElementById("main"),
  bar: document.getElementById("transport-bar"),
  pin: document.getElementById("pin-screen"),
  stateError: document.getElementById("state-error"),
};

let current = null; // {view, handle}

function currentId() {
  const id = location.hash.replace(/^#\/?/, "");
  const visible = views.filter((v) => viewVisible(v.id));
  return (visible.find((v) => v.id === id) || visible[0] || views[0]).id;
}

function renderNav() {
  const active = currentId();
  fill(
    els.nav,
    views
      .filter((v) => viewVisible(v.id))
      .map((v) =>
        h("a", { href: `#/${v.id}`, class: "nav-item", "aria-current": v.id === active ? "page" : false, "data-view": v.id }, t(v.title)),
      ),
  );
}

function showView() {
  const id = currentId();
  // When the screen asked for is closed to this client, the address names the one shown instead:
  // otherwise the navigation would mark whichever screen comes first once the rights change.
  if (location.hash.replace(/^#\/?/, "") !== id) history.replaceState(null, "", `#/${id}`);
  if (current && current.view.id === id) return;
  if (current && current.handle.unmount) current.handle.unmount();
  const view = views.find((v) => v.id === id);
  const el = h("section", { class: `view view-${id}`, "aria-label": t(view.title), "data-view": id });
  fill(els.main, el);
  current = { view, handle: view.mount(el, ctx) || {} };
  renderNav();
}

function renderStatus() {
  els.link.textContent = t(`link.${socket.status}`);
  els.link.dataset.status = socket.status;
  els.live.textContent = t(state.live ? "live.up" : "live.down");
  els.live.dataset.status = state.live ? "up" : "down";
  els.live.hidden = socket.status !== "connected";
  // A failed read of the set is shown until the next one succeeds (Live down, bridge restarting).
  els.stateError.hidden = !state.error;
  els.stateError.textContent = state.error ? t("state.error", { message: state.error }) : "";
}

function showPinScreen(wrong) {
  els.pin.hidden = false;
  const input = h("input", { id: "pin-input", name: "pin", autocomplete: "one-time-code", autocapitalize: "characters", spellcheck: "false", required: true, maxlength: "64" });
  fill(
    els.pin,
    h(
      "form",
      {
        class: "pin-form",
        onsubmit: (e) => {
          e.preventDefault();
          setPin(input.value.trim());
          els.pin.hidden = true;
          socket.restart();
          refresh();
        },
      },
      h("h1", { text: t("pin.title") }),
      h("p", { text: t("pin.help") }),
      wrong ? h("p", { class: "error", role: "alert", text: t("pin.wrong") }) : null,
      h("label", { for: "pin-input", text: t("pin.label") }),
      input,
      h("button", { type: "submit", class: "primary", text: t("pin.submit") }),
    ),
  );
  input.focus();
}

on("auth-required", () => {
  if (els.pin.hidden) showPinScreen(Boolean(session.pin));
});
on("secret", () => socket.restart());
on("link", renderStatus);
on("state", ({ reason }) => {
  renderStatus();
  if (reason === "snapshot" || reason === "jam") {
    renderNav();
    if (!viewVisible(current ? current.view.id : "")) showView();
  }
  if (current && current.handle.update) current.handle.update(reason);
  if (barHandle.update) barHandle.update(reason);
  if (state.loaded && document.documentElement.dataset.ready !== "1") document.documentElement.dataset.ready = "1";
});

window.addEventListener("hashchange", showView);
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState !== "visible") return;
  refresh();
  socket.reconnectNow();
});

els.nav.setAttribute("aria-label", t("nav.label"));
mountToasts(document.getElementById("toasts"));
const barHandle = (transport.mountBar && transport.mountBar(els.bar, ctx)) || {};
showView();
renderStatus();
socket.connect();
refresh();
