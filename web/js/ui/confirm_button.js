// A button for a destructive action that needs no dialog: the first tap arms it and changes its
// label, a second tap within a few seconds acts, and it disarms by itself otherwise.
import { h } from "../core/dom.js";

const kConfirmMs = 4000; // how long an armed button waits for its second tap

// confirmButton(label, confirmLabel, props, run) → {el, disarm}. Call disarm() when the button
// leaves the page so that no timer outlives it.
export function confirmButton(label, confirmLabel, props, run) {
  let timer = 0;
  const b = h("button", { type: "button", ...props }, label);
  const disarm = () => {
    clearTimeout(timer);
    timer = 0;
    b.textContent = label;
    delete b.dataset.armed;
  };
  b.addEventListener("click", () => {
    if (!timer) {
      b.textContent = confirmLabel;
      b.dataset.armed = "1";
      timer = setTimeout(disarm, kConfirmMs);
      return;
    }
    disarm();
    run();
  });
  return { el: b, disarm };
}
