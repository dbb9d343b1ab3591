// An art worker (started by web/shell.html): the game's own wasm, from the
// module and files the page posts once, with main never run. It paints the
// textures and UI sprites the page asks for by name, one at a time, and
// sends each back with its bytes handed over rather than copied. If it
// cannot start it says so and stops: the game paints the art itself then.
var Module = null;
var ready = false;
var waiting = [];

onmessage = function(e) {
  var m = e.data;
  if (m.module) return boot(m.module, m.data);
  waiting.push(m);
  if (ready) work();
};

function failed(why) {
  postMessage({failed: String(why)});
  close();
}

function boot(module, data) {
  Module = {
    pindriftArtWorker: true,
    noInitialRun: true,
    print: function() {},
    printErr: function(text) { if (/^\[(error|warn)\]/.test(text)) console.warn('art worker: ' + text); },
    instantiateWasm: function(imports, done) {
      WebAssembly.instantiate(module, imports).then(function(instance) { done(instance, module); }, failed);
      return {};
    },
    getPreloadedPackage: function() { var b = data; data = null; return b; },
    onRuntimeInitialized: function() {
      ready = true;
      work();
    },
    onAbort: failed,
  };
  try {
    importScripts('pindrift.js');
  } catch (e) {
    failed(e);
  }
}

function work() {
  var info = Module._malloc(24);
  try {
    while (waiting.length) {
      var m = waiting.shift();
      var at = Module.ccall('pindrift_art_make', 'number', ['number', 'string', 'number', 'number'],
                            [m.kind, m.name, m.packed ? 1 : 0, info]);
      // (The heap may have grown during the call: views are taken after it.)
      var f = new Int32Array(Module.HEAPU8.buffer, info, 6);
      var out = {id: m.id, what: at ? f[0] : 0, width: f[2], height: f[3], repeat: f[4], mipmaps: f[5], bytes: null};
      if (out.what) out.bytes = Module.HEAPU8.slice(at, at + f[1]).buffer;
      postMessage(out, out.bytes ? [out.bytes] : []);
    }
  } catch (e) {
    failed(e);
  } finally {
    Module._free(info);
  }
}
