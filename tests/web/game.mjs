// The web build served by a local score server and opened in headless
// Chromium as a phone: shared by the browser test and the figures script.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Browser, sleep } from './cdp.mjs';

export const PHONE = { width: 390, height: 844, deviceScaleFactor: 2 };
export const SECRET = 'webtestsecret0000001';

/// Starts pindrift-scores on 127.0.0.1 (a free port) serving webRoot.
export async function startServer(binary, webRoot) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pindrift-web-scores-'));
  const proc = spawn(binary, ['--host', '127.0.0.1', '--port', '0', '--data-dir', dir, '--rate-limit', '0',
                              '--web-root', webRoot], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, PINDRIFT_SCORES_SECRET: SECRET },
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('score server did not start: ' + out)), 15000);
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.stderr.on('data', (d) => { out += d; });
    proc.on('exit', (code) => reject(new Error(`score server exited (${code}): ${out}`)));
  });
  proc.stdout.resume();
  return {
    url,
    async stop() {
      if (proc.exitCode !== null || proc.signalCode !== null) return;
      proc.kill('SIGTERM');
      await Promise.race([new Promise((r) => proc.once('exit', r)), sleep(5000)]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/// A phone-sized page with its console watched. problems collects every
/// error the page logs or throws.
export async function openPhone(browser, { throttle = null, beforeLoad = '' } = {}) {
  const page = await browser.newPage();
  page.problems = [];
  page.logs = [];
  page.requests = [];
  page.on((method, p) => {
    if (method === 'Runtime.consoleAPICalled') {
      const text = p.args.map((a) => a.value ?? a.description ?? '').join(' ');
      page.logs.push(`${p.type}: ${text}`);
      if (p.type === 'error' || p.type === 'assert') page.problems.push('console.error: ' + text);
    } else if (method === 'Runtime.exceptionThrown') {
      page.problems.push('exception: ' + (p.exceptionDetails.exception?.description || p.exceptionDetails.text));
    } else if (method === 'Network.requestWillBeSent') {
      page.requests.push(p.request.url);
    } else if (method === 'Log.entryAdded' && p.entry.level === 'error') {
      page.problems.push(`browser: ${p.entry.text} ${p.entry.url || ''}`);
    }
  });
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  await page.send('Page.enable');
  await page.send('Network.enable');
  await page.send('Emulation.setDeviceMetricsOverride', { ...PHONE, mobile: true, screenOrientation: { type: 'portraitPrimary', angle: 0 } });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  if (throttle) await page.send('Network.emulateNetworkConditions', { offline: false, ...throttle });
  if (beforeLoad) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: beforeLoad });
  return page;
}

/// The game's view of a node (web/probe in app/mainWeb.cpp), or null before it runs.
export async function probe(page, nodePath) {
  let json = null;
  try {
    json = await page.eval(`(typeof Module !== 'undefined' && Module.calledRun && Module._pindrift_web_probe)
    ? Module.ccall('pindrift_web_probe', 'string', ['string'], [${JSON.stringify(nodePath)}]) : null`);
  } catch (e) {
    // While the page reloads there is no page to ask (or no answer).
    if (!/navigated|context|closed|no answer/i.test(String(e.message))) throw e;
  }
  return json ? JSON.parse(json) : null;
}

/// Waits (real time) until test(probe) holds; throws with the last probe otherwise.
export async function waitFor(page, nodePath, test, what, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  let last = null;
  while (Date.now() < end) {
    last = await probe(page, nodePath);
    if (last && test(last)) return last;
    await sleep(100);
  }
  throw new Error(`${what}: timed out; ${nodePath} is ${JSON.stringify(last)}`);
}

/// Taps the centre of a node with one finger once a tap there reaches it
/// and it has stood still for three frames and 0.4 s of the game's clock
/// (screens slide in, and a slow frame can hide the start of a slide).
export async function tap(page, nodePath, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  let n = null, since = null, sinceFrame = 0, rect = null;
  while (true) {
    if (Date.now() > end) throw new Error(`tap ${nodePath}: timed out; it is ${JSON.stringify(n)}`);
    n = await probe(page, nodePath);
    if (!n || !n.found || !n.active || !n.tappable) {
      rect = null;
    } else if (!rect || !n.rect.every((v, k) => Math.abs(v - rect[k]) < 0.5)) {
      rect = n.rect;
      since = n.clock;
      sinceFrame = n.frame;
    } else if (n.clock - since >= 0.4 && n.frame - sinceFrame >= 3) {
      break;
    }
    await sleep(100);
  }
  const [x, y, w, h] = n.rect;
  await touchAt(page, x + w / 2, y + h / 2);
}

/// Milliseconds a frame takes now (software drawing on a busy machine is
/// slow): over at least half a second and three frames.
export async function frameMs(page, seconds = 20) {
  const a = await probe(page, '');
  const t0 = Date.now();
  let b = a;
  while (Date.now() - t0 < seconds * 1000) {
    await sleep(100);
    b = await probe(page, '');
    if (Date.now() - t0 >= 500 && b.frame - a.frame >= 3) break;
  }
  return b.frame > a.frame ? (Date.now() - t0) / (b.frame - a.frame) : seconds * 1000;
}

/// Makes every frame of the page at least ms long (its main thread busy, as
/// on a slow phone), until the returned function is called.
export async function slowFrames(page, ms) {
  await page.eval(`(function() {
    window.pindriftTestSlow = true;
    (function busy() {
      if (!window.pindriftTestSlow) return;
      for (var t = performance.now(); performance.now() - t < ${ms};) {}
      requestAnimationFrame(busy);
    })();
  })()`);
  return () => page.eval('window.pindriftTestSlow = false');
}

/// A tap where no control need be: down for a couple of frames, then up.
export async function touchAt(page, x, y) {
  await page.touch('touchStart', x, y);
  await sleep(120);
  await page.touch('touchEnd', x, y);
  await sleep(150);
}

/// A one-finger swipe between two CSS points over ms milliseconds of real
/// time, each event sent when the finger gets there without waiting for the
/// page to take the one before: a busy page hears them late, together. With
/// second ({x, y}), another finger lands there a third of the way through and
/// lifts at two thirds.
export async function swipe(page, x1, y1, x2, y2, ms, second = null) {
  const t0 = Date.now();
  const sent = [page.touch('touchStart', x1, y1)];
  const steps = Math.max(3, Math.round(ms / 30));
  let other = null;
  for (let k = 1; k <= steps; ++k) {
    await sleep(t0 + (ms * k) / steps - Date.now());
    const first = { x: x1 + ((x2 - x1) * k) / steps, y: y1 + ((y2 - y1) * k) / steps, id: 1 };
    if (second && !other && k >= steps / 3) {
      other = { x: second.x, y: second.y, id: 2 };
      sent.push(page.touches('touchStart', [first, other]));
    } else if (other && k >= (2 * steps) / 3) {
      other = null;
      second = null;
      sent.push(page.touches('touchEnd', [first]));
    } else {
      sent.push(page.touches('touchMove', other ? [first, other] : [first]));
    }
  }
  sent.push(page.touch('touchEnd', x2, y2));
  await Promise.all(sent);
}

/// From the main menu to the lane in a first game: single player, a typed
/// name (checked in the field), the tip and the help card. Returns the
/// milliseconds a frame takes once play begins.
export async function startSingleGame(page, name, onTyped = async () => {}) {
  await tap(page, 'Canvas/AllParent/MainMenu/SinglePlayerBtn');
  await tap(page, 'Canvas/AllParent/EnterName/NamePlayer1');
  await onTyped('focus');
  // Typing goes to the page's hidden text field once the game has focused it.
  for (const end = Date.now() + 20000; ; await sleep(100)) {
    if (await page.eval("document.activeElement && document.activeElement.id === 'pindrift-text'")) break;
    if (Date.now() > end) throw new Error('the hidden text field never took the focus');
  }
  await page.send('Input.insertText', { text: name });
  await waitFor(page, 'Canvas/AllParent/EnterName/NamePlayer1', (p) => p.text === name, 'the typed name in the field', 20);
  await tap(page, 'Canvas/AllParent/EnterName/StartGameBtn');
  await onTyped('started');
  await tap(page, 'Canvas/AllParent/Tips/ContinueBtn');
  // The help card goes with one tap anywhere, and play begins.
  await waitFor(page, 'Canvas/AllParent/Help', (p) => p.active, 'the help card', 30);
  await sleep(500);
  await touchAt(page, PHONE.width / 2, PHONE.height / 2);
  await waitFor(page, 'Canvas/AllParent/Help', (p) => !p.active, 'the help card goes', 30);
  await waitFor(page, 'Canvas/AllParent/InGame', (p) => p.active, 'play', 30);
  const frame = await frameMs(page);
  await sleep(Math.max(1000, 4 * frame));
  return frame;
}

/// A throw: a swipe from the ball up the lane over ms milliseconds; second
/// adds a finger that lands and lifts on the way.
export async function throwBall(page, ms, second = null) {
  const x = PHONE.width / 2;
  await swipe(page, x, PHONE.height * 0.9, x, PHONE.height * 0.35, ms, second);
}

/// The preference file as the page stored it.
export async function prefs(page) {
  const text = await page.eval(`(function() {
    try { return Module.FS.readFile('/pindrift-data/prefs.json', {encoding: 'utf8'}); } catch (e) { return null; }
  })()`);
  return text ? JSON.parse(text) : null;
}

export { Browser, sleep };
