// Placeholder for the transport screen until it is written.
import { h } from "../core/dom.js";

export default {
  id: "transport",
  title: "nav.transport",
  mount(el) {
    el.append(h("p", { text: "…" }));
    return {};
  },
};
