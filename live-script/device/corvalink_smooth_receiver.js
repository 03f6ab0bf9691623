// The smooth device's ear, run by Max's [node.script]: takes the bridge's OSC moves on UDP
// 127.0.0.1 only and hands each to the patch as the Max message "/vol 2 0.85". Max's own
// [udpreceive] listens on every interface and cannot tell a datagram's sender, so with it any
// host of the LAN could move this set's faders; a socket bound to loopback hears this machine alone.
"use strict";

const dgram = require("dgram");
const maxApi = require("max-api");

const LISTEN_HOST = "127.0.0.1"; // the bridge sends to ABLETON_HOST, 127.0.0.1 unless changed
const MAX_DATAGRAM = 1024; // bytes; the longest move the bridge sends, /send, is 28
const RETRY_MS = 2000; // a port still held by the device's previous run (Max reloads it) frees soon
const FLOAT32_MAX = 3.4028234663852886e38;

// The moves the patch knows, with the argument types it takes (OSC type tags). Anything else
// would reach [unpack] with missing numbers, which it fills with stale ones: it is dropped here.
const MOVES = new Map([
  ["/vol", "if"], // track, volume
  ["/pan", "if"], // track, pan
  ["/send", "iif"], // track, send, value
]);

// An OSC string at `at`: printable ASCII with no blank (one Max symbol), a NUL, NULs up to a
// multiple of 4. Returns {text, next} or null.
function paddedString(data, at) {
  const end = data.indexOf(0, at);
  if (end < 0) return null;
  const next = (end + 4) & ~3;
  if (next > data.length) return null;
  for (let i = at; i < end; i++) {
    if (data[i] < 0x21 || data[i] > 0x7e) return null;
  }
  for (let i = end; i < next; i++) {
    if (data[i] !== 0) return null;
  }
  return { text: data.toString("latin1", at, end), next };
}

// Max has no infinite float and the IPC to Max carries JSON, which has none either: the largest
// float stands in, and the patch's [clip] makes it the parameter's bound, as it did before.
function finiteFloat(value) {
  if (value === Infinity) return FLOAT32_MAX;
  if (value === -Infinity) return -FLOAT32_MAX;
  return value;
}

// One datagram as [address, ...numbers], or null when it is not exactly one of MOVES.
function decode(data) {
  if (data.length > MAX_DATAGRAM || data.length % 4 !== 0) return null;
  const address = paddedString(data, 0);
  if (address === null || !MOVES.has(address.text)) return null;
  const tags = paddedString(data, address.next);
  if (tags === null || tags.text !== "," + MOVES.get(address.text)) return null;
  const expectedEnd = tags.next + 4 * (tags.text.length - 1);
  if (data.length !== expectedEnd) return null;
  const message = [address.text];
  let at = tags.next;
  for (const tag of tags.text.slice(1)) {
    if (tag === "i") {
      message.push(data.readInt32BE(at));
    } else {
      const value = data.readFloatBE(at);
      if (Number.isNaN(value)) return null; // no value to set a parameter to
      message.push(finiteFloat(value));
    }
    at += 4;
  }
  return message;
}

// Bound to 127.0.0.1, the socket gets only what was sent on this machine; the check on the
// sender is a second lock should a system ever route a foreign datagram to loopback.
function fromThisMachine(sender) {
  return sender.family === "IPv4" && sender.address.startsWith("127.");
}

// The port is the script's one argument, given by the patch (@args of [node.script]), which
// names the bridge's default; 0 asks for any free port.
function portFrom(argv) {
  const text = String(argv[2]);
  if (!/^[0-9]{1,5}$/.test(text) || Number(text) > 65535) return null;
  return Number(text);
}

function say(text, level) {
  const words = "Corvalink smooth device: " + text;
  const posted = level ? maxApi.post(words, level) : maxApi.post(words);
  Promise.resolve(posted).catch(() => {});
}

function describeFailure(error, port) {
  if (error.code === "EADDRINUSE") {
    return "UDP port " + port + " on " + LISTEN_HOST + " is in use (another smooth device in this set, or " +
      "another program): the bridge's fader moves are lost until it is free. Trying again every " +
      RETRY_MS / 1000 + " s.";
  }
  return "cannot listen on " + LISTEN_HOST + ":" + port + " (" + (error.code || error.message) + "). Trying again every " +
    RETRY_MS / 1000 + " s.";
}

// Listens on LISTEN_HOST:port; a failure is said once, then the bind is tried again quietly
// until it succeeds, which is said too.
function listen(port, failureSaid) {
  const socket = dgram.createSocket({ type: "udp4" });
  let bound = false;
  socket.on("message", (data, sender) => {
    if (!fromThisMachine(sender)) return;
    let message = null;
    try {
      message = decode(data);
    } catch (error) {
      return; // a datagram the decoder trips on is dropped, never the listener with it
    }
    if (message === null) return;
    Promise.resolve(maxApi.outlet(...message)).catch(() => {});
  });
  socket.on("error", (error) => {
    socket.close();
    if (bound) {
      say("stopped listening on " + LISTEN_HOST + ":" + port + " (" + (error.code || error.message) + ").",
        maxApi.POST_LEVELS.ERROR);
      return;
    }
    if (!failureSaid) say(describeFailure(error, port), maxApi.POST_LEVELS.ERROR);
    setTimeout(() => listen(port, true), RETRY_MS);
  });
  socket.bind(port, LISTEN_HOST, () => {
    bound = true;
    const where = socket.address();
    say("listening on " + where.address + ":" + where.port + " (this machine only).");
  });
}

const port = portFrom(process.argv);
if (port === null) {
  say("started with \"" + (process.argv[2] === undefined ? "" : process.argv[2]) + "\" where a UDP port (0 to 65535) " +
    "belongs (@args of [node.script]); not listening.", maxApi.POST_LEVELS.ERROR);
} else {
  listen(port, false);
}
