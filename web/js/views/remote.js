// Placeholder for the remote screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "remote",
  title: "nav.remote",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
