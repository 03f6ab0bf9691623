// Placeholder for the clip screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "clip",
  title: "nav.clip",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
