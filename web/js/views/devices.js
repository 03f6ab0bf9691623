// Placeholder for the devices screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "devices",
  title: "nav.devices",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
