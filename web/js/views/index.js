// Every screen of the app, in the order of the navigation bar. Each module's default export is
// {id, title (text key), mount(el, ctx) → {update(reason)?, unmount()?}}.
import transport from "./transport.js";
import session from "./session_grid.js";
import mixer from "./mixer.js";
import devices from "./devices.js";
import keys from "./keys.js";
import browser from "./browser.js";
import clip from "./clip/index.js";
import arrangement from "./arrangement.js";
import jam from "./jam/index.js";
import journal from "./journal.js";
import cleanup from "./cleanup.js";
import remote from "./remote.js";
import diag from "./diag.js";

export const views = [transport, session, mixer, devices, keys, browser, clip, arrangement, jam, journal, cleanup, remote, diag];
