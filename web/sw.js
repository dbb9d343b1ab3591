// The game's service worker: the build's files are kept in a cache named after
// the build's content, so the game starts with no network at all. A new build
// means a new worker (this file changes with every build), which fills its
// own cache and deletes the old one once it takes over. The high-score calls
// always go to the network: a table from a cache would be a lie.
// tools/build-web fills in the two names below.
'use strict';

var BUILD = '@PINDRIFT_BUILD@';
var FILES = @PINDRIFT_FILES@;
var CACHE = 'pindrift-' + BUILD;
var PAGE = 'pindrift.html';

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(CACHE).then(function(cache) {
    // Every file of this build, checked with the server: what the page has
    // just downloaded comes from the browser's cache as a 304, a changed file
    // in full.
    return cache.addAll(FILES.map(function(f) { return new Request(f, {cache: 'no-cache'}); }));
  }).then(function() { return self.skipWaiting(); }));
});

self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(n) { return n.indexOf('pindrift-') === 0 && n !== CACHE; })
                            .map(function(n) { return caches.delete(n); }));
  }).then(function() { return self.clients.claim(); }));
});

// The name of the cached file a request asks for, or null when it is not one.
function cachedName(request) {
  if (request.method !== 'GET') return null;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return null;
  var scope = new URL(self.registration.scope).pathname;
  if (url.pathname.indexOf(scope) !== 0) return null;
  var name = url.pathname.slice(scope.length);
  if (request.mode === 'navigate' && (name === '' || name === PAGE)) return PAGE;
  return FILES.indexOf(name) >= 0 ? name : null;
}

self.addEventListener('fetch', function(event) {
  var name = cachedName(event.request);
  if (!name) return;  // the network as if there were no worker (the high scores among them)
  event.respondWith(caches.open(CACHE).then(function(cache) {
    return cache.match(name).then(function(hit) { return hit || fetch(event.request); });
  }));
});
