// The web build in a real browser: build/web served by a local score server
// on 127.0.0.1, opened in headless Chromium as a phone and played by touch.
//   node --experimental-websocket tests/web/browser-test.mjs SCORES_BINARY WEB_ROOT [SHOTS_DIR]
// Exits 0 when every check holds, 1 with the failed check otherwise.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { findChromium } from './cdp.mjs';
import { Browser, PHONE, SECRET, frameMs, openPhone, prefs, probe, sleep, slowFrames, startServer, startSingleGame, tap, throwBall,
         waitFor } from './game.mjs';

const [scoresBinary, webRoot, shots] = process.argv.slice(2);
const MENU = 'Canvas/AllParent/MainMenu/SinglePlayerBtn';
const CARD = 'Canvas/AllParent/InGame/ScorecardParent/Scorecard/';
const ROWS = 'Canvas/AllParent/HighScores/HighScoresParent/Panel/ScrollArea/Contents/';
const BALL = 'ball';
// What has the focus as each touchend's handlers finish: a phone raises its
// keyboard only for a focus made inside the touch's own handler.
const WATCH_FOCUS = `window.pindriftTestFocus = [];
  window.addEventListener('touchend', function() {
    pindriftTestFocus.push(document.activeElement ? document.activeElement.id : '');
  });`;

// One art request goes to a worker with a name no generator has: the worker
// says so, and the game paints that piece itself (as when a worker fails).
const ONE_ART_REFUSED = `(function() {
  var Real = window.Worker, spoilt = false;
  window.Worker = function(url, options) {
    var w = new Real(url, options);
    if (!/art-worker/.test(url)) return w;
    var post = w.postMessage.bind(w);
    w.postMessage = function(m, transfer) {
      if (m && m.name && !spoilt) {
        spoilt = true;
        window.pindriftTestRefused = m.name;
        m = Object.assign({}, m, {name: 'no such art'});
      }
      return post(m, transfer);
    };
    return w;
  };
})();`;

const started = Date.now();
const step = (what) => console.log(`web: [${((Date.now() - started) / 1000).toFixed(1)} s] ${what}`);

// Waits until a page expression holds (the game runs a frame at a time).
async function until(page, expression, what, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (await page.eval(expression)) return;
    await sleep(100);
  }
  throw new Error(what + ': timed out');
}

// The status and body of a GET with node's own client.
function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

const LOADER = "(document.getElementById('pindrift-status') || {}).textContent";
const NOTICE = 'Pindrift HD is open in another tab';

// A form POST with node's own client (its fetch may be switched off).
function post(url, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } },
                             (res) => { res.resume(); res.on('end', () => resolve(res.statusCode)); });
    req.on('error', reject);
    req.end(body);
  });
}

let pageOf = null;  // for the page's log on a failure

async function main() {
  // A copy of the build: a later step serves a new build of it.
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'pindrift-web-root-'));
  fs.cpSync(webRoot, root, { recursive: true });
  const server = await startServer(scoresBinary, root);
  const browser = await Browser.launch(findChromium());
  try {
    // Someone is already on the table, so the table screen has a row to show.
    const form = new URLSearchParams({ secretKey: SECRET, playerName: 'Webster', gameScore: '7', gameId: '29',
                                       uid: 'webtestseed', pl: '2' });
    assert.equal(await post(server.url + '/games/highscores/submit-score.php', form.toString()), 200, 'seeding the table');

    step('without WebGL 2 the page says so at once and downloads nothing');
    // (A browser whose workers cannot draw: the page asks its own canvas.)
    const bare = await openPhone(browser, { beforeLoad: `(function() {
      window.OffscreenCanvas = undefined;
      var get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function(kind) {
        return kind === 'webgl2' ? null : get.apply(this, arguments);
      };
    })();` });
    await bare.send('Page.navigate', { url: server.url + '/' });
    await until(bare, `/WebGL 2 is needed/.test(${LOADER})`, 'the WebGL 2 message', 20);
    await sleep(500);
    assert.deepEqual(bare.requests.filter((u) => /\.(wasm|data|js)$/.test(u)), [], 'nothing of the game downloaded');
    await bare.close();

    step('the manifest, its icons and the worker are served as an installable app needs');
    const manifest = await get(server.url + '/pindrift.webmanifest');
    assert.equal(manifest.status, 200);
    assert.equal(manifest.headers['content-type'], 'application/manifest+json');
    const app = JSON.parse(manifest.body.toString());
    assert.equal(app.name, 'Pindrift HD');
    assert.equal(app.orientation, 'portrait');
    assert.ok(['fullscreen', 'standalone'].includes(app.display), app.display);
    for (const want of ['192x192 any', '512x512 any', '512x512 maskable'])
      assert.ok(app.icons.some((i) => `${i.sizes} ${i.purpose}` === want), `an icon ${want}`);
    const icons = app.icons.map((i) => [i.src, i.sizes]).concat([['icon-48.png', '48x48'], ['apple-touch-icon.png', '180x180']]);
    for (const [src, sizes] of icons) {
      const r = await get(server.url + '/' + src);
      assert.equal(r.status, 200, src);
      assert.equal(r.headers['content-type'], 'image/png', src);
      assert.equal(r.body.subarray(1, 4).toString(), 'PNG', src);
      // The PNG's own header: width and height at bytes 16 and 20.
      assert.equal(`${r.body.readUInt32BE(16)}x${r.body.readUInt32BE(20)}`, sizes, src);
    }
    const worker = await get(server.url + '/sw.js');
    assert.equal(worker.status, 200);
    assert.match(worker.headers['content-type'], /^text\/javascript/);
    assert.equal(worker.headers['cache-control'], 'no-cache', 'the worker is asked for afresh, so a new build takes over');

    const page = await openPhone(browser, { beforeLoad: WATCH_FOCUS + ONE_ART_REFUSED });
    pageOf = page;
    await page.send('Page.navigate', { url: server.url + '/' });

    step('the main menu appears');
    await waitFor(page, MENU, (p) => p.tappable, 'main menu', 90);
    assert.deepEqual(await page.eval('[window.innerWidth, window.innerHeight, devicePixelRatio]'),
                     [PHONE.width, PHONE.height, PHONE.deviceScaleFactor]);
    assert.deepEqual(await page.eval("[Module.canvas.width, Module.canvas.height]"),
                     [PHONE.width * PHONE.deviceScaleFactor, PHONE.height * PHONE.deviceScaleFactor],
                     'the canvas fills the screen at the pixel ratio');
    if (shots) await page.screenshot(`${shots}/web_menu.png`);
    assert.equal((await prefs(page))?.startupCounter?.v, 1, 'first start');
    assert.equal(await page.eval("document.querySelector('#pindrift-bar div').style.width"), '100%',
                 'one bar counted the whole download');
    await until(page, "getComputedStyle(document.getElementById('pindrift-loader')).display === 'none'",
                'the loading screen gone with the game\'s first frame');
    await until(page, 'navigator.serviceWorker.controller !== null', 'the service worker keeps the page', 60);
    assert.ok(await page.eval('Module.pindriftArt && Module.pindriftArt.made()') > 0,
              "the art was painted by the page's art workers");
    assert.ok(await page.eval('typeof window.pindriftTestRefused') === 'string', 'one piece was refused (painted by the game)');
    assert.equal(await page.eval('Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state'), 'suspended',
                 'no sound before the first touch (the browser forbids it)');

    step('single player with a typed name');
    const frame = await startSingleGame(page, 'Ada', async (stage) => {
      if (stage === 'focus') {
        await until(page, "Module.SDL2.audioContext.state === 'running'", 'the sound runs after the first touch');
        const focus = await page.eval('pindriftTestFocus');
        assert.equal(focus.at(-1), 'pindrift-text', 'the tap on the name field focuses the hidden text field in its handler');
        assert.ok(!focus.slice(0, -1).includes('pindrift-text'), `no other tap focuses it (${JSON.stringify(focus)})`);
        await until(page, "document.activeElement && document.activeElement.id === 'pindrift-text'",
                    'the hidden text field keeps the focus (the phone keyboard rises)');
      } else {
        await until(page, "!document.activeElement || document.activeElement.id !== 'pindrift-text'",
                    'the keyboard goes once the field is left');
      }
    });

    assert.equal(await page.eval('document.fullscreenElement === document.documentElement'), true,
                 'a phone goes fullscreen on the first tap');

    step(`a touch swipe rolls the ball (${Math.round(frame)} ms a frame)`);
    // With a second finger that lands and lifts on the way (on the pause
    // button: it must not count).
    await throwBall(page, 600, { x: 30, y: PHONE.height - 30 });
    assert.deepEqual(await page.eval('[scrollX, scrollY, visualViewport.scale]'), [0, 0, 1],
                     'the page neither scrolls nor zooms');
    await waitFor(page, 'Canvas/AllParent/InGame/TermDisplayParent/TermDisplay', (p) => p.active,
                  'a count after the roll', 60);
    await sleep(400);
    if (shots) await page.screenshot(`${shots}/web_throw.png`);
    await waitFor(page, CARD + 'Score0', (p) => p.active, 'scorecard', 30);
    assert.equal((await probe(page, 'Canvas/AllParent/Pause')).active, false, 'the second finger paused nothing');
    const first = (await probe(page, CARD + 'Score0')).text;
    const second = (await probe(page, CARD + 'Score1')).text;
    step(`rolled: "${first}" "${second}"`);
    assert.ok(first !== '' || second === 'X', `the scorecard shows the ball's count (got "${first}" "${second}")`);

    // A phone under load: every frame half a second of the page's time, and
    // a quick swipe that starts, crosses the throw line and ends inside one
    // or two of them. The page hears the whole swipe late and together; the
    // game must still throw, at the finger's speed.
    const ready = await waitFor(page, BALL, (p) => !p.state.mainScript.shotStarted && p.state.mainScript.throwNumber[0] >= 1,
                                'the ball back for the next throw', 60);
    const balls = ready.state.mainScript.throwNumber[0];
    await sleep(1000);
    const fast = await slowFrames(page, 500);
    const slow = await frameMs(page, 30);
    const swipeMs = 300;
    step(`a ${swipeMs} ms swipe at ${Math.round(slow)} ms a frame`);
    await throwBall(page, swipeMs);
    const thrown = await waitFor(page, BALL, (p) => p.state.mainScript.shotStarted, 'the slow-frame swipe throws', 30);
    await fast();
    const m = thrown.state.mainScript;
    const read = (m.tapEndTime - m.tapStartTime) * 1000;
    step(`the game read the swipe as ${Math.round(read)} ms (force ${m.shootForce.toFixed(1)})`);
    // The ball goes as the finger crosses the throw line (the throw zone's
    // height, a 3.2nd of the screen, above the press; the swipe spans 0.55 of
    // it): the moves the busy page merged into one event each count, at
    // their own times.
    const crossing = (1 / 3.2 / 0.55) * swipeMs;
    assert.ok(Math.abs(read - crossing) <= 0.25 * swipeMs,
              `the swipe's time is the finger's: read ${Math.round(read)} ms, crossed at ${Math.round(crossing)} ms`);
    await waitFor(page, BALL, (p) => p.state.mainScript.throwNumber[0] === balls + 1, 'the slow-frame ball counted', 90);

    step("the browser's Back pauses the game and the page stays");
    const PAUSE = 'Canvas/AllParent/Pause';
    const where = await page.eval('[location.href, history.length]');
    const { currentIndex, entries } = await page.send('Page.getNavigationHistory', {});
    assert.ok(currentIndex >= 1, 'the page keeps an entry of its own for Back');
    await page.send('Page.navigateToHistoryEntry', { entryId: entries[currentIndex - 1].id });
    await waitFor(page, PAUSE, (p) => p.active, 'Pause after Back', 30);
    assert.deepEqual(await page.eval('[location.href, history.length]'), where, 'still on the game, one entry kept');
    await page.eval('history.back()');  // Back on the pause screen resumes, as the back key does
    await waitFor(page, BALL, (p) => !p.state.mainScript.bGamePaused, 'play again after a second Back', 30);

    step('looking away pauses; coming back shows Pause');
    const setHidden = (hidden) => page.eval(`Object.defineProperty(document, 'visibilityState',
      {configurable: true, get: () => ${hidden ? "'hidden'" : "'visible'"}});
      document.dispatchEvent(new Event('visibilitychange'))`);
    await setHidden(true);
    const away = await probe(page, BALL);
    assert.equal(away.state.mainScript.bGamePaused, true, 'paused at once');
    assert.equal(await page.eval('Module.SDL2.audioContext.state'), 'suspended', 'the sound suspended');
    await sleep(600);
    assert.equal((await probe(page, BALL)).frame, away.frame, 'no frames while hidden');
    await setHidden(false);
    await waitFor(page, PAUSE, (p) => p.active, 'Pause shown on return', 30);
    await until(page, "Module.SDL2.audioContext.state === 'running'", 'the sound back on return');
    const card = [];
    for (let k = 0; k < 6; ++k) card.push((await probe(page, CARD + 'Score' + k)).text);
    const rack = (await probe(page, BALL)).state.mainScript.fallenArray;
    await sleep(1000);  // the copy of the data folder in the browser's store

    step('a reload offers the game in progress; resuming shows the same card and rack');
    await page.send('Page.reload', {});
    const OFFER = 'Canvas/AllParent/MessageBox/BG/Buttons/Btn2';
    await waitFor(page, OFFER, (p) => p.tappable, 'the resume offer after the reload', 90);
    assert.equal((await probe(page, OFFER + '/Text')).text, 'RESUME GAME');
    if (shots) await page.screenshot(`${shots}/web_resume_offer.png`);
    assert.equal((await prefs(page))?.startupCounter?.v, 2, 'the second start counts on from the stored save');
    await tap(page, OFFER);
    await waitFor(page, 'Canvas/AllParent/InGame', (p) => p.active, 'play resumed', 30);
    const again = [];
    for (let k = 0; k < 6; ++k) again.push((await probe(page, CARD + 'Score' + k)).text);
    assert.deepEqual(again, card, 'the same scorecard');
    assert.deepEqual((await probe(page, BALL)).state.mainScript.fallenArray, rack, 'the same rack');
    await tap(page, 'Canvas/AllParent/InGame/PauseBtn');
    await tap(page, PAUSE + '/MainMenuBtn');
    await tap(page, OFFER);  // "YES" to quitting
    await waitFor(page, MENU, (p) => p.tappable, 'main menu after quitting', 30);

    step('the canvas follows the screen as it turns; a phone held sideways is asked to turn');
    const turnShown = "getComputedStyle(document.getElementById('pindrift-turn')).display !== 'none'";
    assert.equal(await page.eval(turnShown), false, 'no hint upright');
    const canvasIs = (w, h) => `Module.canvas.width === ${w * PHONE.deviceScaleFactor} && ` +
                               `Module.canvas.height === ${h * PHONE.deviceScaleFactor}`;
    await page.send('Emulation.setDeviceMetricsOverride', { ...PHONE, width: PHONE.height, height: PHONE.width, mobile: true,
                                                             screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await until(page, canvasIs(PHONE.height, PHONE.width), 'the canvas turned');
    await until(page, turnShown, 'the hint to turn the phone');
    if (shots) await page.screenshot(`${shots}/web_portrait_hint.png`);
    // A tablet on its side plays as it is.
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1180, height: 820, deviceScaleFactor: 2, mobile: true,
                                                             screenOrientation: { type: 'landscapePrimary', angle: 90 } });
    await until(page, `!(${turnShown})`, 'no hint on a tablet');
    await page.send('Emulation.setDeviceMetricsOverride', { ...PHONE, mobile: true,
                                                             screenOrientation: { type: 'portraitPrimary', angle: 0 } });
    await until(page, canvasIs(PHONE.width, PHONE.height), 'the canvas turned back');

    step('the high-score table loads from the same origin');
    await tap(page, 'Canvas/AllParent/MainMenu/HighScoresBtn');
    await waitFor(page, ROWS + 'Row0/Name', (p) => p.active && p.text === 'Webster', 'the table row', 30);
    if (shots) await page.screenshot(`${shots}/web_high_scores.png`);

    step('a second tab waits with a notice; taking over stops the first, which says so');
    // (A browser without workers: the game makes its own art, and asks its
    // own canvas for WebGL 2.)
    const tab2 = await openPhone(browser, { beforeLoad: 'window.Worker = undefined;' });
    await tab2.send('Page.navigate', { url: server.url + '/' });
    await until(tab2, `${LOADER} === '${NOTICE}' && !document.getElementById('pindrift-here').hidden`,
                'the notice in the second tab', 30);
    await sleep(1000);
    assert.equal(await tab2.eval('typeof Module.calledRun'), 'undefined', 'the second tab runs no game');
    assert.deepEqual(tab2.requests.filter((u) => /\.(wasm|data)$/.test(u)), [], 'nor downloads one');
    // The tab in front is the one that draws: the first plays on once it is back there.
    await page.send('Page.bringToFront');
    const before = await waitFor(page, '', (p) => p.frame > 0, 'the first tab', 10);
    await waitFor(page, '', (p) => p.frame > before.frame + 2, 'the first tab plays on', 20);
    await tab2.send('Page.bringToFront');
    if (shots) await tab2.screenshot(`${shots}/web_second_tab.png`);
    const starts = (await prefs(page)).startupCounter.v;
    await tab2.eval("document.getElementById('pindrift-here').click()");
    await waitFor(tab2, MENU, (p) => p.tappable, 'the main menu in the second tab', 90);
    assert.equal(await tab2.eval('Module.pindriftArt'), null, 'the second tab has no art workers');
    await until(page, `${LOADER} === '${NOTICE}'`, 'the first tab says so', 20);
    assert.equal(await page.eval('Module.pindriftStopped'), true);
    const stoppedAt = (await probe(page, '')).frame;
    await page.eval("window.dispatchEvent(new Event('pagehide'))");  // would write, were it still running
    await sleep(600);
    assert.equal((await probe(page, '')).frame, stoppedAt, 'the first tab draws no more');
    assert.equal((await prefs(tab2)).startupCounter.v, starts + 1, 'the second tab goes on from the save the first kept');

    step('a new build replaces the offline copy: its own cache, the old one deleted');
    await until(tab2, 'navigator.serviceWorker.controller !== null', 'the worker keeps the second tab', 30);
    const workerText = fs.readFileSync(path.join(root, 'sw.js'), 'utf8');
    const build = /var BUILD = '([0-9a-f]+)'/.exec(workerText)[1];
    const cachesAre = (names) => `caches.keys().then((k) => JSON.stringify(k) === '${JSON.stringify(names)}')`;
    await until(tab2, cachesAre([`pindrift-${build}`]), 'one cache, named after the build', 30);
    for (const f of ['sw.js.br', 'sw.js.gz']) fs.rmSync(path.join(root, f), { force: true });
    fs.writeFileSync(path.join(root, 'sw.js'), workerText.replace(build, 'nextbuild'));
    await tab2.eval('navigator.serviceWorker.getRegistration().then((r) => r.update())');
    await until(tab2, cachesAre(['pindrift-nextbuild']), 'the new build\'s cache alone', 60);

    step('offline: with the server stopped a reload reaches the main menu, and the table says it cannot connect');
    await server.stop();
    await tab2.send('Page.reload', {});
    await waitFor(tab2, MENU, (p) => p.tappable, 'the main menu offline', 120);
    // No pictures here: this headless Chromium never answers a screenshot of
    // this tab after the reload, and the tab then takes no touch either
    // (docs/screenshots/web_offline_*.png were taken before it began).
    await tap(tab2, 'Canvas/AllParent/MainMenu/HighScoresBtn');
    await waitFor(tab2, 'Canvas/AllParent/HighScores/HighScoresParent/Panel/ErrorText', (p) => p.active,
                  'the table\'s notice offline', 60);

    step('nothing logged as an error');
    await sleep(500);
    assert.deepEqual(page.problems, [], 'page errors');
    // Offline, the browser logs the refused table request; nothing else.
    assert.deepEqual(tab2.problems.filter((p) => !/ERR_CONNECTION_REFUSED|high scores/.test(p)), [], 'second tab errors');
    step('all checks hold');
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (e) => {
  if (pageOf) console.error('web: the page logged:\n  ' + pageOf.logs.concat(pageOf.problems).join('\n  '));
  console.error('web: FAILED: ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
