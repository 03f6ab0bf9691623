// A modal question before an action that changes much (deleting, recording, rewriting cue points):
// a real <dialog>, so focus stays inside, Escape cancels and the answer buttons are reachable by keyboard.
import { h, useStyle } from "../core/dom.js";
import { defineTexts, t } from "../core/i18n.js";

useStyle("/css/confirm.css");

defineTexts({
  fr: { "confirm.ok": "Confirmer", "confirm.cancel": "Annuler" },
  en: { "confirm.ok": "Confirm", "confirm.cancel": "Cancel" },
});

// confirmAction({title, message, ok}) → Promise<boolean>: true only when the user confirmed.
export function confirmAction({ title, message = "", ok = t("confirm.ok") }) {
  return new Promise((resolve) => {
    const okButton = h("button", { type: "button", class: "primary", "data-confirm": "ok", text: ok });
    const cancelButton = h("button", { type: "button", "data-confirm": "cancel", text: t("confirm.cancel") });
    const dialog = h(
      "dialog",
      { class: "confirm", "aria-labelledby": "confirm-title" },
      h("h2", { id: "confirm-title", text: title }),
      message ? h("p", { text: message }) : null,
      h("div", { class: "confirm-buttons" }, cancelButton, okButton),
    );
    let answer = false;
    okButton.addEventListener("click", () => {
      answer = true;
      dialog.close();
    });
    cancelButton.addEventListener("click", () => dialog.close());
    dialog.addEventListener("close", () => {
      dialog.remove();
      resolve(answer);
    });
    document.body.append(dialog);
    dialog.showModal();
    cancelButton.focus(); // the safe answer is the one a stray Return gives
  });
}
