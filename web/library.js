// JavaScript side of the web build's platform layer: HTTP through the
// browser's fetch, the save folder copied to IndexedDB, the page's size,
// address and settings, the hidden text field for a phone's keyboard.
// Linked with --js-library; the C++ side is platform/*Web.cpp.

var PindriftWeb = {
  // ---- HTTP --------------------------------------------------------------
  // Requests live here by id until the C++ side drops them; it polls each
  // frame, so nothing calls back into the game from a browser callback.
  $PDHTTP: {next: 1, reqs: {}},

  pindrift_http_start__deps: ['$PDHTTP'],
  pindrift_http_start: function(method, url, body, bodyLen, timeoutMs, maxBytes) {
    var id = PDHTTP.next++;
    var r = {done: false, status: 0, body: null, error: '', timedOut: false, ctrl: new AbortController()};
    PDHTTP.reqs[id] = r;
    var opts = {method: UTF8ToString(method), signal: r.ctrl.signal, cache: 'no-store', credentials: 'same-origin',
                redirect: 'follow'};
    if (bodyLen >= 0) {
      opts.body = HEAPU8.slice(body, body + bodyLen);
      opts.headers = {'Content-Type': 'application/x-www-form-urlencoded'};
    }
    r.timer = setTimeout(function() { r.timedOut = true; r.ctrl.abort(); }, timeoutMs);
    var finish = function(error) {
      clearTimeout(r.timer);
      r.error = error;
      r.done = true;
    };
    fetch(UTF8ToString(url), opts).then(function(resp) {
      r.status = resp.status;
      var declared = Number(resp.headers.get('Content-Length') || 0);
      if (declared > maxBytes) {
        r.tooLarge = true;
        r.ctrl.abort();
        throw new Error('answer too large');
      }
      return resp.arrayBuffer();
    }).then(function(buf) {
      if (buf.byteLength > maxBytes) {
        r.tooLarge = true;
        return finish('');
      }
      r.body = new Uint8Array(buf);
      finish('');
    }).catch(function(e) {
      if (r.done) return;
      if (r.tooLarge) return finish('');
      if (r.timedOut) return finish('timed out');
      if (r.dropped) return;
      finish(e && e.message ? String(e.message) : 'network error');
    });
    return id;
  },

  // 0 while in flight; 1 when done with an answer; 2 when failed; 3 when
  // the answer is past the limit (status and length are written where asked).
  pindrift_http_poll__deps: ['$PDHTTP'],
  pindrift_http_poll: function(id, statusPtr, lengthPtr) {
    var r = PDHTTP.reqs[id];
    if (!r) return 2;
    if (!r.done) return 0;
    HEAP32[statusPtr >> 2] = r.status;
    HEAP32[lengthPtr >> 2] = r.error ? lengthBytesUTF8(r.error) : (r.body ? r.body.length : 0);
    return r.tooLarge ? 3 : r.error ? 2 : 1;
  },

  // Copies the answer (or the error text) of a finished request to dst.
  pindrift_http_read__deps: ['$PDHTTP'],
  pindrift_http_read: function(id, dst, capacity) {
    var r = PDHTTP.reqs[id];
    if (!r) return;
    if (r.error) stringToUTF8(r.error, dst, capacity + 1);  // writes its NUL past the length
    else if (r.body) HEAPU8.set(r.body.subarray(0, capacity), dst);
  },

  // Forgets a request; one still in flight is cancelled in the browser too.
  pindrift_http_drop__deps: ['$PDHTTP'],
  pindrift_http_drop: function(id) {
    var r = PDHTTP.reqs[id];
    if (!r) return;
    delete PDHTTP.reqs[id];
    clearTimeout(r.timer);
    if (!r.done) {
      r.dropped = true;
      r.ctrl.abort();
    }
  },

  // ---- Files ---------------------------------------------------------------
  // One copy to IndexedDB at a time; a copy that fails is tried again.
  $PDFS: {busy: false, again: false, stopped: false, failures: 0},

  pindrift_web_persist__deps: ['$PDFS', '$FS'],
  pindrift_web_persist: function() {
    if (PDFS.stopped) return;  // another tab owns the save now
    if (PDFS.busy) {
      PDFS.again = true;
      return;
    }
    PDFS.busy = true;
    FS.syncfs(false, function(e) {
      PDFS.busy = false;
      // The copy lists the folder first and reads each file after IndexedDB
      // answers, frames later: a file written meanwhile (a temporary one
      // renamed into place) is gone by then and fails that copy. The next
      // copy sees the folder as it is now; only a copy failing again and
      // again is an error.
      if (e) {
        if (++PDFS.failures >= 3) {
          err('[error] the save folder could not be stored in the browser: ' + e);
          PDFS.failures = 0;
        } else {
          PDFS.again = true;
        }
      } else {
        PDFS.failures = 0;
      }
      if (PDFS.again) {
        PDFS.again = false;
        _pindrift_web_persist();
      }
    });
  },

  pindrift_web_stop_writing__deps: ['$PDFS'],
  pindrift_web_stop_writing: function() {
    PDFS.stopped = true;
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'running') ctx.suspend().catch(function() {});
  },

  // ---- The page ------------------------------------------------------------
  pindrift_web_css_width: function() {
    return Math.max(64, Math.round(Module.canvas.getBoundingClientRect().width || window.innerWidth));
  },
  pindrift_web_css_height: function() {
    return Math.max(64, Math.round(Module.canvas.getBoundingClientRect().height || window.innerHeight));
  },

  // A string the C++ side frees.
  pindrift_web_origin: function() {
    return allocateUTF8(window.location.origin);
  },
  pindrift_web_setting: function(name) {
    var s = (Module.pindriftSettings || {})[UTF8ToString(name)];
    return allocateUTF8(s === undefined || s === null ? '' : String(s));
  },

  pindrift_web_fail: function(message) {
    if (Module.pindriftFail) Module.pindriftFail(UTF8ToString(message));
  },

  pindrift_web_keyboard: function(show) {
    if (Module.pindriftKeyboard) Module.pindriftKeyboard(!!show);
  },

  // The canvas's touches reach the game from pointer events, each with the
  // time the browser gives it: a busy page runs its handlers late (after a
  // frame that can last half a second), merging a finger's moves into one
  // event, and getCoalescedEvents gives each move back with its own time and
  // place. The mouse (and a pen) reach the game through SDL.
  pindrift_web_listen_touches: function() {
    var canvas = Module.canvas;
    var kinds = {pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3};
    var onPointer = function(e) {
      if (e.pointerType !== 'touch') return;
      var r = canvas.getBoundingClientRect();
      var w = r.width || 1, h = r.height || 1;
      var list = e.type === 'pointermove' && e.getCoalescedEvents ? e.getCoalescedEvents() : [];
      if (!list.length) list = [e];
      for (var i = 0; i < list.length; ++i) {
        var p = list[i];
        _pindrift_web_touch(kinds[e.type], e.pointerId, (p.clientX - r.left) / w, (p.clientY - r.top) / h, p.timeStamp);
      }
    };
    Object.keys(kinds).forEach(function(type) { canvas.addEventListener(type, onPointer); });
    // Touch events keep the page still (no scrolling, zooming or emulated
    // clicks), and a tap of the first finger ends in a touchend handler, the
    // one place a phone lets a page raise its keyboard.
    var starts = {}, first = null;
    var onTouch = function(e) {
      var r = canvas.getBoundingClientRect();
      var w = r.width || 1, h = r.height || 1;
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var t = e.changedTouches[i], x = (t.clientX - r.left) / w, y = (t.clientY - r.top) / h;
        if (e.type === 'touchstart') {
          starts[t.identifier] = [x, y];
          if (first === null) first = t.identifier;
        } else if (e.type !== 'touchmove') {
          var s = starts[t.identifier];
          delete starts[t.identifier];
          if (t.identifier !== first) continue;
          first = null;
          if (e.type === 'touchend' && s) _pindrift_web_tap_ended(s[0], s[1], x, y);
        }
      }
      if (e.cancelable) e.preventDefault();
    };
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
      canvas.addEventListener(type, onTouch, {passive: false});
    });
  },

  // ---- Back and looking away ---------------------------------------------
  // The page keeps one history entry of its own above the one it opened on:
  // the browser's Back (button or gesture) takes it and becomes the game's
  // back key, and the entry goes back on. At rest on the main menu, where
  // the back key does nothing, it is not put back, so a second Back leaves.
  $PDPAGE: {home: true, guarded: false, soundWasOn: false, hidden: false},

  pindrift_web_listen_page__deps: ['$PDPAGE'],
  pindrift_web_listen_page: function() {
    var guard = function() {
      if (PDPAGE.guarded) return;
      history.pushState({pindrift: 'guard'}, '');
      PDPAGE.guarded = true;
    };
    window.addEventListener('popstate', function(e) {
      if (e.state && e.state.pindrift === 'guard') {  // Forward onto our own entry
        PDPAGE.guarded = true;
        return;
      }
      PDPAGE.guarded = false;
      if (PDPAGE.home) return;
      _pindrift_web_key(3);
      guard();
    });
    Module.pindriftGuard = guard;
    // A hidden page pauses the game, its sound and its frames; it comes back
    // to the pause screen, and the sound only if it was on.
    var look = function(hidden) {
      if (hidden === PDPAGE.hidden || Module.pindriftStopped) return;
      PDPAGE.hidden = hidden;
      var ctx = Module.SDL2 && Module.SDL2.audioContext;
      if (hidden) {
        PDPAGE.soundWasOn = !!ctx && ctx.state === 'running';
        _pindrift_web_visibility(0);
        if (ctx && ctx.state === 'running') ctx.suspend().catch(function() {});
      } else {
        _pindrift_web_visibility(1);
        if (ctx && PDPAGE.soundWasOn) ctx.resume().catch(function() {});
      }
    };
    document.addEventListener('visibilitychange', function() { look(document.visibilityState === 'hidden'); });
    window.addEventListener('pagehide', function() { look(true); });
    window.addEventListener('pageshow', function() { if (document.visibilityState !== 'hidden') look(false); });
  },

  // Whether the game rests where its back key does nothing (the main menu).
  pindrift_web_back_leaves__deps: ['$PDPAGE'],
  pindrift_web_back_leaves: function(home) {
    PDPAGE.home = !!home;
    if (!home && Module.pindriftGuard) Module.pindriftGuard();
  },

  // ---- Art workers -------------------------------------------------------
  // The page's art workers (started in shell.html as Module.pindriftArt):
  // requests by id, answers kept there until the engine takes them
  // (platform/ArtWorkersWeb.cpp).
  pindrift_art_workers: function() {
    return Module.pindriftArt ? Module.pindriftArt.count() : 0;
  },
  pindrift_art_post: function(id, kind, name, packed, big) {
    return Module.pindriftArt && Module.pindriftArt.post(id, kind, UTF8ToString(name), packed !== 0, big !== 0) ? 1 : 0;
  },
  pindrift_art_ready: function(info) {
    var a = Module.pindriftArt && Module.pindriftArt.next();
    if (!a) return 0;
    var fields = [a.what, a.bytes ? a.bytes.byteLength : 0, a.width, a.height, a.repeat, a.mipmaps];
    for (var k = 0; k < 6; ++k) HEAP32[(info >> 2) + k] = fields[k] | 0;
    return a.id;
  },
  pindrift_art_read: function(id, dst) {
    var a = Module.pindriftArt && Module.pindriftArt.take(id);
    if (a && a.bytes && dst) HEAPU8.set(new Uint8Array(a.bytes), dst);
  },

  // SDL's Web Audio and timer code call these two helpers; Emscripten's own
  // SDL port would add them, a build from SDL's source does not.
  pindrift_web_frame_done__deps: ['$autoResumeAudioContext', '$dynCall'],
  pindrift_web_frame_done: function() {
    // The page learnt that another tab took the save before the game ran.
    if (Module.pindriftStopped) _pindrift_web_stop();
    if (Module.pindriftFirstFrame) {
      var f = Module.pindriftFirstFrame;
      Module.pindriftFirstFrame = null;
      f();
    }
  },
};

autoAddDeps(PindriftWeb, '$PDHTTP');
autoAddDeps(PindriftWeb, '$PDPAGE');
mergeInto(LibraryManager.library, PindriftWeb);
