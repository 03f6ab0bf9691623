// The pairing page: asks the bridge for its LAN address and shows the QR code a phone scans.
// The address with the PIN exists only inside the QR image; the page shows the LAN address
// without it. When done, <body data-state> is "ready", "refused" or "error".

const TEXTS = {
  fr: {
    title: 'Appairer un téléphone',
    hint: "Scannez ce code avec l'appareil photo du téléphone, sur le même réseau Wi-Fi que ce Mac.",
    qrAlt: "Code QR de l'adresse du pont",
    addressLabel: 'Adresse sur le réseau local :',
    noLan: "Aucune adresse de réseau local trouvée : reliez ce Mac au Wi-Fi, puis rechargez la page.",
    unreachable: 'Le pont ne répond pas.',
    failed: (status) => `Le pont a refusé la demande (HTTP ${status}).`,
  },
  en: {
    title: 'Pair a phone',
    hint: "Scan this code with the phone's camera, on the same Wi-Fi network as this Mac.",
    qrAlt: "QR code of the bridge's address",
    addressLabel: 'Address on the local network:',
    noLan: 'No local network address found: connect this Mac to Wi-Fi, then reload the page.',
    unreachable: 'The bridge does not answer.',
    failed: (status) => `The bridge refused the request (HTTP ${status}).`,
  },
};

const PAIR_API = '/api/pair';
const QR_IMAGE = '/api/pair/qr.svg';
// What get_lan_ip answers when the Mac has no LAN address: phones cannot reach that.
const NO_LAN_HOST = '127.0.0.1';

function prefersEnglish() {
  const first = (navigator.languages && navigator.languages[0]) || navigator.language || '';
  return first.toLowerCase().startsWith('en');
}

const lang = prefersEnglish() ? 'en' : 'fr';
const t = TEXTS[lang];
const $ = (id) => document.getElementById(id);

function applyLanguage() {
  document.documentElement.lang = lang;
  document.title = `${t.title} — Corvalink`;
  $('pair-title').textContent = t.title;
  $('pair-hint').textContent = t.hint;
  $('pair-qr').alt = t.qrAlt;
  $('pair-address-label').textContent = t.addressLabel;
}

function showError(text, state) {
  $('pair-hint').hidden = true;
  const box = $('pair-error');
  box.textContent = text;
  box.hidden = false;
  document.body.dataset.state = state;
}

// A bridge started with its own token wants it even from this machine: use the one the app
// stored, if any (the image cannot carry a header, so it goes in the query).
function storedToken() {
  try {
    return localStorage.getItem('corvalink.pin') || '';
  } catch {
    return '';
  }
}

function showCode(lanUrl) {
  const token = storedToken();
  $('pair-qr').src = token ? `${QR_IMAGE}?token=${encodeURIComponent(token)}` : QR_IMAGE;
  $('pair-code').hidden = false;
  $('pair-lan-url').textContent = lanUrl;
  $('pair-address').hidden = false;
  if (new URL(lanUrl).hostname === NO_LAN_HOST) {
    $('pair-warning').textContent = t.noLan;
    $('pair-warning').hidden = false;
  }
  document.body.dataset.state = 'ready';
}

async function load() {
  let response;
  try {
    const token = storedToken();
    response = await fetch(PAIR_API, { cache: 'no-store', headers: token ? { 'x-corvalink-token': token } : {} });
  } catch {
    return showError(t.unreachable, 'error');
  }
  const body = await response.json().catch(() => ({}));
  // The bridge's own refusal (this page opened from another machine) is shown as it is written.
  if (response.status === 403 && typeof body.error === 'string') return showError(body.error, 'refused');
  if (!response.ok || typeof body.lan_url !== 'string') return showError(t.failed(response.status), 'error');
  showCode(body.lan_url);
}

applyLanguage();
load();
