// Placeholder for the arrangement screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "arrangement",
  title: "nav.arrangement",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
