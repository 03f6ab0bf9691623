// The real bridge and simulator for one browser test (or one benchmark): both started on
// system-chosen ports, the bridge from a temporary copy beside the current web/ sources, with a
// HOME of its own that the simulator shares; the simulator's command log read over its TCP
// protocol, as a client that shows the bridge's secret.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import dgram from 'node:dgram';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const buildDir = path.resolve(process.env.CORVALINK_BUILD_DIR || path.join(repoRoot, 'build'));
// The bridge built for Windows (its .exe), run under Wine in place of the one built here.
const windowsBridge = process.env.CORVALINK_TEST_BRIDGE_EXE || '';

const kReadyTimeoutMs = 15_000;   // a cold start on a loaded machine takes well under a second
const kStopTimeoutMs = 5_000;     // after SIGTERM, before SIGKILL
const kSimReplyTimeoutMs = 10_000;
const kPollMs = 50;

const kBridgeReady = /ready on http:\/\/[^ :]+:(\d+)/;
const kSimReady = /ready on 127\.0\.0\.1:(\d+) \(udp (\d+)/;

// A UDP port on 127.0.0.1 that nothing holds now: where the simulator pushes and this rig's
// bridge listens, so that rigs side by side keep their pushes apart.
async function freeUdpPort() {
  const socket = dgram.createSocket('udp4');
  await new Promise((resolve, reject) => {
    socket.once('error', reject);
    socket.bind(0, '127.0.0.1', resolve);
  });
  const { port } = socket.address();
  await new Promise((resolve) => socket.close(resolve));
  return port;
}

// The environment of a child without any of the variables that would change what the bridge
// does (a token, a port or a Live host set in the caller's shell).
function cleanEnv(extra) {
  const env = {};
  for (const [k, v] of Object.entries(process.env)) {
    if (!/^(CORVALINK_|TESSARUNE_|ABLETON_)/.test(k)) env[k] = v;
  }
  return { ...env, ...extra };
}

// A started child whose output is kept, and a wait for the first line matching `pattern`.
function startProcess(file, args, { env, cwd }) {
  const child = spawn(file, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '' };
  child.stdout.setEncoding('utf8');
  child.stderr.setEncoding('utf8');
  let spawnError = null;
  // A child that could not be started never exits: report it as exited so that waits end.
  child.on('error', (e) => { spawnError = e; child.emit('exit', null, null); });
  child.stdout.on('data', (d) => { out.stdout += d; });
  child.stderr.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const name = path.basename(file);
  // Resolves with the match once stdout holds a line matching `pattern`; rejects when the child
  // exits first or the time-out passes.
  const ready = (pattern) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const m = out.stdout.match(pattern);
        if (m) done(() => resolve(m));
      };
      const onExit = (code, signal) =>
        done(() => reject(new Error(`${name} ${spawnError ? `could not start: ${spawnError.message}` : `exited (${signal || code}) before it was ready`}:\n${out.stderr}${out.stdout}`)));
      const timer = setTimeout(
        () => done(() => reject(new Error(`${name} did not get ready in ${kReadyTimeoutMs} ms:\n${out.stderr}`))),
        kReadyTimeoutMs);
      function done(settle) {
        clearTimeout(timer);
        child.stdout.off('data', check);
        child.off('exit', onExit);
        settle();
      }
      child.stdout.on('data', check);
      child.on('exit', onExit);
      check();
    });
  return { child, out, exited, ready };
}

async function stopProcess(proc) {
  if (!proc || proc.child.pid === undefined || proc.child.exitCode !== null || proc.child.signalCode !== null) return;
  proc.child.kill('SIGTERM');
  const timer = setTimeout(() => proc.child.kill('SIGKILL'), kStopTimeoutMs);
  await proc.exited;
  clearTimeout(timer);
}

// The opening every client of the simulator's command port makes, as the bridge does: a hello,
// then the proof that it holds the bridge's secret, HMAC-SHA1 keyed by the secret's hex text over
// this context and the challenge of the hello's reply.
const kProofContext = 'corvalink-live:';

// One request on a fresh connection to the simulator's command port, after the opening with the
// secret held in `secretFile`: {"type","params"} out, its JSON reply line back. A refused opening
// throws with the simulator's words.
export async function simRequest(port, type, params, secretFile) {
  const secret = (await fs.readFile(secretFile, 'utf8')).split('\n')[0];
  const socket = net.connect({ host: '127.0.0.1', port });
  const lines = readline.createInterface({ input: socket })[Symbol.asyncIterator]();
  const exchange = async (request) => {
    socket.write(JSON.stringify(request));
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`simulator: no reply to ${request.type}`)), kSimReplyTimeoutMs);
    });
    try {
      const line = await Promise.race([lines.next(), late]);
      if (line.done) throw new Error(`simulator closed the connection before answering ${request.type}`);
      return JSON.parse(line.value);
    } finally {
      clearTimeout(timer);
    }
  };
  try {
    const hello = await exchange({ params: { client: 'corvalink-bridge', protocol: 1 }, type: 'hello' });
    if (hello.status !== 'success') throw new Error(`simulator refused the hello: ${hello.message}`);
    const proof = crypto.createHmac('sha1', secret).update(kProofContext + hello.result.challenge).digest('hex');
    const proved = await exchange({ params: { proof }, type: 'prove' });
    if (proved.status !== 'success') throw new Error(`simulator refused the proof: ${proved.message}`);
    return await exchange({ params, type });
  } finally {
    socket.destroy();
  }
}

export class Rig {
  // Starts the simulator (demo set) and a bridge on it; `start()` must be awaited before use.
  constructor({ set = 'demo' } = {}) {
    this.set = set;
    this.sim = null;
    this.bridge = null;
    this.tmp = null;
    this.port = 0;
    this.pin = '';
  }

  get url() { return `http://127.0.0.1:${this.port}`; }
  appUrl(p = '/') { return `${this.url}${p}#pin=${this.pin}`; }

  async start() {
    this.tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'corvalink-web-'));
    this.home = path.join(this.tmp, 'home');
    this.appDir = path.join(this.tmp, 'app');
    await fs.mkdir(this.home);
    this.liveSecretFile = path.join(this.home, '.corvalink', 'live-secret');
    // The bridge serves the folder it is started from when index.html is there: a copy of the
    // binary beside the web sources as they are now, not as the last build copied them.
    await fs.cp(path.join(repoRoot, 'web'), this.appDir, { recursive: true });
    this.bridgeFile = path.join(this.appDir, windowsBridge ? 'corvalink-bridge.exe' : 'corvalink-bridge');
    await fs.copyFile(windowsBridge || path.join(buildDir, 'bin', 'corvalink-bridge'), this.bridgeFile);
    await fs.chmod(this.bridgeFile, 0o755);

    this.pushPort = await freeUdpPort();
    this.sim = startProcess(path.join(buildDir, 'bin', 'corvalink-live-sim'),
      ['--port', '0', '--udp-port', '0', '--set', this.set, '--push-port', String(this.pushPort)],
      // The bridge's HOME: the simulator reads the Live secret the bridge writes there at its first
      // start (at every hello, so a bridge started after it is known at once).
      { env: cleanEnv({ HOME: this.home }), cwd: this.tmp });
    const m = await this.sim.ready(kSimReady);
    this.simPort = Number(m[1]);
    this.simUdpPort = Number(m[2]);
    await this.startBridge(0);
    this.pin = (await fs.readFile(path.join(this.home, '.corvalink', 'pin.txt'), 'utf8')).split('\n')[0].trim();
  }

  async startBridge(port) {
    const [file, args] = windowsBridge ? ['wine', [this.bridgeFile]] : [this.bridgeFile, []];
    this.bridge = startProcess(file, args, {
      cwd: this.appDir,
      env: cleanEnv({
        HOME: this.home,
        // Wine gives Windows programs a HOME-less environment; WINEHOME reaches them as HOME.
        ...(windowsBridge ? { WINEHOME: this.home, WINEDEBUG: '-all' } : {}),
        CORVALINK_PORT: String(port),
        CORVALINK_NO_BONJOUR: '1',
        CORVALINK_NO_MIDI: '1',
        CORVALINK_PUSH_PORT: String(this.pushPort),
        ABLETON_HOST: '127.0.0.1',
        ABLETON_PORT: String(this.simPort),
        ABLETON_UDP_PORT: String(this.simUdpPort),
      }),
    });
    const m = await this.bridge.ready(kBridgeReady);
    this.port = Number(m[1]);
  }

  // Stops the bridge; resumeBridge starts it again on the same port with the same HOME (and so
  // PIN), so a page left open meets an outage as long as the test wants.
  async stopBridge() {
    await stopProcess(this.bridge);
  }

  async resumeBridge() {
    await this.startBridge(this.port);
  }

  // The reply's "result" of a simulator command; an error reply throws with its message.
  async simCommand(type, params = {}) {
    const reply = await simRequest(this.simPort, type, params, this.liveSecretFile);
    if (reply.status !== 'success') throw new Error(`simulator ${type}: ${reply.message ?? JSON.stringify(reply)}`);
    return reply.result;
  }

  simLog() { return this.simCommand('sim_log'); }
  resetSimLog() { return this.simCommand('sim_reset_log'); }

  // The first logged command that `predicate` accepts ({type, params, ...}), polled until
  // `timeoutMs` passes. The bridge's own polls are in the log too: the predicate picks.
  async waitForSimCommand(predicate, timeoutMs = 5000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const hit = (await this.simLog()).find((entry) => predicate(entry));
      if (hit) return hit;
      if (Date.now() > deadline) {
        throw new Error(`the simulator received no matching command within ${timeoutMs} ms`);
      }
      await new Promise((r) => setTimeout(r, kPollMs));
    }
  }

  // What the two processes printed, for a failing test's report.
  output() {
    const part = (name, p) => (p ? `--- ${name} stdout\n${p.out.stdout}--- ${name} stderr\n${p.out.stderr}` : '');
    return part('bridge', this.bridge) + part('simulator', this.sim);
  }

  async stop() {
    await stopProcess(this.bridge);
    await stopProcess(this.sim);
    if (this.tmp) await fs.rm(this.tmp, { recursive: true, force: true });
    this.tmp = null;
  }
}
