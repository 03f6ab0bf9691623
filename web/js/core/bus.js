// The page's event bus. Events: "auth-required" (the bridge answered 401), "toast" ({message, kind}),
// "state" ({reason}) after the store changed, "message" (a broadcast from another client or from
// the telemetry), "meters" (Live's pushed levels, many a second), "link" (WebSocket status changed).
export const bus = new EventTarget();

export function emit(type, detail = {}) {
  bus.dispatchEvent(new CustomEvent(type, { detail }));
}

export function on(type, fn) {
  const handler = (e) => fn(e.detail);
  bus.addEventListener(type, handler);
  return () => bus.removeEventListener(type, handler);
}

// A plain message shown to the user for a few seconds ("error" messages are announced at once).
export function toast(message, kind = "error") {
  emit("toast", { message: String(message), kind });
}
