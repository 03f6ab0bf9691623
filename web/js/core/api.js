// The bridge's JSON API: every request carries the PIN, the client id and the jam secret.
// Failures throw ApiError with the bridge's own message (jam refusals are flagged).
import { session, setSecret } from "./session.js";
import { emit } from "./bus.js";

const kTimeoutMs = 15000; // a route waits on Live; Live itself times out sooner

export class ApiError extends Error {
  constructor(status, message, body = {}) {
    super(message);
    this.status = status;
    this.body = body;
    this.jamDenied = body.jam_denied === true;
  }
}

function headers(extra = {}) {
  const h = { "x-corvalink-client": session.cid, ...extra };
  if (session.pin) h["x-corvalink-token"] = session.pin;
  if (session.secret) h["x-corvalink-secret"] = session.secret;
  return h;
}

async function request(method, path, body) {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), kTimeoutMs);
  let res;
  try {
    res = await fetch(path, {
      method,
      headers: headers(body === undefined ? {} : { "content-type": "application/json" }),
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: ctl.signal,
      cache: "no-store",
    });
  } catch (err) {
    throw new ApiError(0, err.name === "AbortError" ? "timeout" : "network");
  } finally {
    clearTimeout(timer);
  }
  let data = {};
  try {
    data = await res.json();
  } catch {
    data = { ok: false, error: `HTTP ${res.status}` };
  }
  if (res.status === 401) emit("auth-required");
  // A socket opened before this secret no longer speaks for the id: the bridge judges its
  // messages as anonymous until it reconnects carrying the secret.
  if (typeof data.secret === "string" && data.secret !== session.secret) {
    setSecret(data.secret);
    emit("secret");
  }
  if (!res.ok || data.ok === false) throw new ApiError(res.status, data.error || `HTTP ${res.status}`, data);
  return data;
}

export function get(path, query = {}) {
  const qs = new URLSearchParams(Object.entries(query).filter(([, v]) => v !== undefined && v !== null));
  const s = qs.toString();
  return request("GET", s ? `${path}?${s}` : path);
}

export function post(path, body = {}) {
  return request("POST", path, body);
}

export const api = { get, post };
