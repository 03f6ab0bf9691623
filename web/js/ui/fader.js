// One fader for volume, pan, sends and device parameters. It moves by the finger's displacement
// (never to where the finger landed, so a tap changes nothing), sticks for a short stretch at its
// detent, hands moves to onInput at most once per 20 ms and the final value to onCommit on release,
// then holds its own value briefly so that late echoes and telemetry cannot pull it back.
import { h, useStyle } from "../core/dom.js";
import { clamp } from "../core/values.js";

useStyle("/css/fader.css");

const kThrottleMs = 20; // at most ~50 moves a second reach the socket
const kHoldMs = 600; // after release the store's values are ignored this long
const kSlopPx = 4; // a finger that wanders less than this is tapping, not dragging
const kDetentBand = 0.05; // share of the travel over which the value stays at the detent
const kDoubleTapMs = 320; // two taps closer than this reset the fader to its detent
const kKeyRestMs = 400; // keyboard steps are committed once the keys have rested this long
const kKeySteps = 100; // arrow keys cross the whole range in this many steps
const kPageSteps = 10; // one PageUp/PageDown is this many arrow steps

const now = () => performance.now();

// createFader({kind, track, label, min, max, value, detent, quantized, step, fillFrom, caption,
//   data, format(v), onInput(v), onCommit(v), allowed() → bool, onDenied()})
// → {el (the whole control), slider (the element touched), value, set(v), setLabel(text), destroy()}
// kind is "vol" | "pan" | "send" | "param" (the slider's data-fader); fillFrom "detent" draws the
// bar from the detent (pan) instead of from the minimum.
export function createFader(opts) {
  const min = Number(opts.min ?? 0);
  const max = Number(opts.max ?? 1) > min ? Number(opts.max ?? 1) : min + 1;
  const range = max - min;
  const quantized = opts.quantized === true;
  const hasDetent = typeof opts.detent === "number" && opts.detent >= min && opts.detent <= max;
  const detent = hasDetent ? opts.detent : null;
  const band = hasDetent ? kDetentBand : 0;
  const dn = hasDetent ? (detent - min) / range : 0; // the detent on the 0..1 scale
  const step = opts.step > 0 ? opts.step : quantized ? 1 : range / kKeySteps;
  const format = opts.format || ((v) => String(Math.round(v * 100) / 100));
  const allowed = opts.allowed || (() => true);
  const decimals = Math.max(0, 4 - Math.floor(Math.log10(range)));

  let value = tidy(Number(opts.value ?? min));
  let gesture = null; // {id, x, y, start (travel), length, vertical, engaged, startValue}
  let sentInput = false; // onInput ran during the current gesture or key burst
  let pending = false; // a move waits for the throttle
  let throttleTimer = 0;
  let lastSentAt = -Infinity;
  let holdUntil = 0;
  let keyTimer = 0;
  let lastTapAt = -Infinity;

  const fill = h("span", { class: "fader-fill", "aria-hidden": "true" });
  const thumb = h("span", { class: "fader-thumb", "aria-hidden": "true" });
  const mark = hasDetent ? h("span", { class: "fader-detent", "aria-hidden": "true" }) : null;
  const slider = h(
    "div",
    {
      class: "fader-track",
      role: "slider",
      tabindex: "0",
      "aria-label": opts.label,
      "aria-valuemin": String(min),
      "aria-valuemax": String(max),
      "data-fader": opts.kind,
      "data-track": opts.track ?? false,
      onpointerdown: down,
      onpointermove: move,
      onpointerup: up,
      onpointercancel: up,
      onlostpointercapture: up,
      onkeydown: key,
    },
    mark,
    fill,
    thumb,
  );
  for (const [k, v] of Object.entries(opts.data || {})) slider.dataset[k] = String(v);
  if (hasDetent) slider.style.setProperty("--detent", dn.toFixed(4));
  const readout = h("span", { class: "fader-value", "aria-hidden": "true" });
  const el = h(
    "div",
    { class: `fader fader-${opts.kind}` },
    opts.caption ? h("span", { class: "fader-caption", "aria-hidden": "true", text: opts.caption }) : null,
    slider,
    readout,
  );

  // The slider's orientation follows its shape, which the screen's style sheet decides.
  const orient = () => {
    const r = slider.getBoundingClientRect();
    const vertical = r.height > r.width;
    slider.dataset.orient = vertical ? "v" : "h";
    slider.setAttribute("aria-orientation", vertical ? "vertical" : "horizontal");
    return vertical;
  };
  const resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(orient) : null;
  if (resizeObserver) resizeObserver.observe(slider);

  // Values keep about four significant digits of the range: short messages, exact read-outs.
  function tidy(v) {
    if (!Number.isFinite(v)) v = hasDetent ? detent : min;
    v = clamp(v, min, max);
    return quantized ? Math.round(v) : Number(v.toFixed(decimals));
  }

  // Travel is the finger's axis: the 0..1 scale with the detent band inserted at the detent.
  function toTravel(v) {
    const n = (v - min) / range;
    if (!hasDetent) return n;
    if (Math.abs(n - dn) < 1e-9) return dn + band / 2;
    return n < dn ? n : n + band;
  }

  function fromTravel(t) {
    t = clamp(t, 0, 1 + band);
    let n = t;
    if (hasDetent) n = t < dn ? t : t <= dn + band ? dn : t - band;
    return tidy(min + n * range);
  }

  function render() {
    const pos = (value - min) / range;
    const origin = opts.fillFrom === "detent" && hasDetent ? dn : 0;
    slider.style.setProperty("--pos", pos.toFixed(4));
    slider.style.setProperty("--lo", Math.min(pos, origin).toFixed(4));
    slider.style.setProperty("--hi", Math.max(pos, origin).toFixed(4));
    slider.setAttribute("aria-valuenow", String(value));
    const text = format(value);
    slider.setAttribute("aria-valuetext", text);
    readout.textContent = text;
    slider.classList.toggle("at-detent", hasDetent && value === detent);
  }

  function busy() {
    return gesture !== null || keyTimer !== 0 || now() < holdUntil;
  }

  // Throttled hand-over of moves: the first at once, then at most one per kThrottleMs, always
  // ending on the newest value.
  function scheduleInput() {
    pending = true;
    if (throttleTimer) return;
    const wait = lastSentAt + kThrottleMs - now();
    if (wait <= 0) flushInput();
    else throttleTimer = setTimeout(flushInput, wait);
  }

  function flushInput() {
    throttleTimer = 0;
    if (!pending) return;
    pending = false;
    lastSentAt = now();
    sentInput = true;
    if (opts.onInput) opts.onInput(value);
  }

  function commit() {
    clearTimeout(throttleTimer);
    throttleTimer = 0;
    pending = false;
    sentInput = false;
    holdUntil = now() + kHoldMs;
    if (opts.onCommit) opts.onCommit(value);
  }

  function change(v) {
    v = tidy(v);
    if (v === value) return false;
    value = v;
    render();
    return true;
  }

  function down(e) {
    if (gesture || (e.pointerType === "mouse" && e.button !== 0)) return;
    if (!allowed()) {
      if (opts.onDenied) opts.onDenied();
      return;
    }
    e.preventDefault();
    slider.focus({ preventScroll: true });
    const vertical = orient();
    const r = slider.getBoundingClientRect();
    gesture = {
      id: e.pointerId,
      x: e.clientX,
      y: e.clientY,
      start: toTravel(value),
      length: Math.max(1, vertical ? r.height : r.width),
      vertical,
      engaged: false,
      startValue: value,
    };
    try {
      slider.setPointerCapture(e.pointerId);
    } catch {
      // The pointer is already gone; its up event ends the gesture.
    }
  }

  function move(e) {
    if (!gesture || e.pointerId !== gesture.id) return;
    const along = gesture.vertical ? gesture.y - e.clientY : e.clientX - gesture.x;
    if (!gesture.engaged) {
      if (Math.abs(along) < kSlopPx) return;
      // Measure from here so that crossing the slop does not make the value jump.
      gesture.engaged = true;
      gesture.x = e.clientX;
      gesture.y = e.clientY;
      return;
    }
    if (change(fromTravel(gesture.start + along / gesture.length))) scheduleInput();
  }

  function up(e) {
    if (!gesture || e.pointerId !== gesture.id) return;
    const g = gesture;
    gesture = null;
    if (g.engaged) {
      if (sentInput || pending || value !== g.startValue) commit();
      return;
    }
    // A tap: nothing is sent, unless it is the second of a double tap on a fader with a detent.
    const t = now();
    if (hasDetent && e.type === "pointerup" && t - lastTapAt < kDoubleTapMs) {
      lastTapAt = -Infinity;
      if (change(detent)) commit();
      return;
    }
    lastTapAt = t;
  }

  function key(e) {
    let v;
    switch (e.key) {
      case "ArrowUp":
      case "ArrowRight": v = value + step; break;
      case "ArrowDown":
      case "ArrowLeft": v = value - step; break;
      case "PageUp": v = value + step * kPageSteps; break;
      case "PageDown": v = value - step * kPageSteps; break;
      case "Home": v = min; break;
      case "End": v = max; break;
      default: return;
    }
    e.preventDefault();
    if (!allowed()) {
      if (opts.onDenied) opts.onDenied();
      return;
    }
    // A step that crosses the detent stops on it.
    if (hasDetent && (value - detent) * (v - detent) < 0) v = detent;
    if (!change(v)) return;
    scheduleInput();
    clearTimeout(keyTimer);
    keyTimer = setTimeout(() => {
      keyTimer = 0;
      commit();
    }, kKeyRestMs);
  }

  render();
  return {
    el,
    slider,
    get value() {
      return value;
    },
    // Whether a finger or the keyboard is moving it right now.
    get touched() {
      return gesture !== null || keyTimer !== 0;
    },
    // A value from the store: ignored while the fader is touched, stepped or just released.
    set(v) {
      if (busy()) return;
      change(Number(v));
    },
    setLabel(text) {
      if (slider.getAttribute("aria-label") !== text) slider.setAttribute("aria-label", text);
    },
    // Dims the fader when moves would be refused; a touch then calls onDenied instead.
    setEnabled(on) {
      if (on) slider.removeAttribute("aria-disabled");
      else slider.setAttribute("aria-disabled", "true");
    },
    destroy() {
      clearTimeout(throttleTimer);
      clearTimeout(keyTimer);
      if (resizeObserver) resizeObserver.disconnect();
    },
  };
}
