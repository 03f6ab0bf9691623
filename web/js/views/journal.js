// The journal screen: what was done during the session (saves, recordings, cleanups, jam changes,
// notes), newest first, and a field to add a note. The bridge keeps the journal and never pushes
// it, so the screen reads it when shown, after broadcasts, and every few seconds while open.
import { h, fill, useStyle } from "../core/dom.js";
import { defineTexts, lang } from "../core/i18n.js";

useStyle("/css/journal.css");

defineTexts({
  fr: {
    "journal.add": "Ajouter une note",
    "journal.note": "Note",
    "journal.notePlaceholder": "Ex. : bonne prise au refrain",
    "journal.submit": "Ajouter",
    "journal.refresh": "Actualiser",
    "journal.empty": "Rien dans le journal pour l'instant.",
    "journal.entries": "Journal des actions",
    "kind.note": "Note",
    "kind.save": "Sauvegarde",
    "kind.clip": "Clip",
    "kind.rec": "Enregistrement",
    "kind.remote": "Télécommande",
    "kind.cleanup": "Nettoyage",
    "kind.jam": "Jam",
  },
  en: {
    "journal.add": "Add a note",
    "journal.note": "Note",
    "journal.notePlaceholder": "E.g. good take on the chorus",
    "journal.submit": "Add",
    "journal.refresh": "Refresh",
    "journal.empty": "Nothing in the journal yet.",
    "journal.entries": "Action journal",
    "kind.note": "Note",
    "kind.save": "Save",
    "kind.clip": "Clip",
    "kind.rec": "Recording",
    "kind.remote": "Remote",
    "kind.cleanup": "Cleanup",
    "kind.jam": "Jam",
  },
});

const kPollMs = 5000;
const kBroadcastDebounceMs = 400; // a burst of broadcasts reads the journal once
const kKnownKinds = new Set(["note", "save", "clip", "rec", "remote", "cleanup", "jam"]);

const timeFormat = new Intl.DateTimeFormat(lang === "fr" ? "fr-FR" : "en-GB", { hour: "2-digit", minute: "2-digit", second: "2-digit" });

export default {
  id: "journal",
  title: "nav.journal",
  mount(el, ctx) {
    const { t } = ctx;
    let shownKey = "";
    let loading = null;
    let debounce = 0;

    const noteInput = h("input", { id: "journal-note", type: "text", maxlength: "200", autocomplete: "off", placeholder: t("journal.notePlaceholder") });
    const submit = h("button", { type: "submit", class: "primary", text: t("journal.submit") });
    const list = h("ol", { class: "jr-list", "aria-label": t("journal.entries") });
    const empty = h("p", { class: "muted", text: t("journal.empty"), hidden: true });
    const refreshButton = h("button", { type: "button", "data-journal": "refresh", onclick: () => load() }, "↻ ", t("journal.refresh"));

    fill(
      el,
      h(
        "form",
        { class: "panel jr-form", onsubmit: addNote },
        h("label", { for: "journal-note", text: t("journal.add") }),
        h("div", { class: "jr-form-row" }, noteInput, submit),
      ),
      h("div", { class: "row jr-head" }, h("h2", { text: t("journal.entries") }), refreshButton),
      empty,
      list,
    );

    function kindText(kind) {
      return kKnownKinds.has(kind) ? t(`kind.${kind}`) : kind;
    }

    function render(entries) {
      // Newest first; unchanged entries are not redrawn.
      const rows = entries.filter((e) => e && typeof e === "object").reverse();
      const key = rows.length ? `${rows.length}:${rows[0].ts}:${rows[rows.length - 1].ts}` : "0";
      if (key === shownKey) return;
      shownKey = key;
      empty.hidden = rows.length > 0;
      fill(
        list,
        rows.map((e) => {
          const kind = String(e.kind ?? "");
          const ts = Number(e.ts);
          const when = Number.isFinite(ts) && ts > 0 ? new Date(ts * 1000) : null;
          return h(
            "li",
            { class: "jr-entry", "data-kind": kind },
            h("span", { class: "jr-kind", text: kindText(kind) }),
            h("span", { class: "jr-label", text: String(e.label ?? "") }),
            when ? h("time", { class: "jr-time muted", datetime: when.toISOString(), text: timeFormat.format(when) }) : null,
            e.detail ? h("span", { class: "jr-detail muted", text: String(e.detail) }) : null,
          );
        }),
      );
    }

    // One read at a time; a read asked for meanwhile waits for it.
    function load() {
      if (loading) return loading;
      loading = (async () => {
        try {
          const res = await ctx.api.get("/api/journal");
          render(Array.isArray(res.entries) ? res.entries : []);
        } catch (err) {
          ctx.toast(err.message);
        } finally {
          loading = null;
        }
      })();
      return loading;
    }

    async function addNote(e) {
      e.preventDefault();
      const label = noteInput.value.trim();
      if (!label) return noteInput.focus();
      submit.disabled = true;
      try {
        await ctx.api.post("/api/journal", { kind: "note", label });
        noteInput.value = "";
        await load();
      } catch (err) {
        ctx.toast(err.message);
      } finally {
        submit.disabled = false;
      }
    }

    const poll = setInterval(() => {
      if (document.visibilityState === "visible") load();
    }, kPollMs);
    load();

    return {
      update(reason) {
        // The telemetry says nothing the journal holds; any other change may have added an entry.
        if (reason === "session" || reason === "error") return;
        clearTimeout(debounce);
        debounce = setTimeout(load, kBroadcastDebounceMs);
      },
      unmount() {
        clearInterval(poll);
        clearTimeout(debounce);
      },
    };
  },
};
