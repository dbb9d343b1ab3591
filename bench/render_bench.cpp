// Offscreen drawing of the lane (software GL here): the whole frame at
// 1080 x 1920 with and without the lane's mirror, the scene still or the ball
// moving, with the process's CPU time per frame (Mesa's threads), draw calls,
// triangles and texture memory as counters. Skipped without GLES 3.
// Run: build/release/bench/pindrift_bench --benchmark_filter=Lane
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "effects/DiffuseReflection.h"
#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/Camera.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/Window.h"
#include "platform/render/Renderer.h"

namespace {

double processCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

void BM_LaneFrame(benchmark::State& st) {
  // Bit 0: the lane's mirror on; bit 1: the ball moves every frame (so the
  // mirror cannot keep its last picture).
  const bool mirror = (st.range(0) & 1) != 0, moving = (st.range(0) & 2) != 0;
  pf::setLogLevel(pf::LogLevel::Error);
  pf::WindowOptions wo;
  wo.offscreen = true;
  wo.width = 270;
  wo.height = 480;
  std::string err;
  auto window = pf::Window::open(wo, err);
  if (!window) {
    st.SkipWithError(("no GLES 3 context: " + err).c_str());
    return;
  }
  const std::string data = std::filesystem::temp_directory_path() / "pd_render_bench";
  std::filesystem::remove_all(data);
  BootOptions o;
  o.dataDir = data;
  o.width = 1080;
  o.height = 1920;
  auto engine = bootGame(o);
  {
    pf::ScriptRunner r(*engine);
    r.loadText(
        "wait 9\ntap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\n"
        "type Canvas/AllParent/EnterName/NamePlayer1 Bench\ntap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n"
        "tap Canvas/AllParent/Tips/ContinueBtn\nwait 1\npress 270 480\nrelease\nwait 1\n");
    r.attach();
    for (int guard = 0; guard < 100000 && !r.finished(); ++guard) engine->frame();
    engine->beforeInput = nullptr;
  }
  pf::Renderer renderer(*engine);
  renderer.drawEveryFrame = false;
  if (auto* m = engine->find("levelParent/lane")->get<DiffuseReflection>()) m->setEnabled(mirror);
  renderer.renderFrame();  // uploads and first-use set-up
  renderer.finish();
  // Textures made ahead reach the GPU a few a frame: all of them first, so
  // the timed frames draw and do nothing else.
  for (int guard = 0; guard < 2000 && renderer.texturesWaiting() > 0; ++guard) renderer.renderFrame();
  renderer.finish();
  // Mesa draws on threads of its own: the process's CPU time counts them.
  const double cpu0 = processCpuSeconds();
  pf::Node* ball = engine->find("ball");
  float step = 0.01f;
  for (auto _ : st) {
    if (moving) {
      ball->localPosition.x += step;
      step = -step;
    }
    renderer.renderFrame();
    renderer.finish();
  }
  st.counters["processCpuMs"] = (processCpuSeconds() - cpu0) * 1000.0 / static_cast<double>(st.iterations());
  const pf::RenderStats& s = renderer.stats();
  st.counters["drawCalls"] = s.drawCalls;
  st.counters["triangles"] = s.triangles;
  st.counters["cameras"] = s.cameraCount;
  st.counters["textureMB"] = static_cast<double>(s.textureBytes) / (1024.0 * 1024.0);
  const pf::Camera* cam = engine->find("Camera")->get<pf::Camera>();
  st.counters["gameCamCalls"] = s.drawCallsOf(*cam);
}
BENCHMARK(BM_LaneFrame)->Arg(1)->Arg(0)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
