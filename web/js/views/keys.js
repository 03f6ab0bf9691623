// Placeholder for the keys screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "keys",
  title: "nav.keys",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
