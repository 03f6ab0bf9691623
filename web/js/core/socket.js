// The WebSocket channel: fast moves go out, broadcasts come in. It reconnects on its own with a
// capped backoff, and calls onOpen after every (re)connection so the page can read the state again.
import { session } from "./session.js";
import { emit } from "./bus.js";

const kBackoffFirstMs = 250;
const kBackoffMaxMs = 5000;
const kDisconnectedGraceMs = 2000; // blips shorter than this never show "disconnected"
// The bridge closes a session it hears nothing from for 60 s; a page left open without a touch
// pings well inside that, with room for a late timer in a background tab.
const kKeepAliveMs = 25000;

export class Socket {
  constructor({ onOpen, onMessage }) {
    this.onOpen = onOpen;
    this.onMessage = onMessage;
    this.ws = null;
    this.delay = kBackoffFirstMs;
    this.retryTimer = 0;
    this.graceTimer = 0;
    this.keepAliveTimer = 0;
    this.pingId = 0;
    this.status = "connecting"; // what the page shows: connecting | connected | disconnected
  }

  url() {
    const q = new URLSearchParams({ cid: session.cid });
    if (session.pin) q.set("token", session.pin);
    if (session.secret) q.set("secret", session.secret);
    return `${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/ws?${q}`;
  }

  connect() {
    clearTimeout(this.retryTimer);
    if (this.ws && this.ws.readyState <= WebSocket.OPEN) return;
    const ws = new WebSocket(this.url());
    this.ws = ws;
    ws.onopen = () => {
      this.delay = kBackoffFirstMs;
      clearTimeout(this.graceTimer);
      this.graceTimer = 0;
      this.setStatus("connected");
      clearInterval(this.keepAliveTimer);
      this.keepAliveTimer = setInterval(() => this.send({ t: "ping", id: ++this.pingId }), kKeepAliveMs);
      this.onOpen();
    };
    ws.onmessage = (e) => {
      let msg;
      try {
        msg = JSON.parse(e.data);
      } catch {
        return;
      }
      if (msg && typeof msg === "object" && !Array.isArray(msg)) this.onMessage(msg);
    };
    ws.onclose = () => {
      if (this.ws !== ws) return;
      this.ws = null;
      clearInterval(this.keepAliveTimer);
      if (!this.graceTimer && this.status !== "disconnected") {
        this.graceTimer = setTimeout(() => this.setStatus("disconnected"), kDisconnectedGraceMs);
      }
      this.retryTimer = setTimeout(() => this.connect(), this.delay * (0.8 + Math.random() * 0.4));
      this.delay = Math.min(this.delay * 2, kBackoffMaxMs);
    };
  }

  // Reconnects at once (the page became visible again, the PIN changed).
  reconnectNow() {
    this.delay = kBackoffFirstMs;
    if (this.ws && this.ws.readyState === WebSocket.OPEN) return;
    this.restart();
  }

  // Drops the connection, without the reconnect its close would schedule, and opens a new one
  // (new credentials, or a socket stuck connecting).
  restart() {
    if (this.ws) {
      const old = this.ws;
      this.ws = null;
      old.onclose = null;
      old.close();
    }
    this.connect();
  }

  setStatus(status) {
    if (this.status === status) return;
    this.status = status;
    emit("link", { status });
  }

  // Sends one message; false when the socket is not open (the move is dropped, the final value of
  // a gesture goes over HTTP anyway).
  send(msg) {
    if (!this.ws || this.ws.readyState !== WebSocket.OPEN) return false;
    this.ws.send(JSON.stringify(msg));
    return true;
  }
}
