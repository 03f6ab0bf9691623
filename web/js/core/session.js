// Who this browser is to the bridge: its client id (made once and kept, or taken from a jam
// invitation), the PIN it paired with and the jam secret the bridge handed it. All three live in
// local storage.
const kCidKey = "corvalink.cid";
const kPinKey = "corvalink.pin";
const kSecretKey = "corvalink.secret";

function randomHex(bytes) {
  const buf = new Uint8Array(bytes);
  crypto.getRandomValues(buf); // randomUUID needs a secure context; a phone on http:// has none
  return Array.from(buf, (b) => b.toString(16).padStart(2, "0")).join("");
}

function stored(key) {
  try {
    return localStorage.getItem(key) || "";
  } catch {
    return "";
  }
}

function store(key, value) {
  try {
    if (value) localStorage.setItem(key, value);
    else localStorage.removeItem(key);
  } catch {
    // Private browsing without storage: the values live for this page only.
  }
}

let cid = stored(kCidKey);
if (!cid) {
  cid = newClientId();
  store(kCidKey, cid);
}
let pin = stored(kPinKey);
let secret = stored(kSecretKey);

function fragmentValue(name) {
  const match = new RegExp(`(?:^#|&)${name}=([^&]*)`).exec(location.hash);
  if (!match) return null;
  try {
    return decodeURIComponent(match[1]).trim();
  } catch {
    return null; // a mangled link: as if the value were absent
  }
}

// A pairing link carries the PIN in the fragment (#pin=XXXXXX); a jam invitation adds the seat
// the admin made for this musician (&cid=…&secret=…), which this browser then speaks as. Keep
// them and clear the fragment so they are not left in the address bar or the history.
export function takeLinkFromFragment() {
  const linkPin = fragmentValue("pin");
  const linkCid = fragmentValue("cid");
  const linkSecret = fragmentValue("secret");
  if (linkPin === null && linkCid === null) return;
  if (linkPin !== null) setPin(linkPin);
  if (linkCid && linkSecret) {
    cid = linkCid;
    store(kCidKey, cid);
    setSecret(linkSecret);
  }
  history.replaceState(null, "", location.pathname + location.search + "#/");
}

// A fresh client id, for a seat the admin makes for a musician who has not arrived yet.
export function newClientId() {
  return "c-" + randomHex(8);
}

export const session = {
  get cid() {
    return cid;
  },
  get pin() {
    return pin;
  },
  get secret() {
    return secret;
  },
  // The Mac itself: the bridge trusts loopback (no PIN, jam admin).
  isMac: ["127.0.0.1", "localhost", "[::1]", "::1"].includes(location.hostname),
};

export function setPin(value) {
  pin = value || "";
  store(kPinKey, pin);
}

export function setSecret(value) {
  secret = value || "";
  store(kSecretKey, secret);
}
