// Placeholder for the session screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "session",
  title: "nav.session",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
