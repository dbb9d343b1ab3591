// Asked by the page before it downloads the game: can this browser draw
// WebGL 2? Answered from a worker, because a browser's first drawing context
// can hold the page's own thread for a quarter of a second. 1: yes; 0: not
// from here (no OffscreenCanvas, or no WebGL 2 in one), the page asks itself.
var answer = 0;
try {
  var gl = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1).getContext('webgl2');
  if (gl) {
    answer = 1;
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  }
} catch (e) {
  answer = 0;
}
postMessage(answer);
