// Messages for the user (refusals, errors, confirmations), read out by screen readers.
import { h } from "../core/dom.js";
import { on } from "../core/bus.js";

const kShownMs = 4000;

export function mountToasts(el) {
  on("toast", ({ message, kind }) => {
    const item = h("div", { class: `toast toast-${kind}`, role: kind === "error" ? "alert" : "status", text: message });
    el.append(item);
    setTimeout(() => item.remove(), kShownMs);
  });
}
