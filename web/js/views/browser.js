// The browser screen: Live's browser by category, folders opened and closed like a file list, and
// an item loaded onto the chosen track or into one pad of its drum rack.
import { h, fill, useStyle } from "../core/dom.js";
import { defineTexts } from "../core/i18n.js";
import { tracks } from "../core/store.js";

useStyle("/css/browser.css");

defineTexts({
  fr: {
    "browser.target": "Piste cible",
    "browser.pad": "Destination",
    "browser.pad.track": "Toute la piste",
    "browser.pad.note": "Pad {note} ({n})",
    "browser.devices": "Sur la piste : {list}",
    "browser.devices.none": "Aucun device sur la piste",
    "browser.categories": "Catégories",
    "browser.back": "Retour",
    "browser.open": "Ouvrir {name}",
    "browser.load": "Charger {name}",
    "browser.loadShort": "Charger",
    "browser.loading": "Chargement…",
    "browser.empty": "Dossier vide",
    "browser.loaded": "« {name} » chargé sur {target}",
    "browser.loadedPad": "« {name} » chargé dans le pad {note} de {target}",
    "browser.denied": "Ton rôle ne permet pas de charger des sons.",
    "browser.noTracks": "Aucune piste",
    "cat.instruments": "Instruments",
    "cat.sounds": "Sons",
    "cat.drums": "Batteries",
    "cat.audio_effects": "Effets audio",
    "cat.midi_effects": "Effets MIDI",
    "cat.max_for_live": "Max for Live",
    "cat.samples": "Samples",
  },
  en: {
    "browser.target": "Target track",
    "browser.pad": "Destination",
    "browser.pad.track": "Whole track",
    "browser.pad.note": "Pad {note} ({n})",
    "browser.devices": "On the track: {list}",
    "browser.devices.none": "No device on the track",
    "browser.categories": "Categories",
    "browser.back": "Back",
    "browser.open": "Open {name}",
    "browser.load": "Load {name}",
    "browser.loadShort": "Load",
    "browser.loading": "Loading…",
    "browser.empty": "Empty folder",
    "browser.loaded": "“{name}” loaded onto {target}",
    "browser.loadedPad": "“{name}” loaded into pad {note} of {target}",
    "browser.denied": "Your role may not load sounds.",
    "browser.noTracks": "No tracks",
    "cat.instruments": "Instruments",
    "cat.sounds": "Sounds",
    "cat.drums": "Drums",
    "cat.audio_effects": "Audio effects",
    "cat.midi_effects": "MIDI effects",
    "cat.max_for_live": "Max for Live",
    "cat.samples": "Samples",
  },
});

// Categories of Live's browser, in the order of the tabs.
const kCategories = ["instruments", "sounds", "drums", "audio_effects", "midi_effects", "max_for_live", "samples"];
// The pads a drum rack shows on its first page: General MIDI kick (36) upwards.
const kFirstPad = 36;
const kPadCount = 16;
const kNoteNames = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

// Live's note names: 60 is C3, so 36 is C1.
function noteName(n) {
  return `${kNoteNames[n % 12]}${Math.floor(n / 12) - 2}`;
}

function hasDrumRack(track) {
  return (track && Array.isArray(track.devices) ? track.devices : []).some(
    (d) => d && (d.class_name === "DrumGroupDevice" || /drum rack/i.test(String(d.name || ""))),
  );
}

export default {
  id: "browser",
  title: "nav.browser",
  mount(el, ctx) {
    const { t } = ctx;
    let trackIndex = null; // chosen by the user; until then Live's selected track
    let padNote = ""; // "" loads onto the track, else the pad's MIDI note
    let category = kCategories[0];
    let stack = []; // folders opened, root first: {name, path, items}
    let loadToken = 0; // a newer navigation wins over a slower older answer

    const trackSelect = h("select", { id: "browser-track", "data-browser": "track", onchange: () => {
      trackIndex = Number(trackSelect.value);
      padNote = "";
      renderTarget();
    } });
    const padSelect = h("select", { id: "browser-pad", "data-browser": "pad", onchange: () => {
      padNote = padSelect.value;
    } });
    const padField = h("div", { class: "br-field" }, h("label", { for: "browser-pad", text: t("browser.pad") }), padSelect);
    const devicesLine = h("p", { class: "br-devices muted", "data-browser": "devices", "aria-live": "polite" });
    const denied = h("p", { class: "hint", hidden: true, text: t("browser.denied") });
    const tabs = h("div", { class: "br-tabs", role: "group", "aria-label": t("browser.categories") });
    const backButton = h("button", { type: "button", class: "br-back", "data-browser": "back", onclick: goBack }, "‹ ", t("browser.back"));
    const crumbs = h("span", { class: "br-crumbs", "data-browser": "path" });
    const list = h("ul", { class: "br-list", "aria-busy": "false" });

    fill(
      el,
      h(
        "div",
        { class: "panel br-target" },
        h("div", { class: "br-field" }, h("label", { for: "browser-track", text: t("browser.target") }), trackSelect),
        padField,
        devicesLine,
        denied,
      ),
      tabs,
      h("div", { class: "br-nav" }, backButton, crumbs),
      list,
    );

    function currentTrack() {
      const all = tracks();
      if (trackIndex === null) {
        const sel = Number(ctx.state.session.selected_track);
        return all.find((tr) => tr.index === sel) || all[0];
      }
      return all.find((tr) => tr.index === trackIndex);
    }

    function renderTarget() {
      const all = tracks();
      const tr = currentTrack();
      if (document.activeElement !== trackSelect) {
        fill(
          trackSelect,
          all.length
            ? all.map((x) => h("option", { value: String(x.index), text: `${x.index + 1}. ${x.name}` }))
            : h("option", { value: "", text: t("browser.noTracks") }),
        );
        if (tr) trackSelect.value = String(tr.index);
      }
      const drums = hasDrumRack(tr);
      padField.hidden = !drums;
      if (!drums) padNote = "";
      if (drums && document.activeElement !== padSelect && padSelect.options.length === 0) {
        fill(
          padSelect,
          h("option", { value: "", text: t("browser.pad.track") }),
          Array.from({ length: kPadCount }, (_, i) => {
            const n = kFirstPad + i;
            return h("option", { value: String(n), text: t("browser.pad.note", { note: noteName(n), n }) });
          }),
        );
      }
      if (drums && document.activeElement !== padSelect) padSelect.value = padNote;
      const names = tr && Array.isArray(tr.devices) ? tr.devices.map((d) => d.name).filter(Boolean) : [];
      devicesLine.textContent = names.length ? t("browser.devices", { list: names.join(", ") }) : t("browser.devices.none");
      const allowed = ctx.can("/api/browser");
      denied.hidden = allowed;
      for (const b of list.querySelectorAll("button[data-uri]")) b.disabled = !allowed;
    }

    function renderTabs() {
      fill(
        tabs,
        kCategories.map((c) =>
          h("button", {
            type: "button",
            class: "br-tab",
            "data-category": c,
            "aria-pressed": String(c === category),
            onclick: () => openCategory(c),
            text: t(`cat.${c}`),
          }),
        ),
      );
    }

    function renderList() {
      const top = stack[stack.length - 1];
      backButton.disabled = stack.length <= 1;
      crumbs.textContent = [t(`cat.${category}`), ...stack.slice(1).map((f) => f.name)].join(" › ");
      if (!top) return fill(list);
      if (!top.items.length) return fill(list, h("li", { class: "muted br-empty", text: t("browser.empty") }));
      const allowed = ctx.can("/api/browser");
      fill(
        list,
        top.items.map((item) => {
          const name = String(item.name || "");
          const row = h("li", { class: "br-row" });
          if (item.is_folder) {
            row.append(h("button", { type: "button", class: "br-folder", "aria-label": t("browser.open", { name }), onclick: () => openFolder(item) }, h("span", { class: "br-name", text: name }), h("span", { "aria-hidden": "true", text: "›" })));
          } else {
            row.append(h("span", { class: "br-name br-leaf", text: name }));
          }
          if (item.is_loadable && typeof item.uri === "string" && item.uri) {
            row.append(h("button", { type: "button", class: "br-load", "data-uri": item.uri, "aria-label": t("browser.load", { name }), disabled: !allowed, onclick: (e) => load(item, e.currentTarget) }, t("browser.loadShort")));
          }
          return row;
        }),
      );
    }

    // Shows a level once its items are known; `items` may be a promise of them.
    async function show(level, focusBack) {
      const token = ++loadToken;
      list.setAttribute("aria-busy", "true");
      try {
        const items = await level.items;
        if (token !== loadToken) return;
        stack.push({ ...level, items: Array.isArray(items) ? items : [] });
        renderList();
        if (focusBack && !backButton.disabled) backButton.focus();
      } catch (err) {
        if (token === loadToken) ctx.toast(err.message);
      } finally {
        if (token === loadToken) list.setAttribute("aria-busy", "false");
      }
    }

    async function categoryItems(c) {
      const res = await ctx.api.get("/api/browser", { category: c });
      const roots = (res.result && res.result.categories) || [];
      // One category answers one root node: its children are the first level.
      if (roots.length === 1 && roots[0] && Array.isArray(roots[0].children)) return roots[0].children;
      return roots;
    }

    function openCategory(c) {
      category = c;
      stack = [];
      renderTabs();
      renderList();
      show({ name: t(`cat.${c}`), path: c, items: categoryItems(c) }, false);
    }

    // The category tree carries a few levels; deeper folders are read by their path.
    function openFolder(item) {
      const top = stack[stack.length - 1];
      const path = `${top.path}/${item.name}`;
      const items = Array.isArray(item.children)
        ? item.children
        : ctx.api.get("/api/browser", { path }).then((res) => (res.result && res.result.items) || []);
      show({ name: String(item.name), path, items }, true);
    }

    function goBack() {
      if (stack.length <= 1) return;
      ++loadToken;
      stack.pop();
      renderList();
    }

    async function load(item, button) {
      const tr = currentTrack();
      if (!tr) return;
      const body = { uri: item.uri, track_index: tr.index };
      if (padNote !== "") body.pad_note = Number(padNote);
      const label = button.textContent;
      button.disabled = true;
      button.textContent = t("browser.loading");
      try {
        await ctx.api.post("/api/browser", body);
        const name = String(item.name || "");
        ctx.toast(
          padNote !== ""
            ? t("browser.loadedPad", { name, note: noteName(Number(padNote)), target: tr.name })
            : t("browser.loaded", { name, target: tr.name }),
          "info",
        );
        ctx.refreshSoon();
      } catch (err) {
        ctx.toast(err.message);
      } finally {
        button.textContent = label;
        button.disabled = !ctx.can("/api/browser");
      }
    }

    renderTarget();
    renderTabs();
    openCategory(category);

    return {
      update(reason) {
        if (reason === "snapshot" || reason === "jam") renderTarget();
      },
    };
  },
};
