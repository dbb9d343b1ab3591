// Figures of the web build in headless Chromium (SwiftShader: software
// WebGL, says nothing of a phone's GPU): bytes sent with brotli, time to the
// first paint and to the main menu (local, and at 9 Mbit/s with 60 ms of
// latency), the longest main-thread task at start-up and in play, and frames
// per second in the menus and in play. Not a test.
//   node --experimental-websocket bench/web_figures.mjs build/release/pindrift-scores build/web
import { findChromium } from '../tests/web/cdp.mjs';
import { Browser, openPhone, probe, sleep, startServer, startSingleGame, throwBall, waitFor } from '../tests/web/game.mjs';

const [scoresBinary, webRoot] = process.argv.slice(2);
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
  results.push(await run(server, null, 'local', true));
  // 9 Mbit/s down and up, 60 ms of latency each way.
  const slow = { latency: 60, downloadThroughput: (9e6 / 8), uploadThroughput: (9e6 / 8) };
  results.push(await run(server, slow, '9 Mbit/s + 60 ms', false));
  for (const r of results) console.log(JSON.stringify(r));
} finally {
  await server.stop();
}
process.exit(0);
