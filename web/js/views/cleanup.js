// Placeholder for the cleanup screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "cleanup",
  title: "nav.cleanup",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
