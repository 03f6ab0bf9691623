// Placeholder for the diag screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "diag",
  title: "nav.diag",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
