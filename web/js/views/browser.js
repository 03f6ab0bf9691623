// Placeholder for the browser screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "browser",
  title: "nav.browser",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
