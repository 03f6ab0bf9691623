// Placeholder for the journal screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "journal",
  title: "nav.journal",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
