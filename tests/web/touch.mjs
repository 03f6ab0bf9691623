// Real touches for browser tests, dispatched through the DevTools protocol so that the page gets
// touchstart/touchmove/touchend (and the pointer events derived from them) as from a finger, and
// the WebSocket frames a page exchanges, collected for assertions.

const sessions = new WeakMap();

async function cdp(page) {
  let session = sessions.get(page);
  if (!session) {
    session = await page.context().newCDPSession(page);
    sessions.set(page, session);
  }
  return session;
}

function touch(session, type, points) {
  return session.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(({ x, y }) => ({ x, y, id: 1 })) });
}

// One finger down and up at (x, y), in CSS pixels of the viewport.
export async function tapAt(page, x, y) {
  const session = await cdp(page);
  await touch(session, 'touchStart', [{ x, y }]);
  await touch(session, 'touchEnd', []);
}

// One finger down at `from`, held `holdMs`, moved to `to` in `steps` equal moves, then lifted.
export async function touchDrag(page, from, to, { steps = 10, holdMs = 0 } = {}) {
  const session = await cdp(page);
  await touch(session, 'touchStart', [from]);
  if (holdMs > 0) await new Promise((r) => setTimeout(r, holdMs));
  for (let i = 1; i <= steps; ++i) {
    const x = from.x + ((to.x - from.x) * i) / steps;
    const y = from.y + ((to.y - from.y) * i) / steps;
    await touch(session, 'touchMove', [{ x, y }]);
  }
  await touch(session, 'touchEnd', []);
}

// One finger put down at `at` and kept there: move(to) slides it, lift() takes it away.
export async function holdFinger(page, at) {
  const session = await cdp(page);
  await touch(session, 'touchStart', [at]);
  return {
    move: (to) => touch(session, 'touchMove', [to]),
    lift: () => touch(session, 'touchEnd', []),
  };
}

// The text frames the page sends and receives on its WebSockets from now on (call it before
// the page opens its socket). Each entry: {dir: 'sent'|'received', text, data}, `data` the parsed
// JSON or null.
export function wsFrames(page) {
  const frames = [];
  const record = (dir) => ({ payload }) => {
    if (typeof payload !== 'string') return;
    let data = null;
    try { data = JSON.parse(payload); } catch { /* not JSON: kept as text */ }
    frames.push({ dir, text: payload, data });
  };
  page.on('websocket', (ws) => {
    ws.on('framesent', record('sent'));
    ws.on('framereceived', record('received'));
  });
  return {
    all: frames,
    sent: () => frames.filter((f) => f.dir === 'sent').map((f) => f.data ?? f.text),
    received: () => frames.filter((f) => f.dir === 'received').map((f) => f.data ?? f.text),
    // The first frame (parsed message, or text) in direction `dir` that `predicate` accepts.
    async waitFor(predicate, { dir = 'sent', timeoutMs = 10_000 } = {}) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const hit = frames.find((f) => f.dir === dir && predicate(f.data ?? f.text));
        if (hit) return hit.data ?? hit.text;
        if (Date.now() > deadline) throw new Error(`no matching ${dir} WebSocket frame within ${timeoutMs} ms`);
        await new Promise((r) => setTimeout(r, 25));
      }
    },
  };
}
