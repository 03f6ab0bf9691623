// The Mac remote screen: the Mac's volume and media key, switching applications, a few keys, and
// Live's menu shortcuts, each one button. The bridge types them through macOS automation; when the
// Mac refuses (no Accessibility permission, or not a Mac), its message stays shown here.
import { h, fill, useStyle } from "../core/dom.js";
import { defineTexts } from "../core/i18n.js";

useStyle("/css/remote.css");

defineTexts({
  fr: {
    "remote.mac": "Son du Mac",
    "remote.apps": "Applications",
    "remote.keys": "Touches",
    "remote.live": "Raccourcis Live",
    "remote.done": "Envoyé : {name}",
    "remote.denied": "La télécommande est réservée au Chef d'orchestre.",
    "remote.failed": "Le Mac a refusé",
    "rm.vol_down": "Volume −",
    "rm.vol_mute": "Muet",
    "rm.vol_up": "Volume +",
    "rm.media_toggle": "Lecture/pause musique",
    "rm.focus_live": "Afficher Live",
    "rm.switch_app": "Changer d'app (⌘⇥)",
    "rm.key_tab": "Tab",
    "rm.key_enter": "Entrée",
    "rm.key_esc": "Échap",
    "rm.key_dont_save": "Ne pas enregistrer (⌘D)",
    "rm.save": "Enregistrer (⌘S)",
    "rm.save_as": "Enregistrer sous (⌘⇧S)",
    "rm.new_set": "Nouveau set (⌘N)",
    "rm.toggle_view": "Session / Arrangement",
    "rm.consolidate": "Consolider (⌘J)",
    "rm.split": "Scinder (⌘E)",
    "rm.group": "Grouper (⌘G)",
    "rm.reverse": "Inverser (R)",
    "rm.dup_time": "Dupliquer le temps (⌘⇧D)",
    "rm.freeze": "Geler la piste",
    "rm.export_audio": "Exporter l'audio (⌘⇧R)",
  },
  en: {
    "remote.mac": "Mac sound",
    "remote.apps": "Applications",
    "remote.keys": "Keys",
    "remote.live": "Live shortcuts",
    "remote.done": "Sent: {name}",
    "remote.denied": "The remote is for the band leader only.",
    "remote.failed": "The Mac refused",
    "rm.vol_down": "Volume −",
    "rm.vol_mute": "Mute",
    "rm.vol_up": "Volume +",
    "rm.media_toggle": "Play/pause music",
    "rm.focus_live": "Show Live",
    "rm.switch_app": "Switch app (⌘⇥)",
    "rm.key_tab": "Tab",
    "rm.key_enter": "Return",
    "rm.key_esc": "Escape",
    "rm.key_dont_save": "Don't save (⌘D)",
    "rm.save": "Save (⌘S)",
    "rm.save_as": "Save as (⌘⇧S)",
    "rm.new_set": "New set (⌘N)",
    "rm.toggle_view": "Session / Arrangement",
    "rm.consolidate": "Consolidate (⌘J)",
    "rm.split": "Split (⌘E)",
    "rm.group": "Group (⌘G)",
    "rm.reverse": "Reverse (R)",
    "rm.dup_time": "Duplicate time (⌘⇧D)",
    "rm.freeze": "Freeze track",
    "rm.export_audio": "Export audio (⌘⇧R)",
  },
});

// The route's actions, grouped as the screen shows them.
const kGroups = [
  ["remote.mac", ["vol_down", "vol_mute", "vol_up", "media_toggle"]],
  ["remote.apps", ["focus_live", "switch_app"]],
  ["remote.keys", ["key_tab", "key_enter", "key_esc", "key_dont_save"]],
  ["remote.live", ["save", "save_as", "new_set", "toggle_view", "consolidate", "split", "group", "reverse", "dup_time", "freeze", "export_audio"]],
];

export default {
  id: "remote",
  title: "nav.remote",
  mount(el, ctx) {
    const { t } = ctx;
    const notice = h("div", { class: "rm-notice", role: "alert", "data-remote": "notice", hidden: true });
    const denied = h("p", { class: "hint", hidden: true, text: t("remote.denied") });
    const buttons = [];

    async function press(action, button) {
      button.disabled = true;
      try {
        await ctx.api.post("/api/remote", { action });
        notice.hidden = true;
        ctx.toast(t("remote.done", { name: t(`rm.${action}`) }), "info");
      } catch (err) {
        // The Accessibility message tells where to grant the permission: it stays until a key works.
        fill(notice, h("strong", { text: t("remote.failed") }), h("p", { text: err.message }));
        notice.hidden = false;
        ctx.toast(err.message);
      } finally {
        button.disabled = !ctx.can("/api/remote");
      }
    }

    fill(
      el,
      denied,
      notice,
      kGroups.map(([title, actions]) =>
        h(
          "section",
          { class: "panel rm-group", "aria-label": t(title) },
          h("h2", { text: t(title) }),
          h(
            "div",
            { class: "rm-buttons" },
            actions.map((action) => {
              const b = h("button", { type: "button", "data-action": action, onclick: (e) => press(action, e.currentTarget), text: t(`rm.${action}`) });
              buttons.push(b);
              return b;
            }),
          ),
        ),
      ),
    );

    function render() {
      const allowed = ctx.can("/api/remote");
      denied.hidden = allowed;
      for (const b of buttons) b.disabled = !allowed;
    }
    render();

    return {
      update(reason) {
        if (reason === "snapshot" || reason === "jam") render();
      },
    };
  },
};
