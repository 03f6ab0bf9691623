// A phone on the LAN for browser tests: a network namespace of the test's own joined to the host
// by a veth pair (addresses from the benchmarking range 198.18.0.0/15), and a second Chromium
// started inside it. Nothing leaves the machine; the bridge sees a non-loopback peer.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from '@playwright/test';

// The name the LAN browser opens: the bridge's origin rules accept hosts under ".local", not
// addresses of the benchmarking range, so the browser maps this name onto the host's end.
export const kLanHost = 'bridge.local';
// Where the run's namespace (made once by lan_setup.mjs) is described to the workers, or why none
// could be made.
export const kLanEnv = 'CORVALINK_WEB_LAN';
export const kLanSkipEnv = 'CORVALINK_WEB_LAN_SKIP';

function ip(...args) {
  execFileSync('ip', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

function quietIp(...args) {
  try { ip(...args); } catch { /* already gone */ }
}

// 198.18.0.0/15 cut into /30 blocks, one per test run (by pid), so that runs side by side never
// share a subnet: .1 is the host's end, .2 the phone's.
function blockAddress(block, host) {
  const kBlocks = 1 << 15;  // the /15 holds 2^17 addresses: 2^15 blocks of four
  const offset = (block % kBlocks) * 4 + host;
  return `198.${18 + (offset >> 16)}.${(offset >> 8) & 255}.${offset & 255}`;
}

export class LanNamespace {
  // The run's namespace, made by lan_setup.mjs; throws with the reason when there is none.
  static shared() {
    if (process.env[kLanSkipEnv]) throw new Error(process.env[kLanSkipEnv]);
    if (!process.env[kLanEnv]) throw new Error('no network namespace was made for this run');
    return Object.assign(new LanNamespace(), JSON.parse(process.env[kLanEnv]));
  }

  // The namespace, or throws with the reason when this machine cannot make one.
  static create() {
    if (typeof process.geteuid === 'function' && process.geteuid() !== 0) {
      throw new Error('network namespaces need root');
    }
    const id = process.pid;
    const ns = new LanNamespace();
    ns.name = `cvw-${id}`;
    ns.hostLink = `cwh${id}`;  // interface names hold at most 15 characters
    const phoneLink = `cwp${id}`;
    ns.hostAddress = blockAddress(id, 1);
    ns.phoneAddress = blockAddress(id, 2);
    ns.remove();  // a leftover of an earlier process with this pid
    try {
      ip('netns', 'add', ns.name);
      ip('link', 'add', ns.hostLink, 'type', 'veth', 'peer', 'name', phoneLink);
      // No IPv6 link-local addresses: they would arrive a moment after the links come up, once
      // the browsers run, and Chromium drops requests in flight on every address change.
      ip('link', 'set', ns.hostLink, 'addrgenmode', 'none');
      ip('link', 'set', phoneLink, 'addrgenmode', 'none');
      ip('link', 'set', phoneLink, 'netns', ns.name);
      ip('addr', 'add', `${ns.hostAddress}/30`, 'dev', ns.hostLink);
      ip('link', 'set', ns.hostLink, 'up');
      ip('-n', ns.name, 'addr', 'add', `${ns.phoneAddress}/30`, 'dev', phoneLink);
      ip('-n', ns.name, 'link', 'set', phoneLink, 'up');
      ip('-n', ns.name, 'link', 'set', 'lo', 'up');
    } catch (e) {
      ns.remove();
      throw new Error(`could not make a network namespace with a veth pair: ${String(e.stderr || e.message).trim()}`);
    }
    return ns;
  }

  remove() {
    quietIp('netns', 'del', this.name);  // takes the phone's end, and with it the pair, away
    quietIp('link', 'del', this.hostLink);
  }
}

// Chromium started inside `ns`: Playwright runs the wrapper as the browser executable, and the
// wrapper enters the namespace before it runs the real one (the debugging pipe is inherited).
export async function launchLanBrowser(ns, { executablePath, args = [] }, dir) {
  const wrapper = path.join(dir, 'chromium-in-netns.sh');
  await fs.writeFile(wrapper, `#!/bin/sh\nexec ip netns exec ${ns.name} ${executablePath} "$@"\n`, { mode: 0o755 });
  return chromium.launch({
    executablePath: wrapper,
    args: [...args, `--host-resolver-rules=MAP ${kLanHost} ${ns.hostAddress}`],
  });
}

export async function makeTempDir() {
  return fs.mkdtemp(path.join(os.tmpdir(), 'corvalink-lan-'));
}
