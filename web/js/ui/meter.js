// Level meters: left and right bars on one canvas each, with a peak hold and a clip light. Levels
// arrive many times a second; a board draws every meter that changed at the next animation frame,
// and reads sizes only when a canvas is resized, never per frame. Screen readers get the level in
// dB, told at a calm rate.
import { h } from "../core/dom.js";

const kFloorDb = -48; // the bottom of the scale
const kPeakHoldMs = 1500; // a peak stays this long, then falls
const kPeakFallPerMs = 0.0006; // share of the scale a falling peak drops per millisecond
const kClipShowMs = 2000; // a level at full scale (0 dB) lights the clip mark this long
const kSpokenEveryMs = 1000; // the accessible value changes at most this often
const kSilence = 0.001; // Live's level below which a meter is silent
const kWarnAt = 0.75; // share of the scale where the bar turns yellow (-12 dB)
const kHotAt = 0.9; // and red (-4.8 dB)
const kColors = { low: "#2fa84f", warn: "#d6b82f", hot: "#d6452f", peak: "#e8e8e8", clip: "#ff2a2a", off: "#3a3a3a" };

const now = () => performance.now();

function db(level) {
  return level < kSilence ? -Infinity : 20 * Math.log10(level);
}

// The share of the meter's length a level fills.
export function levelPosition(level) {
  const d = db(level);
  if (d === -Infinity) return 0;
  return Math.min(1, Math.max(0, (d - kFloorDb) / -kFloorDb));
}

// createMeter({label, silentText, format(dB)}) → {el, set(left, right), draw(t) → still moving, resize()}
function createMeter({ label, silentText, format }) {
  const canvas = h("canvas", {
    class: "meter",
    role: "meter",
    "aria-label": label,
    "aria-valuemin": String(kFloorDb),
    "aria-valuemax": "0",
    "aria-valuenow": String(kFloorDb),
    "aria-valuetext": silentText,
  });
  const g = canvas.getContext("2d");
  const channels = [0, 1].map(() => ({ level: 0, peak: 0, peakAt: 0, clipAt: -Infinity }));
  let vertical = false;
  let spokenAt = -Infinity;
  let spoken = "";
  let speakTimer = 0;

  function set(left, right) {
    const t = now();
    [left, right].forEach((level, i) => {
      const c = channels[i];
      c.level = Number.isFinite(level) && level > 0 ? level : 0;
      const pos = levelPosition(c.level);
      if (pos >= c.peak) {
        c.peak = pos;
        c.peakAt = t;
      }
      if (c.level >= 1) c.clipAt = t; // full scale: Live gives no level above it
    });
    speak(t);
  }

  // Tells the level now, or once the calm interval has passed, so the last level (silence
  // after a stop) is always told.
  function speak(t) {
    if (t - spokenAt < kSpokenEveryMs) {
      if (!speakTimer) speakTimer = setTimeout(() => {
        speakTimer = 0;
        speak(now());
      }, kSpokenEveryMs - (t - spokenAt));
      return;
    }
    spokenAt = t;
    const loudest = Math.max(channels[0].level, channels[1].level);
    const d = db(loudest);
    const text = d === -Infinity ? silentText : format(d);
    if (text === spoken) return;
    spoken = text;
    canvas.setAttribute("aria-valuenow", String(d === -Infinity ? kFloorDb : Math.round(Math.max(kFloorDb, d))));
    canvas.setAttribute("aria-valuetext", text);
  }

  function resize() {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    canvas.height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    vertical = canvas.height > canvas.width;
  }

  // One bar: along the length from 0 to `pos`, across from `a` to `b`.
  function bar(length, across, from, to, a, b, color) {
    if (to <= from) return;
    g.fillStyle = color;
    if (vertical) g.fillRect(a * across, length * (1 - to), (b - a) * across, length * (to - from));
    else g.fillRect(length * from, a * across, length * (to - from), (b - a) * across);
  }

  function draw(t) {
    const length = vertical ? canvas.height : canvas.width;
    const across = vertical ? canvas.width : canvas.height;
    const clipSize = Math.max(2, Math.round(length * 0.04)) / length;
    g.clearRect(0, 0, canvas.width, canvas.height);
    let moving = false;
    channels.forEach((c, i) => {
      const a = i === 0 ? 0 : 0.55;
      const b = i === 0 ? 0.45 : 1;
      const top = 1 - clipSize;
      const pos = levelPosition(c.level) * top;
      bar(length, across, 0, top, a, b, kColors.off);
      bar(length, across, 0, Math.min(pos, kWarnAt * top), a, b, kColors.low);
      bar(length, across, kWarnAt * top, Math.min(pos, kHotAt * top), a, b, kColors.warn);
      bar(length, across, kHotAt * top, pos, a, b, kColors.hot);
      const held = t - c.peakAt;
      if (held > kPeakHoldMs) c.peak = Math.max(levelPosition(c.level), c.peak - (held - kPeakHoldMs) * kPeakFallPerMs);
      if (c.peak > 0) {
        const p = c.peak * top;
        bar(length, across, Math.max(0, p - 0.015), p, a, b, kColors.peak);
      }
      const clipped = t - c.clipAt < kClipShowMs;
      bar(length, across, top, 1, a, b, clipped ? kColors.clip : kColors.off);
      moving = moving || c.peak > levelPosition(c.level) || clipped;
    });
    return moving;
  }

  return { el: canvas, set, draw, resize, destroy: () => clearTimeout(speakTimer) };
}

// A screen's meters by key (a track index, "master"): feed(levels) with Live's pushed message,
// destroy() when the screen goes.
export function createMeterBoard({ silentText, format }) {
  const meters = new Map();
  const dirty = new Set();
  let frame = 0;
  const observer = new ResizeObserver((entries) => {
    for (const e of entries) {
      const m = [...meters.values()].find((x) => x.el === e.target);
      if (!m) continue;
      m.resize();
      dirty.add(m);
    }
    schedule();
  });

  function schedule() {
    if (!frame && dirty.size) frame = requestAnimationFrame(paint);
  }

  function paint(t) {
    frame = 0;
    const drawn = [...dirty];
    dirty.clear();
    for (const m of drawn) if (m.draw(t)) dirty.add(m); // a falling peak or a clip light draws on
    schedule();
  }

  return {
    add(key, label) {
      const m = createMeter({ label, silentText, format });
      meters.set(key, m);
      observer.observe(m.el);
      return m.el;
    },
    // Live's "meters" message: levels of the tracks from "first" on, and of the master.
    feed(msg) {
      const first = Number.isInteger(msg.first) ? msg.first : 0;
      (Array.isArray(msg.levels) ? msg.levels : []).forEach((pair, k) => {
        const m = meters.get(first + k);
        if (!m || !Array.isArray(pair)) return;
        m.set(Number(pair[0]), Number(pair[1]));
        dirty.add(m);
      });
      const master = meters.get("master");
      if (master && Array.isArray(msg.master)) {
        master.set(Number(msg.master[0]), Number(msg.master[1]));
        dirty.add(master);
      }
      schedule();
    },
    clear() {
      observer.disconnect();
      for (const m of meters.values()) m.destroy();
      meters.clear();
      dirty.clear();
    },
    destroy() {
      cancelAnimationFrame(frame);
      frame = 0;
      this.clear();
    },
  };
}
