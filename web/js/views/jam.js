// Placeholder for the jam screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "jam",
  title: "nav.jam",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
