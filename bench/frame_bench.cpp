// Cost of the engine's frame loop with nothing due, and of scheduling and
// cancelling delayed calls. Run: build/release/bench/pindrift_bench
#include <benchmark/benchmark.h>

#include "bench/AllocCount.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Registry.h"

namespace {

// A component with almost no work of its own, so the frame time is mostly the engine's cost of
// calling it.
class Spinner : public pf::ComponentT<Spinner> {
 public:
  const char* typeName() const override { return "Spinner"; }
  void update() override { node()->localPosition.x += 0.001f; }
  void fixedUpdate() override { node()->localPosition.y += 0.001f; }
};

// Builds a scene of the given number of nodes under one root; the first comps of them get a
// Spinner.
std::unique_ptr<pf::Engine> makeWorld(int nodes, int comps) {
  pf::EngineOptions o;
  auto e = std::make_unique<pf::Engine>(o);
  auto scene = std::make_unique<pf::Scene>("bench");
  auto root = std::make_unique<pf::Node>("root");
  pf::Node* parent = root.get();
  for (int i = 0; i < nodes; ++i) {
    pf::Node* n = parent->createChild("n" + std::to_string(i));
    if (i < comps) n->addComponent<Spinner>();
    // Every tenth node becomes the parent of the next ten: n9 holds n10 to n19. 500 nodes make 50
    // levels below the root.
    if (i % 10 == 9) parent = n;  // some depth
  }
  scene->addRoot(std::move(root));
  e->addScene(std::move(scene), pf::LoadMode::Single);
  e->frame();  // start hooks run
  return e;
}

void BM_IdleFrame(benchmark::State& st) {
  auto e = makeWorld(500, 150);
  // Read after makeWorld, so building the scene and its first frame are not counted.
  const long before = allocCount();
  for (auto _ : st) e->frame();
  st.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocCount() - before) /
                                                   static_cast<double>(st.iterations()));
}
BENCHMARK(BM_IdleFrame);

void BM_ScheduleCancel(benchmark::State& st) {
  auto e = makeWorld(10, 1);
  pf::Scheduler& s = e->scheduler();
  // makeWorld(10, 1) gives n0 the only Spinner, so front() has a component to return.
  pf::Component* c = e->find("root/n0")->components().front().get();
  // Fill with n pending calls, then time one schedule + cancel among them.
  const int n = static_cast<int>(st.range(0));
  // The delays are 100, 101 and so on, all longer than the probe's 50. No frame runs during the
  // timing, so the pending count stays at n.
  for (int i = 0; i < n; ++i) s.schedule(c, "op" + std::to_string(i), 0.0, 100.0f + static_cast<float>(i), -1.0f, 0);
  for (auto _ : st) {
    s.schedule(c, "probe", 0.0, 50.0f, -1.0f, 0);
    s.cancel(c, "probe");
  }
  st.SetComplexityN(n);
}
// The sizes are 8, 64, 512, 4096 and 32768, from which the library fits how the cost grows.
BENCHMARK(BM_ScheduleCancel)->RangeMultiplier(8)->Range(8, 32768)->Complexity();

}  // namespace
