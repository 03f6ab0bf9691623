// Makes the LAN of the browser tests once for the whole run, before any browser starts, and takes
// it away after the last test. Chromium abandons requests in flight (ERR_NETWORK_CHANGED) when an
// interface comes or goes, so a namespace made per test would break the pages of the other
// worker. Workers find it, or the reason it could not be made, in the environment.
import { LanNamespace, kLanEnv, kLanSkipEnv } from './lan.mjs';

export default async function setUpLan() {
  let ns;
  try {
    ns = LanNamespace.create();
  } catch (e) {
    process.env[kLanSkipEnv] = e.message;
    return undefined;
  }
  process.env[kLanEnv] = JSON.stringify({ name: ns.name, hostLink: ns.hostLink, hostAddress: ns.hostAddress });
  return async () => ns.remove();
}
