// Small DOM builder used by every view: h("button", {class: "x", onclick: fn}, "text").
// Props: class, text, html is deliberately absent (text only, never markup from the network),
// on<event> handlers, aria-*/data-*/role and plain attributes; `false`/null props are skipped.
export function h(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === false || value === null || value === undefined) continue;
    if (key === "class") el.className = value;
    else if (key === "text") el.textContent = value;
    else if (key === "style" && typeof value === "object") setStyle(el, value);
    else if (key.startsWith("on") && typeof value === "function") el.addEventListener(key.slice(2), value);
    else if (key in el && !key.includes("-") && typeof value !== "string") el[key] = value;
    else el.setAttribute(key, value === true ? "" : String(value));
  }
  append(el, children);
  return el;
}

// Custom properties (--track-color) need setProperty; plain assignment ignores them.
function setStyle(el, styles) {
  for (const [name, v] of Object.entries(styles)) {
    if (name.startsWith("--")) el.style.setProperty(name, v);
    else el.style[name] = v;
  }
}

function append(el, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
}

// Replaces an element's children.
export function fill(el, ...children) {
  el.replaceChildren();
  append(el, children);
  return el;
}

// Live colour integers (0xRRGGBB) as CSS colours.
export function liveColor(value, fallback = "#3a3a44") {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return "#" + (value & 0xffffff).toString(16).padStart(6, "0");
}

// Links a screen's own style sheet once (screens load theirs when their module loads).
export function useStyle(href) {
  if (document.querySelector(`link[rel="stylesheet"][href="${href}"]`)) return;
  document.head.append(h("link", { rel: "stylesheet", href }));
}
