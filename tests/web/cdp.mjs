// A small DevTools-protocol client for headless Chromium: starts the
// browser, opens a page target and talks to it over the browser's
// WebSocket (node 20 with --experimental-websocket; no packages needed).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const ANSWER_SECONDS = 60;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// The chromium on PATH, or null.
export function findChromium() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return null;
}

export class Browser {
  /// Starts chromium headless with WebGL 2 on SwiftShader and a new, empty
  /// profile; resolves once its DevTools socket is open.
  static async launch(binary, { extraArgs = [] } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pindrift-chromium-'));
    const args = [
      '--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
      '--disable-quic', '--no-default-browser-check', '--disable-extensions', '--mute-audio',
      // As a phone: sound only after the player's first gesture. (Chromium's
      // "user-gesture-required" holds Web Audio back only in cross-origin frames.)
      '--autoplay-policy=document-user-activation-required', '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
      `--user-data-dir=${profile}`, '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1',
      ...extraArgs,
    ];
    // Chromium's sandbox cannot start as root (CI machines run as root).
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');
    const proc = spawn(binary, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    const wsUrl = await new Promise((resolve, reject) => {
      let buf = '';
      const timer = setTimeout(() => reject(new Error('chromium did not open its DevTools socket:\n' + buf.slice(-2000))), 30000);
      proc.stderr.on('data', (d) => {
        buf += d;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(buf);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      proc.on('exit', (code) => reject(new Error(`chromium exited (${code}):\n` + buf.slice(-2000))));
    });
    proc.stderr.resume();
    const b = new Browser(proc, profile);
    await b.connect(wsUrl);
    return b;
  }

  constructor(proc, profile) {
    this.proc = proc;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
  }

  connect(url) {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(url);
      this.ws.onopen = () => resolve();
      this.ws.onerror = (e) => reject(new Error('DevTools socket: ' + (e.message || 'error')));
      this.ws.onmessage = (m) => {
        const msg = JSON.parse(m.data);
        if (msg.id !== undefined) {
          const w = this.waiting.get(msg.id);
          if (!w) return;
          this.waiting.delete(msg.id);
          if (msg.error) w.reject(new Error(`${w.method}: ${msg.error.message}`));
          else w.resolve(msg.result);
        } else {
          for (const l of this.listeners) l(msg.method, msg.params || {}, msg.sessionId);
        }
      };
    });
  }

  /// A command's answer. A page that navigates while a command is on its way
  /// has been seen never to answer it: after a minute the command fails
  /// ("no answer"), so a test waiting on the page asks again instead of
  /// hanging until ctest's timeout.
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`${method}: no answer in ${ANSWER_SECONDS} s`));
      }, ANSWER_SECONDS * 1000);
      const done = (f) => (v) => {
        clearTimeout(timer);
        f(v);
      };
      this.waiting.set(id, { resolve: done(resolve), reject: done(reject), method });
      this.ws.send(JSON.stringify(msg));
    });
  }

  on(fn) {
    this.listeners.push(fn);
  }

  /// A new page target, attached; returns a Page.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    page.targetId = targetId;
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), sleep(3000)]);
    } catch {}
    try {
      this.ws.close();
    } catch {}
    await Promise.race([new Promise((r) => this.proc.once('exit', r)), sleep(5000)]);
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.b = browser;
    this.sessionId = sessionId;
    this.handlers = [];
    browser.on((method, params, sid) => {
      if (sid !== sessionId) return;
      for (const h of this.handlers) h(method, params);
    });
  }

  send(method, params = {}) {
    return this.b.send(method, params, this.sessionId);
  }

  /// Closes the tab.
  close() {
    return this.b.send('Target.closeTarget', { targetId: this.targetId });
  }

  on(fn) {
    this.handlers.push(fn);
  }

  /// The value of a JavaScript expression in the page (awaited).
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error('page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
    return r.result.value;
  }

  /// A picture of the page for the docs (only when the test is given a
  /// folder for them); one the browser never takes is left out, not a
  /// failure of the checks.
  async screenshot(file) {
    try {
      const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(file, Buffer.from(data, 'base64'));
    } catch (e) {
      if (!/no answer/.test(String(e.message))) throw e;
      console.log(`web: no picture ${path.basename(file)}: ${e.message}`);
    }
  }

  /// Touch at CSS pixels (top-left origin): one finger.
  touch(type, x, y) {
    return this.touches(type, type === 'touchEnd' || type === 'touchCancel' ? [] : [{ x, y, id: 1 }]);
  }

  /// The fingers still on the glass after this event ({x, y, id} each).
  touches(type, points) {
    const touchPoints = points.map((p) => ({ radiusX: 4, radiusY: 4, force: 1, ...p }));
    return this.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
}
