// Placeholder for the mixer screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "mixer",
  title: "nav.mixer",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
