// Who this browser is to the bridge: its client id (made once, kept), the PIN it paired with and
// the jam secret the bridge handed it. All three live in local storage.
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
  cid = "c-" + randomHex(8);
  store(kCidKey, cid);
}
let pin = stored(kPinKey);
let secret = stored(kSecretKey);

// A pairing link carries the PIN in the fragment (#pin=XXXXXX): keep it and clear the fragment so
// it is not left in the address bar or the history.
export function takePinFromFragment() {
  const match = /(?:^#|&)pin=([^&]*)/.exec(location.hash);
  if (!match) return;
  setPin(decodeURIComponent(match[1]).trim());
  history.replaceState(null, "", location.pathname + location.search + "#/");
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
