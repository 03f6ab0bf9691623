// The diagnostics screen: the bridge's health and check rows in plain words (version, the link to
// Live, MIDI, the smooth device, the LAN address, WebSocket clients), read again on demand, and
// what this browser is to the bridge (its client id, its link).
import { h, fill, useStyle } from "../core/dom.js";
import { defineTexts, lang } from "../core/i18n.js";

useStyle("/css/diag.css");

defineTexts({
  fr: {
    "diag.refresh": "Actualiser",
    "diag.loading": "Lecture…",
    "diag.updated": "Mis à jour à {time}",
    "diag.summary": "État du pont",
    "diag.version": "Version du pont",
    "diag.live": "Live",
    "diag.liveUp": "Connecté",
    "diag.liveDown": "Injoignable",
    "diag.midi": "MIDI virtuel",
    "diag.midiOn": "Actif",
    "diag.midiOff": "Désactivé",
    "diag.smooth": "Device Smooth (Max for Live)",
    "diag.smoothOn": "Présent dans le set",
    "diag.smoothOff": "Absent : mode Remote Script",
    "diag.address": "Adresse sur le réseau",
    "diag.wsClients": "Clients WebSocket",
    "diag.pin": "Code PIN exigé",
    "diag.yes": "Oui",
    "diag.no": "Non",
    "diag.healthFailed": "Santé du pont",
    "diag.checks": "Vérifications",
    "diag.ok": "OK",
    "diag.fail": "Échec",
    "diag.client": "Ce client",
    "diag.cid": "Identifiant",
    "diag.link": "Liaison temps réel",
    "diag.unknown": "—",
  },
  en: {
    "diag.refresh": "Refresh",
    "diag.loading": "Reading…",
    "diag.updated": "Updated at {time}",
    "diag.summary": "Bridge status",
    "diag.version": "Bridge version",
    "diag.live": "Live",
    "diag.liveUp": "Connected",
    "diag.liveDown": "Unreachable",
    "diag.midi": "Virtual MIDI",
    "diag.midiOn": "On",
    "diag.midiOff": "Off",
    "diag.smooth": "Smooth device (Max for Live)",
    "diag.smoothOn": "In the set",
    "diag.smoothOff": "Missing: Remote Script mode",
    "diag.address": "Network address",
    "diag.wsClients": "WebSocket clients",
    "diag.pin": "PIN required",
    "diag.yes": "Yes",
    "diag.no": "No",
    "diag.healthFailed": "Bridge health",
    "diag.checks": "Checks",
    "diag.ok": "OK",
    "diag.fail": "Failed",
    "diag.client": "This client",
    "diag.cid": "Client id",
    "diag.link": "Realtime link",
    "diag.unknown": "—",
  },
});

const timeFormat = new Intl.DateTimeFormat(lang === "fr" ? "fr-FR" : "en-GB", { hour: "2-digit", minute: "2-digit", second: "2-digit" });

// "v9.0-cpp · port 8899 · CoreMIDI OK" → the MIDI state and the port, when the row says them.
function parseBridgeRow(detail) {
  const text = String(detail || "");
  const midi = /CoreMIDI\s+(OK|OFF)/.exec(text);
  const port = /port\s+(\d+)/.exec(text);
  return { midi: midi ? midi[1] === "OK" : null, port: port ? Number(port[1]) : null };
}

export default {
  id: "diag",
  title: "nav.diag",
  mount(el, ctx) {
    const { t } = ctx;
    let health = null; // the health answer, or {error}
    let diag = null; // the diagnostics answer, or {error}
    let loading = false;

    const refreshButton = h("button", { type: "button", "data-diag": "refresh", onclick: () => load() }, "↻ ", t("diag.refresh"));
    const updated = h("span", { class: "muted", role: "status" });
    const summary = h("dl", { class: "dg-list", "data-diag": "summary" });
    const checks = h("ul", { class: "dg-checks", "data-diag": "checks" });
    const client = h("dl", { class: "dg-list", "data-diag": "client" });

    fill(
      el,
      h("div", { class: "row dg-head" }, refreshButton, updated),
      h("section", { class: "panel", "aria-labelledby": "dg-h-summary" }, h("h2", { id: "dg-h-summary", text: t("diag.summary") }), summary),
      h("section", { class: "panel", "aria-labelledby": "dg-h-checks" }, h("h2", { id: "dg-h-checks", text: t("diag.checks") }), checks),
      h("section", { class: "panel", "aria-labelledby": "dg-h-client" }, h("h2", { id: "dg-h-client", text: t("diag.client") }), client),
    );

    // One row of a definition list; `good` colours the value (true, false, or null for neutral).
    function row(key, label, value, good = null) {
      return h(
        "div",
        { class: "dg-row", "data-diag": key },
        h("dt", { text: label }),
        h("dd", { class: good === null ? "" : good ? "good" : "bad", text: value }),
      );
    }

    function renderSummary() {
      if (!health && !diag) return;
      const hOk = health && !health.error;
      const links = diag && Array.isArray(diag.links) ? diag.links : [];
      const link = (id) => links.find((l) => l && l.id === id) || null;
      const bridge = parseBridgeRow(link("bridge") && link("bridge").detail);
      const rs = link("rs");
      const liveUp = diag && !diag.error ? diag.ok === true : hOk;
      const lan = (hOk && health.lan_ip) || (diag && diag.lan_ip) || "";
      const port = (hOk && health.port) || bridge.port;
      const smooth = hOk ? health.smooth_lom === true : Boolean(link("smooth") && link("smooth").ok);
      const wsClients = hOk ? health.ws_clients : diag && diag.ws_clients;
      fill(
        summary,
        row("version", t("diag.version"), (hOk && health.version) || t("diag.unknown")),
        row("live", t("diag.live"), [t(liveUp ? "diag.liveUp" : "diag.liveDown"), rs && rs.detail].filter(Boolean).join(" · "), liveUp),
        bridge.midi === null ? null : row("midi", t("diag.midi"), t(bridge.midi ? "diag.midiOn" : "diag.midiOff"), bridge.midi),
        row("smooth", t("diag.smooth"), t(smooth ? "diag.smoothOn" : "diag.smoothOff")),
        row("address", t("diag.address"), lan ? (port ? `${lan}:${port}` : lan) : t("diag.unknown")),
        row("ws", t("diag.wsClients"), Number.isFinite(Number(wsClients)) ? String(wsClients) : t("diag.unknown")),
        hOk ? row("pin", t("diag.pin"), t(health.auth_required ? "diag.yes" : "diag.no")) : null,
        health && health.error ? row("health", t("diag.healthFailed"), health.error, false) : null,
      );
      fill(
        checks,
        diag && diag.error ? h("li", { class: "dg-check bad", text: diag.error }) : null,
        links.map((l) =>
          h(
            "li",
            { class: "dg-check", "data-link": String(l.id ?? "") },
            h("span", { class: `dg-mark ${l.ok ? "good" : "bad"}`, text: l.ok ? `✓ ${t("diag.ok")}` : `✗ ${t("diag.fail")}` }),
            h("span", { class: "dg-label", text: String(l.label ?? l.id ?? "") }),
            h("span", { class: "dg-detail muted", text: String(l.detail ?? "") }),
          ),
        ),
      );
    }

    function renderClient() {
      const status = ctx.socket.status;
      fill(
        client,
        row("cid", t("diag.cid"), ctx.session.cid),
        row("link", t("diag.link"), t(`link.${status}`), status === "connected" ? true : status === "disconnected" ? false : null),
        row("live-link", t("diag.live"), t(ctx.state.live ? "live.up" : "live.down"), ctx.state.live),
      );
    }

    async function load() {
      if (loading) return;
      loading = true;
      refreshButton.disabled = true;
      updated.textContent = t("diag.loading");
      // The diagnostics answer 200 with "ok" false when Live is down: the client counts that as a
      // failure, but the answer is the report to show.
      const settle = (p) => p.catch((err) => (err.status === 200 && err.body && Array.isArray(err.body.links) ? err.body : { error: err.message }));
      [health, diag] = await Promise.all([settle(ctx.api.get("/api/health")), settle(ctx.api.get("/api/diag"))]);
      loading = false;
      refreshButton.disabled = false;
      updated.textContent = t("diag.updated", { time: timeFormat.format(new Date()) });
      renderSummary();
      renderClient();
    }

    const offLink = ctx.on("link", renderClient);
    let liveWas = ctx.state.live;
    renderClient();
    load();

    return {
      update(reason) {
        if (reason !== "live_status" && reason !== "snapshot" && reason !== "error") return;
        renderClient();
        // Live came or went: the checks are stale.
        if (ctx.state.live !== liveWas) load();
        liveWas = ctx.state.live;
      },
      unmount() {
        offLink();
      },
    };
  },
};
