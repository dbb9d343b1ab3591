// The best ball's picture strip: the game is brought up as on any launch,
// the recording is played with its clock held, and eight frames from just
// before the first pin is touched to a second after it are drawn from the
// replay camera, shrunk and laid side by side in one PNG.
#include "app/replayStrip.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "game/mainScript.h"
#include "game/replay.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/Node.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"

namespace {

constexpr int GAP = 6;  // pixels of frame round and between the pictures
constexpr uint8_t GAP_RGB[3] = {16, 21, 34};

int refuse(const std::string& why) {
  std::fprintf(stderr, "pindrift: --replay-strip: %s\n", why.c_str());
  return 1;
}

// Box-filters an RGBA picture down by `k` into the strip at column x0.
void shrinkInto(const std::vector<uint8_t>& px, int w, int h, int k, std::vector<uint8_t>& strip, int stripW, int x0,
                int y0) {
  const int ow = w / k, oh = h / k;
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < k; ++dy)
          for (int dx = 0; dx < k; ++dx)
            sum += px[(static_cast<size_t>(y * k + dy) * static_cast<size_t>(w) + static_cast<size_t>(x * k + dx)) * 4 +
                      static_cast<size_t>(c)];
        const size_t at = (static_cast<size_t>(y0 + y) * static_cast<size_t>(stripW) + static_cast<size_t>(x0 + x)) * 4;
        strip[at + static_cast<size_t>(c)] = static_cast<uint8_t>(c == 3 ? 255 : sum / (k * k));
      }
}

}  // namespace

int runReplayStrip(pf::Engine& e, pf::Renderer& r, const std::string& file) {
  const std::string path = mainScript::bestBallPath();
  // The longest ball's file is about 400 KB: a larger one is not ours.
  const pf::Files::ReadResult read = pf::Files::read(path, size_t{1} << 20);
  if (read.missing) return refuse("no best ball yet: finish a game first");
  if (!read.text) return refuse(path + ": " + read.error);
  ReplayRecording rec;
  std::string err;
  if (!rec.parse(*read.text, err)) return refuse(path + ": " + err);

  // The lane and its pins as on any launch.
  mainScript* m = theMainScript();
  for (int k = 0; k < 60 * 60 && !(m && m->levelLoadingDone); ++k) {
    e.frame();
    m = theMainScript();
  }
  if (!m || !m->levelLoadingDone) return refuse("the game did not come up");
  m->watchReplay(rec);
  if (!m->replayWatching()) return refuse("the lane is not there to draw the ball on");
  // A picture for sharing: no badge.
  if (m->replayBadgeObj) m->replayBadgeObj->setActive(false);

  // Just before the first touch to a second after it (the slowed part), or
  // round where the ball passed the head pin.
  const double c = ReplayRecording::STEP * static_cast<double>(rec.focusStep());
  double t0 = std::max(0.0, c - ReplayClock::SLOW_BEFORE), t1 = std::min(rec.duration(), c + ReplayClock::SLOW_AFTER);
  if (t1 <= t0) t0 = 0.0, t1 = rec.duration();
  auto draw = [&](double t) {
    m->replayWatch.t = 0.0;  // the replay's own clock never reaches its end here
    e.frame();
    m->poseReplay(rec, t);
    r.renderFrame();
  };
  // Textures are painted on worker threads on the real clock: draw until
  // every material is on the GPU, so no frame shows one still missing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int k = 0;
       (r.materialsWaiting() > 0 || r.texturesWaiting() > 0 || k < 3) && std::chrono::steady_clock::now() < deadline;
       ++k) {
    draw(t0);
    if (k >= 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::vector<uint8_t> strip, px;
  int stripW = 0, stripH = 0;
  for (int i = 0; i < REPLAY_STRIP_FRAMES; ++i) {
    draw(t0 + (t1 - t0) * i / (REPLAY_STRIP_FRAMES - 1));
    int w = 0, h = 0;
    if (!r.readPixels(px, w, h) || w < REPLAY_STRIP_SHRINK || h < REPLAY_STRIP_SHRINK) {
      m->endReplay();
      return refuse("the frame could not be read back");
    }
    const int fw = w / REPLAY_STRIP_SHRINK, fh = h / REPLAY_STRIP_SHRINK;
    if (strip.empty()) {
      stripW = REPLAY_STRIP_FRAMES * fw + (REPLAY_STRIP_FRAMES + 1) * GAP;
      stripH = fh + 2 * GAP;
      strip.resize(static_cast<size_t>(stripW) * static_cast<size_t>(stripH) * 4);
      for (size_t p = 0; p < strip.size(); p += 4)
        strip[p] = GAP_RGB[0], strip[p + 1] = GAP_RGB[1], strip[p + 2] = GAP_RGB[2], strip[p + 3] = 255;
    }
    shrinkInto(px, w, h, REPLAY_STRIP_SHRINK, strip, stripW, GAP + i * (fw + GAP), GAP);
  }
  m->endReplay();
  if (!pf::writePng(file, stripW, stripH, strip)) return refuse("cannot write " + file);
  std::printf("%s: the best ball (%d pins), %d frames across the hit\n", file.c_str(), rec.pins(), REPLAY_STRIP_FRAMES);
  return 0;
}
