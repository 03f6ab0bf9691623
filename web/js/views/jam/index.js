// The jam screen: the admin ("Chef d'orchestre") switches jam mode, pauses it and sets each
// musician's role, track and rights; a musician joins with a role and sees what it allows; everyone
// sees whether jam mode is on, paused, and who leads. The bridge decides every right; this screen
// only shows and asks. Each panel lives in its own module; this one sends the changes and decides
// which panels show.
import { h, fill, useStyle } from "../../core/dom.js";
import { setJam, tracks } from "../../core/store.js";
import { record } from "./common.js";
import { statusPanel, startPanel } from "./status.js";
import { musicianPanel } from "./musician.js";
import { adminControls } from "./admin_controls.js";
import { rosterPanel } from "./roster.js";
import { inviteForm, rememberSeats } from "./invite.js";
import { wifiPanel } from "./wifi.js";

useStyle("/css/jam.css");

const kPollMs = 5000; // the device count and "last seen" change without a broadcast

function mount(el, ctx) {
  const { state, session } = ctx;
  let busy = 0;

  // Every jam change goes through here: refusals are shown as the bridge words them. (The jam
  // secret an answer may carry is kept by the API client, which reopens the socket with it.)
  async function act(body) {
    busy += 1;
    try {
      const res = await ctx.api.post("/api/jam", body);
      if (res && res.seats) rememberSeats(res.seats);
      if (res && res.jam) setJam(res);
      render();
      return true;
    } catch (err) {
      ctx.toast(err.message);
      return false;
    } finally {
      busy -= 1;
    }
  }

  const status = statusPanel(ctx);
  const start = startPanel(ctx, act);
  const musician = musicianPanel(ctx, act);
  const controls = adminControls(ctx, act);
  const wifi = wifiPanel(ctx, act, () => render());
  const roster = rosterPanel(ctx, act);
  const admin = h("div", { class: "jam-admin" }, controls.el, roster.el, inviteForm(ctx, act), wifi.el);
  fill(el, h("div", { class: "jam-layout" }, status.el, start.el, musician.el, admin));

  function render() {
    const jam = state.jam;
    const isLead = ctx.isAdmin();
    const on = Boolean(jam && jam.enabled);
    status.render(jam);
    start.el.hidden = isLead || on;
    musician.el.hidden = isLead || !on;
    admin.hidden = !isLead;
    if (!jam) return;
    if (isLead) {
      controls.render(jam);
      wifi.render(jam);
      roster.render(jam, tracks());
    } else if (on) {
      musician.render(jam, record(jam, session.cid), tracks());
    }
  }

  // The admin's screen polls for what no broadcast carries: devices that come and go, the
  // members' "last seen".
  const poll = setInterval(async () => {
    if (admin.hidden || busy || document.visibilityState !== "visible") return;
    try {
      const res = await ctx.api.get("/api/jam");
      if (res && res.jam) setJam(res);
      render();
    } catch {
      // The frame shows a lost link; a missed poll changes nothing here.
    }
  }, kPollMs);

  render();
  return {
    update(reason) {
      if (reason === "session") return;
      render();
    },
    unmount() {
      clearInterval(poll);
      roster.unmount();
    },
  };
}

export default { id: "jam", title: "nav.jam", mount };
