// Cost of one 0.02 s physics step on the real lane while the pins fly: the
// ball rolls into the pocket, and the steps of the second after the first
// contact are timed, rack after rack. Run: build/release/bench/pindrift_bench
// --benchmark_filter=Physics
#include <benchmark/benchmark.h>

#include "game/registerGame.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/physics/PhysicsWorld.h"

namespace {

struct Lane {
  std::unique_ptr<pf::Engine> engine;
  pf::Node* ball = nullptr;
  pf::Node* pins[10] = {};
  pf::Vec3 spots[10];

  Lane() {
    registerGameComponents();
    pf::EngineOptions o;
    o.contentDir = PINDRIFT_CONTENT_DIR;
    engine = std::make_unique<pf::Engine>(o);
    engine->loadSceneNow("pindrift", pf::LoadMode::Single);
    std::string err;
    auto s = engine->parseScene("ball", R"({"nodes": [{"name": "ball", "layer": 10, "position": [0, 1, 0], "components": [
      {"type": "RigidBody", "mass": 7, "angularDrag": 0, "continuousCollision": true, "freezeRotation": true},
      {"type": "SphereCollider", "radius": 1, "friction": 0.2, "restitution": 0.8}]}]})", err);
    engine->addScene(std::move(s), pf::LoadMode::Additive);
    ball = engine->find("ball");
    for (int k = 0; k < 10; ++k) {
      pins[k] = engine->find("PinsParent/pin" + std::to_string(k));
      spots[k] = pins[k]->worldPosition();
    }
  }
  // Racks the pins and rolls the ball until it is about to meet the head pin.
  void rollToPins(int n) {
    for (int k = 0; k < 10; ++k) {
      pins[k]->setWorldPosition(spots[k]);
      pins[k]->setWorldRotation(pf::Quat(1, 0, 0, 0));
      pins[k]->get<pf::RigidBody>()->velocity = pf::Vec3(0);
      pins[k]->get<pf::RigidBody>()->angularVelocity = pf::Vec3(0);
    }
    ball->setWorldPosition(pf::Vec3(0.5f + 0.1f * static_cast<float>(n % 5), 1, 80));
    auto* b = ball->get<pf::RigidBody>();
    b->velocity = pf::Vec3(-0.3f, 0, 60.0f);
    b->angularVelocity = pf::Vec3(0);
    auto& world = pf::physics::PhysicsWorld::get();
    for (int k = 0; k < 8; ++k) world.onPhysicsStep(pf::Engine::FIXED_STEP);
  }
};

void BM_PhysicsStepDuringPinAction(benchmark::State& st) {
  Lane lane;
  auto& world = pf::physics::PhysicsWorld::get();
  int step = 0, rack = 0;
  lane.rollToPins(rack);
  for (auto _ : st) {
    world.onPhysicsStep(pf::Engine::FIXED_STEP);
    if (++step == 50) {
      st.PauseTiming();
      step = 0;
      lane.rollToPins(++rack);
      st.ResumeTiming();
    }
  }
  st.counters["bodies"] = static_cast<double>(world.bodyCount());
}
BENCHMARK(BM_PhysicsStepDuringPinAction)->Unit(benchmark::kMicrosecond);

// Every body kept awake as the game keeps them: woken whenever one falls
// asleep.
void keepAwake(Lane& lane) {
  for (pf::Node* p : lane.pins)
    if (auto* b = p->get<pf::RigidBody>(); b->isSleeping()) b->wakeUp();
  if (auto* b = lane.ball->get<pf::RigidBody>(); b->isSleeping()) b->wakeUp();
}

// The rack standing and the ball at its start, between balls.
void BM_PhysicsStepAtRest(benchmark::State& st) {
  Lane lane;
  auto& world = pf::physics::PhysicsWorld::get();
  for (int k = 0; k < 100; ++k) world.onPhysicsStep(pf::Engine::FIXED_STEP);
  for (auto _ : st) {
    keepAwake(lane);
    world.onPhysicsStep(pf::Engine::FIXED_STEP);
  }
  st.counters["parked"] = static_cast<double>(world.parkedCount());
}
BENCHMARK(BM_PhysicsStepAtRest)->Unit(benchmark::kMicrosecond);

// The rack standing while the ball rolls down the lane towards it: the
// steps of the roll until the ball is 20 units from the head pin.
void BM_PhysicsStepBallRolling(benchmark::State& st) {
  Lane lane;
  auto& world = pf::physics::PhysicsWorld::get();
  auto* b = lane.ball->get<pf::RigidBody>();
  auto start = [&] {
    lane.ball->setWorldPosition(pf::Vec3(0.5f, 1, 0));
    b->velocity = pf::Vec3(0, 0, 60.0f);
    b->angularVelocity = pf::Vec3(0);
  };
  for (int k = 0; k < 100; ++k) world.onPhysicsStep(pf::Engine::FIXED_STEP);
  start();
  double parked = 0, steps = 0;
  for (auto _ : st) {
    keepAwake(lane);
    world.onPhysicsStep(pf::Engine::FIXED_STEP);
    parked += static_cast<double>(world.parkedCount());
    ++steps;
    if (lane.ball->worldPosition().z > 70.0f) {
      st.PauseTiming();
      start();
      st.ResumeTiming();
    }
  }
  st.counters["parked"] = steps > 0 ? parked / steps : 0.0;
}
BENCHMARK(BM_PhysicsStepBallRolling)->Unit(benchmark::kMicrosecond);

void BM_Raycast(benchmark::State& st) {
  Lane lane;
  pf::RaycastHit hit;
  for (auto _ : st) {
    benchmark::DoNotOptimize(
        pf::Physics::raycast(lane.pins[4]->worldPosition(), pf::Vec3(0, -1, 0), 100.0f, 1 << 9, hit));
  }
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

}  // namespace
