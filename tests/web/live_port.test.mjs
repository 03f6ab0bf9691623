// A web page opened in the browser on Live's machine cannot command Live through the port of its
// control script (the simulator stands in for it here). Pages from another local web server, from
// another host name and from a site on the internet send what a browser lets any page send with no
// preflight: a text/plain form and a no-cors fetch whose bodies are Live commands. Chromium carries
// each to the port, the connection is closed there unanswered because it does not open as the
// bridge does, and the set read afterwards by a client that shows the bridge's secret is as it was.
import http from 'node:http';
import { chromium } from '@playwright/test';
import { test, expect } from './fixtures.mjs';
import { Rig } from './rig.mjs';

// Host names of other sites, which this browser resolves to this machine.
const kOtherHost = 'pages-elsewhere.example';
const kInternetHost = 'site-on-the-internet.example';
// What Chromium reports for a connection the peer closed without answering: its FIN before any
// byte (empty), or its RST when the request's bytes were still unread at the close (reset).
const kClosedUnanswered = ['net::ERR_EMPTY_RESPONSE', 'net::ERR_CONNECTION_RESET'];

// A plain page on 127.0.0.1 at a port of its own: another origin than the simulator's.
async function startPageServer() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><meta charset="utf-8"><title>Ailleurs</title><p>Une page quelconque</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

// The outcome Chromium saw for the next request of `page` to `target`: its failure text, or
// 'answered' when an answer came back.
function outcomeOf(page, target) {
  const mine = (r) => r.url().startsWith(target);
  return Promise.race([
    page.waitForEvent('requestfailed', mine).then((r) => r.failure()?.errorText ?? 'failed'),
    page.waitForEvent('requestfinished', mine).then(() => 'answered'),
  ]);
}

// The page leaves for `target` with a form whose body is "name=value", nothing escaped: the name
// is the whole command. A navigation of the page itself, which Chromium lets reach this machine
// even from a site on the internet.
const formPost = (command) => (page, target) => page.evaluate(({ action, name }) => {
  const form = document.createElement('form');
  Object.assign(form, { method: 'post', enctype: 'text/plain', action });
  const field = document.createElement('input');
  Object.assign(field, { type: 'hidden', name, value: '' });
  form.append(field);
  document.body.append(form);
  form.submit();
}, { action: target, name: JSON.stringify(command) });

const noCorsFetch = (body) => (page, target) => page.evaluate(({ url, text }) => {
  fetch(url, { method: 'POST', mode: 'no-cors', body: text }).catch(() => {});
}, { url: target, text: body });

const setTempo = formPost({ params: { tempo: 55.5 }, type: 'set_tempo' });
const deleteTrack = noCorsFetch('{"params":{"track_index":0},"type":"delete_track"}');

// Where each page comes from: `page` names its server (the loopback one, or the one Chromium is
// told counts as a public address), `host` the name in its address.
const kRows = [
  { from: 'another local web server', page: 'loopback', host: '127.0.0.1', send: setTempo, what: 'a text/plain form sets the tempo' },
  { from: 'another local web server', page: 'loopback', host: '127.0.0.1', send: deleteTrack, what: 'a no-cors fetch deletes the first track' },
  { from: 'another host', page: 'loopback', host: kOtherHost, send: setTempo, what: 'a text/plain form sets the tempo' },
  { from: 'another host', page: 'loopback', host: kOtherHost, send: deleteTrack, what: 'a no-cors fetch deletes the first track' },
  // Its fetch is not here: Chromium itself refuses a public page's fetch to a loopback address.
  { from: 'a site on the internet', page: 'public', host: kInternetHost, send: setTempo, what: 'a text/plain form sets the tempo' },
];

test('pages from another local server, another host or the internet cannot command Live through its port', async ({ launchOptions }, testInfo) => {
  const rig = new Rig();
  const servers = { loopback: await startPageServer(), public: await startPageServer() };
  const portOf = (name) => servers[name].address().port;
  let browser;
  try {
    await rig.start();
    const hostRules = [kOtherHost, kInternetHost].map((h) => `MAP ${h} 127.0.0.1`).join(', ');
    browser = await chromium.launch({
      ...launchOptions,
      args: [
        ...(launchOptions.args ?? []),
        `--host-resolver-rules=${hostRules}`,
        `--ip-address-space-overrides=127.0.0.1:${portOf('public')}=public`,
      ],
    });
    const before = await rig.simCommand('get_session_info');
    await rig.resetSimLog();
    const target = `http://127.0.0.1:${rig.simPort}/`;

    // What Chromium saw of each row: all must reach the port (none refused by the browser
    // itself) and be closed there unanswered.
    const seen = [];
    for (const row of kRows) {
      const name = `${row.what}, from ${row.from}`;
      await test.step(name, async () => {
        const context = await browser.newContext();
        try {
          const page = await context.newPage();
          await page.goto(`http://${row.host}:${portOf(row.page)}/`);
          const outcome = outcomeOf(page, target);
          await row.send(page, target);
          const text = await outcome;
          seen.push({ row: name, outcome: kClosedUnanswered.includes(text) ? 'closed unanswered' : text });
        } finally {
          await context.close();
        }
      });
    }

    // Each outcome came once the simulator had read the request and acted on it or not: the set
    // is read only now.
    const after = await rig.simCommand('get_session_info');
    expect({ tempo: after.tempo, tracks: after.track_count }).toEqual({ tempo: before.tempo, tracks: before.track_count });
    const carriedOut = (await rig.simLog()).map((c) => c.type).filter((t) => t === 'set_tempo' || t === 'delete_track');
    expect(carriedOut).toEqual([]);
    expect(seen).toEqual(seen.map(({ row }) => ({ row, outcome: 'closed unanswered' })));
  } catch (e) {
    await testInfo.attach('bridge and simulator output', { body: rig.output(), contentType: 'text/plain' });
    throw e;
  } finally {
    await browser?.close();
    await Promise.all(Object.values(servers).map((s) => new Promise((resolve) => s.close(resolve))));
    await rig.stop();
  }
});
