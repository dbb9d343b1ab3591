// Figures of the web build in headless Chromium (SwiftShader: software
// WebGL, says nothing of a phone's GPU): bytes sent with brotli, time to the
// first paint and to the main menu (local, and at 9 Mbit/s with 60 ms of
// latency), the longest main-thread task at start-up and in play, and frames
// per second in the menus and in play; then a first and a second launch in
// one browser profile (the second reads the art and sound the first kept in
// IndexedDB), quiet and with the page's CPU slowed 4x (a mid-range phone),
// with the wasm heap at the menu and after a game. Chromium slows only the
// page's own thread, not its workers: on a slowed launch the art workers are
// slowed alike here (each piece takes rate times as long). Not a test.
//   node --experimental-websocket bench/web_figures.mjs build/release/pindrift-scores build/web
import { findChromium } from '../tests/web/cdp.mjs';
import {
  Browser, PHONE, openPhone, probe, sleep, startServer, startSingleGame, tap, throwBall, touchAt, waitFor,
} from '../tests/web/game.mjs';

//   (a third argument "launches" runs the first and second launches alone)
const [scoresBinary, webRoot, only] = process.argv.slice(2);
const MENU = 'Canvas/AllParent/MainMenu/SinglePlayerBtn';

// Long tasks and animation frames, counted from before the page's first script.
const WATCH = `
  window.__pd = {tasks: [], frames: 0};
  new PerformanceObserver((l) => { for (const e of l.getEntries()) __pd.tasks.push([e.startTime, e.duration]); })
    .observe({type: 'longtask', buffered: true});
  (function tick() { __pd.frames++; requestAnimationFrame(tick); })();
`;

async function longest(page, from, to) {
  const tasks = await page.eval('__pd.tasks');
  let max = 0;
  for (const [t, d] of tasks) if (t >= from && t < to) max = Math.max(max, d);
  return max;
}

async function fps(page, seconds) {
  const f0 = await page.eval('__pd.frames');
  const t0 = await page.eval('performance.now()');
  await sleep(seconds * 1000);
  const f1 = await page.eval('__pd.frames');
  const t1 = await page.eval('performance.now()');
  return ((f1 - f0) * 1000) / (t1 - t0);
}

const heapMB = (page) => page.eval('+(Module.HEAPU8.length / 1048576).toFixed(1)');

// Files of the generated-art cache in the page's IndexedDB (IDBFS keeps one
// record a file, keyed by its path).
const CACHE_FILES = `new Promise((resolve) => {
  const open = indexedDB.open('/pindrift-data');
  open.onerror = () => resolve(-1);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) return resolve(0);
    const keys = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
    keys.onsuccess = () => resolve(keys.result.filter((k) => String(k).includes('/cache/')).length);
    keys.onerror = () => resolve(-1);
  };
})`;

// Until the cache's file count has held still for 20 s (music is made slowly
// on a slowed page).
async function cacheSettled(page, seconds) {
  let last = -1, since = Date.now();
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const n = await page.eval(CACHE_FILES);
    if (n !== last) [last, since] = [n, Date.now()];
    else if (n > 0 && Date.now() - since > 20000) return n;
    await sleep(1000);
  }
  return last;
}

// A single-player game from the main menu on a launch that may not be the
// first: the name may be filled in, the tip and the help card may not come.
async function startGameAgain(page, name) {
  await tap(page, 'Canvas/AllParent/MainMenu/SinglePlayerBtn');
  const field = await probe(page, 'Canvas/AllParent/EnterName/NamePlayer1');
  if (!field || !field.text) {
    await tap(page, 'Canvas/AllParent/EnterName/NamePlayer1');
    for (const end = Date.now() + 20000; ; await sleep(100)) {
      if (await page.eval("document.activeElement && document.activeElement.id === 'pindrift-text'")) break;
      if (Date.now() > end) throw new Error('the hidden text field never took the focus');
    }
    await page.send('Input.insertText', { text: name });
    await waitFor(page, 'Canvas/AllParent/EnterName/NamePlayer1', (p) => p.text === name, 'the typed name', 20);
  }
  await tap(page, 'Canvas/AllParent/EnterName/StartGameBtn');
  for (const end = Date.now() + 60000; Date.now() < end; await sleep(300)) {
    const tip = await probe(page, 'Canvas/AllParent/Tips/ContinueBtn');
    if (tip && tip.tappable) await tap(page, 'Canvas/AllParent/Tips/ContinueBtn');
    const help = await probe(page, 'Canvas/AllParent/Help');
    if (help && help.active) {
      await sleep(500);
      await touchAt(page, PHONE.width / 2, PHONE.height / 2);
      continue;
    }
    const game = await probe(page, 'Canvas/AllParent/InGame');
    if (game && game.active) return;
  }
  throw new Error('play did not begin');
}

// The art workers (web/art-worker.js) as slow as the page: the script the
// browser fetches spins after each piece rate - 1 times as long as it took.
async function slowArtWorkers(page, rate) {
  const slowed = `
;(function(rate) {
  var boot0 = boot;
  boot = function(module, data) {
    boot0(module, data);
    var call = Module.ccall;
    Module.ccall = function() {
      var t = performance.now(), r = call.apply(null, arguments), end = performance.now() + (rate - 1) * (performance.now() - t);
      while (performance.now() < end) {}
      return r;
    };
  };
})(${rate});
`;
  page.on(async (method, p) => {
    if (method !== 'Fetch.requestPaused') return;
    try {
      const r = await page.send('Fetch.getResponseBody', { requestId: p.requestId });
      const text = r.base64Encoded ? Buffer.from(r.body, 'base64').toString() : r.body;
      await page.send('Fetch.fulfillRequest', {
        requestId: p.requestId, responseCode: 200, responseHeaders: [{ name: 'Content-Type', value: 'text/javascript' }],
        body: Buffer.from(text + slowed).toString('base64'),
      });
    } catch (e) {
      console.error('web figures: the art worker could not be slowed: ' + e.message);
      await page.send('Fetch.continueRequest', { requestId: p.requestId }).catch(() => {});
    }
  });
  await page.send('Fetch.enable', { patterns: [{ urlPattern: '*/art-worker.js', requestStage: 'Response' }] });
}

async function launchOnce(browser, server, cpuRate, withGame) {
  const page = await openPhone(browser, { beforeLoad: WATCH });
  if (cpuRate > 1) {
    await page.send('Emulation.setCPUThrottlingRate', { rate: cpuRate });
    await slowArtWorkers(page, cpuRate);
  }
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.send('Page.navigate', { url: server.url + '/' });
  await waitFor(page, MENU, (p) => p.tappable, 'main menu', 300);
  const menuAt = await page.eval('performance.now()');
  const out = { mainMenuMs: Math.round(menuAt), longestTaskAtStartMs: Math.round(await longest(page, 0, menuAt)),
                heapAtMenuMB: await heapMB(page) };
  if (withGame) {
    try {
      await sleep(3000);
      await startGameAgain(page, 'Fig');
      await throwBall(page, 400);
      await sleep(6000);
      out.heapAfterBallMB = await heapMB(page);
    } catch (e) {
      out.gameFailed = String(e.message).slice(0, 200);
      if (process.env.PD_LOGS) console.error(page.logs.slice(-40).join('\n'));
    }
  }
  return { page, out };
}

// A first launch (an empty profile) and a second one in a new tab of the
// same browser, once the first has kept everything.
async function launches(server, cpuRate, label) {
  const browser = await Browser.launch(findChromium());
  try {
    const first = await launchOnce(browser, server, cpuRate, false);
    first.out.cacheFiles = await cacheSettled(first.page, 360);
    await first.page.send('Page.close').catch(() => {});
    const second = await launchOnce(browser, server, cpuRate, true);
    await second.page.send('Page.close').catch(() => {});
    return { label, first: first.out, second: second.out };
  } finally {
    await browser.close();
  }
}

async function run(server, throttle, label, play) {
  const browser = await Browser.launch(findChromium());
  try {
    const page = await openPhone(browser, { throttle, beforeLoad: WATCH });
    let bytes = 0;
    page.on((method, p) => { if (method === 'Network.loadingFinished') bytes += p.encodedDataLength; });
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.send('Page.navigate', { url: server.url + '/' });
    await waitFor(page, MENU, (p) => p.tappable, 'main menu', 300);
    const menuAt = await page.eval('performance.now()');
    const paint = await page.eval("(performance.getEntriesByName('first-paint')[0] || {}).startTime || 0");
    const frame = await page.eval("(performance.getEntriesByName('pindrift-first-frame')[0] || {}).startTime || 0");
    const out = {
      label, transferredMB: +(bytes / 1e6).toFixed(2), firstPaintMs: Math.round(paint),
      firstGameFrameMs: Math.round(frame), mainMenuMs: Math.round(menuAt),
      longestTaskAtStartMs: Math.round(await longest(page, 0, menuAt)),
    };
    if (play) {
      // Let the start-up work finish, then the menu's rate, then a game's.
      await sleep(8000);
      out.longestTaskAfterMenuMs = Math.round(await longest(page, menuAt, await page.eval('performance.now()')));
      out.menuFps = +(await fps(page, 5)).toFixed(1);
      await startSingleGame(page, 'Fig');
      const playFrom = await page.eval('performance.now()');
      await throwBall(page, 400);
      out.playFps = +(await fps(page, 6)).toFixed(1);
      out.longestTaskInPlayMs = Math.round(await longest(page, playFrom, await page.eval('performance.now()')));
      out.heapAfterBallMB = await heapMB(page);
      const card = await probe(page, 'Canvas/AllParent/InGame/ScorecardParent/Scorecard/Score0');
      out.firstBall = card && card.text;
    }
    return out;
  } finally {
    await browser.close();
  }
}

const server = await startServer(scoresBinary, webRoot);
try {
  const results = [];
  if (only !== 'launches') {
    results.push(await run(server, null, 'local', true));
    // 9 Mbit/s down and up, 60 ms of latency each way.
    const slow = { latency: 60, downloadThroughput: (9e6 / 8), uploadThroughput: (9e6 / 8) };
    results.push(await run(server, slow, '9 Mbit/s + 60 ms', false));
  }
  results.push(await launches(server, 1, 'first / second launch, quiet'));
  results.push(await launches(server, 4, 'first / second launch, CPU 4x slower'));
  for (const r of results) console.log(JSON.stringify(r));
} finally {
  await server.stop();
}
process.exit(0);
