// Runs before the game starts: the save folder is mounted on IndexedDB and
// filled from it, so the game reads its save and preferences as on a desktop.
// (Not in an art worker, web/art-worker.js: it only paints.)
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  if (Module['pindriftArtWorker']) return;
  FS.mkdir('/pindrift-data');
  FS.mount(IDBFS, {}, '/pindrift-data');
  addRunDependency('pindrift-save-folder');
  FS.syncfs(true, function(e) {
    if (e) err('[warn] the saved game could not be read from this browser: ' + e);
    removeRunDependency('pindrift-save-folder');
  });
});
