// The cleanup screen: scan the set for empty tracks and switched-off devices, tick what goes, and
// delete it after a confirmation, with progress while it runs and the counts at the end.
// Nothing is deleted that the user did not see ticked: the set is scanned again first, and only
// targets that are still as they were listed are removed.
import { h, fill, useStyle } from "../core/dom.js";
import { defineTexts } from "../core/i18n.js";
import { confirmAction } from "../ui/confirm.js";

useStyle("/css/cleanup.css");

defineTexts({
  fr: {
    "cleanup.intro": "Trouve les pistes sans clip ni device et les devices désactivés.",
    "cleanup.scan": "Analyser le set",
    "cleanup.rescan": "Analyser à nouveau",
    "cleanup.scanning": "Analyse…",
    "cleanup.tracks": "Pistes vides ({n})",
    "cleanup.devices": "Devices désactivés ({n})",
    "cleanup.track": "Piste {n} · {name}",
    "cleanup.device": "{name} · piste {n} ({track})",
    "cleanup.nothing": "Rien à nettoyer : aucune piste vide, aucun device désactivé.",
    "cleanup.apply": "Supprimer la sélection ({n})",
    "cleanup.confirmTitle": "Supprimer {n} élément(s) ?",
    "cleanup.confirmText": "Les devices sont supprimés d'abord, puis les pistes. Annuler dans Live les rétablit.",
    "cleanup.confirmOk": "Supprimer",
    "cleanup.running": "Nettoyage en cours…",
    "cleanup.progress": "Suppression {done}/{total}…",
    "cleanup.result": "Terminé : {tracks} piste(s), {devices} device(s) supprimé(s).",
    "cleanup.kept": "{n} élément(s) gardé(s) : ils ont changé depuis l'analyse.",
    "cleanup.denied": "Le nettoyage est réservé au Chef d'orchestre.",
  },
  en: {
    "cleanup.intro": "Finds tracks with no clip and no device, and devices switched off.",
    "cleanup.scan": "Scan the set",
    "cleanup.rescan": "Scan again",
    "cleanup.scanning": "Scanning…",
    "cleanup.tracks": "Empty tracks ({n})",
    "cleanup.devices": "Devices switched off ({n})",
    "cleanup.track": "Track {n} · {name}",
    "cleanup.device": "{name} · track {n} ({track})",
    "cleanup.nothing": "Nothing to clean: no empty track, no device switched off.",
    "cleanup.apply": "Delete the selection ({n})",
    "cleanup.confirmTitle": "Delete {n} item(s)?",
    "cleanup.confirmText": "Devices are deleted first, then tracks. Undo in Live brings them back.",
    "cleanup.confirmOk": "Delete",
    "cleanup.running": "Cleaning up…",
    "cleanup.progress": "Deleting {done}/{total}…",
    "cleanup.result": "Done: {tracks} track(s), {devices} device(s) deleted.",
    "cleanup.kept": "{n} item(s) kept: they changed since the scan.",
    "cleanup.denied": "Cleanup is for the band leader only.",
  },
});

// The label the bridge's own cleanup writes to the journal; a selective cleanup writes the same.
const kJournalLabel = "Set nettoyé";

const trackKey = (x) => `t:${x.index}:${x.name}`;
const deviceKey = (x) => `d:${x.track_index}:${x.device_index}:${x.name}`;

function lists(result) {
  const r = result && typeof result === "object" ? result : {};
  const arr = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === "object") : []);
  return { tracks: arr(r.empty_tracks), devices: arr(r.bypassed_devices) };
}

export default {
  id: "cleanup",
  title: "nav.cleanup",
  mount(el, ctx) {
    const { t } = ctx;
    let scan = null; // {tracks, devices} as last shown
    let running = false;

    const scanButton = h("button", { type: "button", class: "primary", "data-cleanup": "scan", onclick: () => runScan() }, t("cleanup.scan"));
    const applyButton = h("button", { type: "button", class: "primary cl-apply", "data-cleanup": "apply", hidden: true, onclick: () => apply() });
    const listsEl = h("div", { class: "cl-lists" });
    const progress = h("progress", { class: "cl-progress", hidden: true });
    const status = h("p", { class: "cl-status", role: "status", "data-cleanup": "status" });
    const denied = h("p", { class: "hint", hidden: true, text: t("cleanup.denied") });

    fill(
      el,
      h("div", { class: "panel cl-head" }, h("p", { class: "muted", text: t("cleanup.intro") }), denied, scanButton),
      listsEl,
      h("div", { class: "cl-foot" }, applyButton, progress, status),
    );

    const boxes = () => [...listsEl.querySelectorAll("input[type=checkbox]")];
    const chosen = () => new Set(boxes().filter((b) => b.checked).map((b) => b.value));

    function renderButtons() {
      const allowed = ctx.can("/api/cleanup");
      denied.hidden = allowed;
      scanButton.disabled = running || !allowed;
      scanButton.textContent = t(scan ? "cleanup.rescan" : "cleanup.scan");
      const n = chosen().size;
      applyButton.hidden = !scan || (scan.tracks.length + scan.devices.length === 0);
      applyButton.disabled = running || !allowed || n === 0;
      applyButton.textContent = t("cleanup.apply", { n });
      for (const b of boxes()) b.disabled = running;
    }

    function item(value, text, data) {
      return h("li", {}, h("label", { class: "cl-item" }, h("input", { type: "checkbox", value, checked: true, onchange: renderButtons, ...data }), h("span", { text })));
    }

    function renderLists() {
      if (!scan) return fill(listsEl);
      if (!scan.tracks.length && !scan.devices.length) return fill(listsEl, h("p", { class: "panel", "data-cleanup": "nothing", text: t("cleanup.nothing") }));
      fill(
        listsEl,
        scan.tracks.length
          ? h("fieldset", { class: "panel cl-group" }, h("legend", { text: t("cleanup.tracks", { n: scan.tracks.length }) }), h("ul", {}, scan.tracks.map((x) => item(trackKey(x), t("cleanup.track", { n: Number(x.index) + 1, name: x.name }), { "data-track": String(x.index) }))))
          : null,
        scan.devices.length
          ? h("fieldset", { class: "panel cl-group" }, h("legend", { text: t("cleanup.devices", { n: scan.devices.length }) }), h("ul", {}, scan.devices.map((x) => item(deviceKey(x), t("cleanup.device", { name: x.name, n: Number(x.track_index) + 1, track: x.track_name }), { "data-track": String(x.track_index), "data-device": String(x.device_index) }))))
          : null,
      );
    }

    async function fetchScan() {
      const res = await ctx.api.post("/api/cleanup", { action: "scan" });
      return lists(res.result);
    }

    async function runScan(message = "") {
      running = true;
      status.textContent = message || t("cleanup.scanning");
      renderButtons();
      try {
        scan = await fetchScan();
        renderLists();
        status.textContent = message;
      } catch (err) {
        status.textContent = message;
        ctx.toast(err.message);
      } finally {
        running = false;
        renderButtons();
      }
    }

    function showProgress(done, total) {
      progress.hidden = false;
      if (total) {
        progress.max = total;
        progress.value = done;
        status.textContent = t("cleanup.progress", { done, total });
      } else {
        progress.removeAttribute("value"); // indeterminate: one request does it all
        status.textContent = t("cleanup.running");
      }
    }

    // What was listed and ticked, checked against a fresh scan: targets that changed are kept.
    function plan(fresh) {
      const picked = chosen();
      const freshKeys = new Set([...fresh.tracks.map(trackKey), ...fresh.devices.map(deviceKey)]);
      const devices = scan.devices.filter((x) => picked.has(deviceKey(x)) && freshKeys.has(deviceKey(x)));
      const tracks = scan.tracks.filter((x) => picked.has(trackKey(x)) && freshKeys.has(trackKey(x)));
      const same = (a, b, key) => a.length === b.length && a.every((x, i) => key(x) === key(b[i]));
      // The bridge's own cleanup deletes every target of a kind: usable when that is exactly
      // what was ticked and the set still shows exactly that.
      const whole = (picks, shown, now, key) => picks.length === 0 || (picks.length === shown.length && same(shown, now, key));
      const wholeKinds = whole(devices, scan.devices, fresh.devices, deviceKey) && whole(tracks, scan.tracks, fresh.tracks, trackKey);
      return { devices, tracks, kept: picked.size - devices.length - tracks.length, wholeKinds };
    }

    async function deleteOneByOne(devices, tracks) {
      // Highest index first, devices before tracks: no deletion shifts an index still to be used.
      const ds = [...devices].sort((a, b) => b.track_index - a.track_index || b.device_index - a.device_index);
      const ts = [...tracks].sort((a, b) => b.index - a.index);
      const total = ds.length + ts.length;
      const counts = { deleted_devices: 0, deleted_tracks: 0 };
      let done = 0;
      showProgress(done, total);
      for (const d of ds) {
        try {
          await ctx.api.post("/api/device", { action: "delete", track_index: d.track_index, device_index: d.device_index });
          ++counts.deleted_devices;
        } catch (err) {
          ctx.toast(err.message);
        }
        showProgress(++done, total);
      }
      for (const tr of ts) {
        try {
          await ctx.api.post("/api/track", { action: "delete", track_index: tr.index });
          ++counts.deleted_tracks;
        } catch (err) {
          ctx.toast(err.message);
        }
        showProgress(++done, total);
      }
      const detail = `${counts.deleted_tracks} piste(s), ${counts.deleted_devices} device(s)`;
      await ctx.api.post("/api/journal", { kind: "cleanup", label: kJournalLabel, detail }).catch(() => {});
      return counts;
    }

    async function apply() {
      const n = chosen().size;
      if (!scan || n === 0) return;
      const ok = await confirmAction({ title: t("cleanup.confirmTitle", { n }), message: t("cleanup.confirmText"), ok: t("cleanup.confirmOk") });
      if (!ok) return;
      running = true;
      renderButtons();
      showProgress(0, 0);
      let message = "";
      try {
        const p = plan(await fetchScan());
        let counts = {};
        if (p.devices.length + p.tracks.length === 0) {
          // Everything ticked changed since the scan: nothing to delete.
        } else if (p.wholeKinds) {
          const res = await ctx.api.post("/api/cleanup", { action: "apply", clean_devices: p.devices.length > 0, clean_tracks: p.tracks.length > 0 });
          counts = res.result || {};
        } else {
          counts = await deleteOneByOne(p.devices, p.tracks);
        }
        message = t("cleanup.result", { tracks: Number(counts.deleted_tracks) || 0, devices: Number(counts.deleted_devices) || 0 });
        if (p.kept > 0) message += " " + t("cleanup.kept", { n: p.kept });
      } catch (err) {
        ctx.toast(err.message);
      } finally {
        progress.hidden = true;
        running = false;
        ctx.refreshSoon();
      }
      // The list shown afterwards is what is left.
      await runScan(message);
    }

    renderButtons();

    return {
      update(reason) {
        if (reason === "snapshot" || reason === "jam") renderButtons();
      },
    };
  },
};
