// The interface's two languages: French by default, as the bridge's own messages are, and English
// when the browser prefers it. Each module registers its own texts with defineTexts.
const texts = { fr: {}, en: {} };

function preferredLanguage() {
  const langs = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "fr"];
  for (const tag of langs) {
    const base = String(tag).toLowerCase().split("-")[0];
    if (base === "fr" || base === "en") return base;
  }
  return "fr";
}

export const lang = preferredLanguage();
document.documentElement.lang = lang;

// defineTexts({fr: {key: "…"}, en: {key: "…"}}); later definitions of a key win.
export function defineTexts(table) {
  for (const l of Object.keys(texts)) Object.assign(texts[l], table[l] || {});
}

// t("mixer.volume", {n: 2}) → the text in the current language, {n} replaced; the key itself when
// a text is missing so that a gap shows up instead of an empty label.
export function t(key, vars = {}) {
  const text = texts[lang][key] ?? texts.fr[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (_, name) => (name in vars ? String(vars[name]) : `{${name}}`));
}
