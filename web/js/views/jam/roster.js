// The admin's table of musicians on the jam screen: one card per member in the table's order,
// and the buttons that rotate the roles and clear the table.
import { h } from "../../core/dom.js";
import { defineTexts } from "../../core/i18n.js";
import { confirmButton } from "../../ui/confirm_button.js";
import { record } from "./common.js";
import { pruneSeats } from "./invite.js";
import { memberCard } from "./member_card.js";

defineTexts({
  fr: {
    "jam.members": "Musiciens",
    "jam.noMembers": "Aucun musicien inscrit.",
    "jam.rotate": "Rotation des rôles",
    "jam.clear": "Vider le tableau",
    "jam.clearConfirm": "Toucher encore pour vider",
  },
  en: {
    "jam.members": "Musicians",
    "jam.noMembers": "No musician has joined.",
    "jam.rotate": "Rotate roles",
    "jam.clear": "Clear the table",
    "jam.clearConfirm": "Tap again to clear",
  },
});

export function rosterPanel(ctx, act) {
  const { t } = ctx;
  const cards = new Map(); // client id → memberCard
  const memberList = h("ul", { class: "jam-members", "aria-label": t("jam.members") });
  const noMembers = h("p", { class: "muted" }, t("jam.noMembers"));
  const rotateBtn = h("button", { type: "button", onclick: () => act({ action: "rotate" }) }, t("jam.rotate"));
  const clearBtn = confirmButton(t("jam.clear"), t("jam.clearConfirm"), { class: "jam-danger" }, () => act({ action: "clear" }));
  const el = h(
    "section",
    { class: "jam-roster panel", "aria-label": t("jam.members") },
    h("h2", {}, t("jam.members")), noMembers, memberList,
    h("div", { class: "row" }, rotateBtn, clearBtn.el),
  );

  return {
    el,
    render(jam, tracks) {
      const assignments = jam.assignments && typeof jam.assignments === "object" ? jam.assignments : {};
      const ids = Object.keys(assignments).sort();
      pruneSeats(ids);
      for (const [cid, card] of cards) {
        if (ids.includes(cid)) continue;
        card.el.remove();
        cards.delete(cid);
      }
      let prev = null;
      for (const cid of ids) {
        let card = cards.get(cid);
        if (!card) {
          card = memberCard(cid, ctx, act);
          cards.set(cid, card);
        }
        card.update(record(jam, cid) || {}, tracks);
        // Keep the table's order without moving cards that are already in place.
        const want = prev ? prev.nextSibling : memberList.firstChild;
        if (want !== card.el) memberList.insertBefore(card.el, want);
        prev = card.el;
      }
      noMembers.hidden = ids.length > 0;
      rotateBtn.disabled = ids.length < 2;
    },
    unmount() {
      clearBtn.disarm();
    },
  };
}
