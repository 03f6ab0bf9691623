// Reading loosely typed values from the bridge and keeping numbers in range. No DOM: node's own
// test runner loads the modules that use these.

// A finite number, else the fallback.
export function num(v, fallback) {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

// A finite number or a numeric string (what a text field or an older bridge hands over), else
// the fallback.
export function numeric(v, fallback) {
  if (typeof v !== "number" && (typeof v !== "string" || v === "")) return fallback;
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

// A switch or right as the bridge reads it: true, or a non-zero number.
export function isOn(v) {
  return v === true || (typeof v === "number" && v !== 0);
}

export function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

// Cuts text to at most `max` UTF-8 bytes without splitting a character.
export function cutBytes(text, max) {
  const enc = new TextEncoder();
  let out = "";
  for (const ch of text) {
    if (enc.encode(out + ch).length > max) break;
    out += ch;
  }
  return out;
}
