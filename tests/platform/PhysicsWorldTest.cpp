// The physics world over Bullet: bodies, sleeping, kinematic bodies,
// triggers, collisions, ray casts, explosion force, CCD and determinism,
// through small scenes stepped by the engine's own loop.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "game/registerGame.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/physics/PhysicsWorld.h"

namespace {

using pf::Vec3;

// Records the events its node receives.
class Recorder : public pf::ComponentT<Recorder> {
 public:
  const char* typeName() const override { return "Recorder"; }
  std::vector<std::string> log;
  std::vector<std::string> exits;  // names of colliders that left
  void onTriggerEnter(pf::Collider& o) override { log.push_back("enter " + o.node()->name); }
  void onTriggerExit(pf::Collider& o) override {
    log.push_back("exit " + o.node()->name);
    exits.push_back(o.node()->name);
  }
  void onCollisionEnter(const pf::Collision& c) override { log.push_back("hit " + c.other->node()->name); }
  size_t count(const std::string& line) const { return static_cast<size_t>(std::count(log.begin(), log.end(), line)); }
};

struct PhysicsWorldTest : ::testing::Test {
  std::unique_ptr<pf::Engine> e;

  void SetUp() override {
    registerGameComponents();
    pf::Registry::add<Recorder>("Recorder");
    pf::EngineOptions o;
    o.contentDir = PINDRIFT_CONTENT_DIR;
    e = std::make_unique<pf::Engine>(o);
  }
  void TearDown() override { e.reset(); }

  pf::Scene* load(const std::string& json, pf::LoadMode mode = pf::LoadMode::Additive) {
    std::string err;
    auto s = e->parseScene("test", json, err);
    EXPECT_TRUE(s) << err;
    return s ? e->addScene(std::move(s), mode) : nullptr;
  }
  void simulate(double seconds) { e->runFor(seconds); }
  pf::Node* node(const char* path) { return e->find(path); }
  pf::RigidBody* body(const char* path) { return node(path)->get<pf::RigidBody>(); }
  template <class T>
  T* comp(const char* path) {
    return node(path)->get<T>();
  }
  pf::physics::PhysicsWorld& world() { return pf::physics::PhysicsWorld::get(); }
};

// A floor and a box above it; gravity of the default scene settings.
const char* FLOOR = R"({"settings": {"physics": {"gravity": [0, -10, 0]}}, "nodes": [
  {"name": "floor", "layer": 8, "components": [{"type": "BoxCollider", "size": [40, 1, 40], "center": [0, -0.5, 0]}]},
  {"name": "crate", "position": [0, 3, 0], "components": [
    {"type": "RigidBody", "mass": 2}, {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Recorder"}]}
]})";

TEST_F(PhysicsWorldTest, BodiesFallRestAndSleepAndWakeOnWrites) {
  load(FLOOR);
  EXPECT_EQ(world().settings().gravity, Vec3(0, -10, 0)) << "gravity comes from the scene settings";
  auto* crate = body("crate");
  simulate(0.5);
  EXPECT_LT(node("crate")->worldPosition().y, 3.0f);
  EXPECT_LT(crate->velocity.y, -1.0f);
  simulate(4.0);
  EXPECT_NEAR(node("crate")->worldPosition().y, 0.5f, 0.03f) << "rests on the floor";
  EXPECT_TRUE(crate->isSleeping()) << "still for two seconds";
  EXPECT_EQ(comp<Recorder>("crate")->count("hit floor"), 1u) << "one collision enter, however long it rests";

  // A velocity written by game code wakes it and moves it.
  crate->velocity = Vec3(3, 0, 0);
  simulate(0.1);
  EXPECT_FALSE(crate->isSleeping());
  EXPECT_GT(node("crate")->worldPosition().x, 0.1f);

  // A teleport is taken over; wakeUp alone brings it back to the simulation.
  simulate(4.0);
  ASSERT_TRUE(crate->isSleeping());
  node("crate")->setWorldPosition(Vec3(5, 2, 0));
  crate->velocity = Vec3(0);
  simulate(0.02);
  EXPECT_FALSE(crate->isSleeping());
  EXPECT_NEAR(node("crate")->worldPosition().x, 5.0f, 1e-4f);
  EXPECT_LT(node("crate")->worldPosition().y, 2.0f);
  simulate(4.0);
  ASSERT_TRUE(crate->isSleeping());
  crate->wakeUp();
  simulate(0.02);
  EXPECT_FALSE(crate->isSleeping());
}

TEST_F(PhysicsWorldTest, KinematicBodyFollowsItsNodeAndPushes) {
  load(R"({"settings": {"physics": {"gravity": [0, -10, 0]}}, "nodes": [
    {"name": "floor", "components": [{"type": "BoxCollider", "size": [40, 1, 40], "center": [0, -0.5, 0]}]},
    {"name": "paddle", "position": [-3, 0.5, 0], "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.5, 1, 3]}]},
    {"name": "puck", "position": [0, 0.5, 0], "components": [
      {"type": "RigidBody", "mass": 1}, {"type": "SphereCollider", "radius": 0.5, "friction": 0.1}]}
  ]})");
  for (int k = 0; k < 60; ++k) {
    node("paddle")->localPosition.x += 0.1f;
    e->frame();
  }
  EXPECT_NEAR(node("paddle")->worldPosition().x, 3.0f, 1e-4f) << "never moved by the world";
  EXPECT_GT(node("puck")->worldPosition().x, 3.2f) << "pushed ahead of the paddle";
}

// A trigger volume with a recorder, two spheres that can pass through it.
const char* GATE = R"({"settings": {"physics": {"gravity": [0, 0, 0]}}, "nodes": [
  {"name": "gate", "layer": 2, "components": [
    {"type": "BoxCollider", "size": [2, 2, 4], "isTrigger": true}, {"type": "Recorder"}]},
  {"name": "holder", "children": [
    {"name": "a", "position": [-5, 0, -1], "components": [
      {"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.5}, {"type": "Recorder"}]},
    {"name": "b", "position": [0, 0, 1], "components": [
      {"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.5}, {"type": "Recorder"}]}]}
]})";

TEST_F(PhysicsWorldTest, TriggersReportEnterAndExitPerPairToBothSides) {
  load(GATE);
  auto* gate = comp<Recorder>("gate");
  simulate(0.1);
  EXPECT_EQ(gate->log, std::vector<std::string>{"enter b"}) << "b starts inside";
  EXPECT_EQ(comp<Recorder>("holder/b")->log, std::vector<std::string>{"enter gate"});

  // a flies through: one enter, one exit; the trigger never pushes it.
  body("holder/a")->velocity = Vec3(10, 0, 0);
  simulate(1.0);
  EXPECT_EQ(gate->count("enter a"), 1u);
  EXPECT_EQ(gate->count("exit a"), 1u);
  EXPECT_EQ(comp<Recorder>("holder/a")->log, (std::vector<std::string>{"enter gate", "exit gate"}));
  EXPECT_NEAR(body("holder/a")->velocity.x, 10.0f, 1e-3f);

  // Nudged inside the volume: still inside, no event.
  body("holder/b")->velocity = Vec3(0, 0.5f, 0);
  simulate(0.5);
  body("holder/b")->velocity = Vec3(0);
  EXPECT_EQ(gate->count("exit b"), 0u);

  // Hiding the holder ends b's pair: the gate hears it at the next step.
  node("holder")->setActive(false);
  EXPECT_EQ(gate->count("exit b"), 0u);
  simulate(0.02);
  EXPECT_EQ(gate->count("exit b"), 1u);
  EXPECT_EQ(world().bodyCount(), 0u) << "bodies under inactive nodes leave the world";
  // Back in the world where it was, inside again.
  node("holder")->setActive(true);
  simulate(0.04);
  EXPECT_EQ(gate->count("enter b"), 2u);
  EXPECT_EQ(world().bodyCount(), 2u);

  // Hiding everything at once reports to nobody (no component is live).
  gate->log.clear();
  node("gate")->setActive(false);
  node("holder")->setActive(false);
  simulate(0.04);
  EXPECT_TRUE(gate->log.empty());

  // A destroyed body's pair ends too.
  node("gate")->setActive(true);
  node("holder")->setActive(true);
  simulate(0.04);
  gate->log.clear();
  e->destroy(node("holder/b"));
  simulate(0.04);
  EXPECT_EQ(gate->log, std::vector<std::string>{"exit b"});
  EXPECT_EQ(world().pairCount(), 0u);
}

TEST_F(PhysicsWorldTest, ACreepingBodyLeavesAndReentersAVolumeAtTheRightStep) {
  // The volume's distance tests are kept while bodies barely move: a body
  // creeping a thousandth a step must still leave as soon as it is clear of
  // the face and come back in as soon as it touches it again, not once it
  // has crept on far past.
  load(GATE);
  auto* gate = comp<Recorder>("gate");
  pf::Node* b = node("holder/b");
  b->localPosition = Vec3(1.3f, 0, 1);  // the sphere (radius 0.5) reaches past the face at x = 1
  simulate(0.1);
  ASSERT_EQ(gate->count("enter b"), 1u);
  float exitAt = 0.0f, enterAt = 0.0f;
  for (int k = 0; k < 400 && gate->count("exit b") == 0; ++k) {
    b->localPosition.x += 0.001f;
    simulate(0.02);
    exitAt = b->localPosition.x;
  }
  ASSERT_EQ(gate->count("exit b"), 1u);
  EXPECT_GE(exitAt, 1.5f - 1e-4f) << "not while it still reaches the face";
  EXPECT_LE(exitAt, 1.5075f) << "nor many steps after it is clear";
  for (int k = 0; k < 400 && gate->count("enter b") == 1; ++k) {
    b->localPosition.x -= 0.001f;
    simulate(0.02);
    enterAt = b->localPosition.x;
  }
  ASSERT_EQ(gate->count("enter b"), 2u);
  EXPECT_LE(enterAt, 1.5f + 1e-4f) << "in once it touches";
  EXPECT_GE(enterAt, 1.5f - 0.0025f) << "and not many steps later";
}

TEST_F(PhysicsWorldTest, CollisionEnterReachesBothBodiesWithTheOther) {
  load(GATE);
  node("gate")->setActive(false);
  node("holder/a")->setWorldPosition(Vec3(-5, 0, 1));
  body("holder/a")->velocity = Vec3(20, 0, 0);
  simulate(0.5);
  EXPECT_EQ(comp<Recorder>("holder/a")->log, std::vector<std::string>{"hit b"});
  EXPECT_EQ(comp<Recorder>("holder/b")->log, std::vector<std::string>{"hit a"});
  EXPECT_GT(body("holder/b")->velocity.x, 5.0f) << "momentum passed on";
}

TEST_F(PhysicsWorldTest, RaycastsTestLayersAndHitTriggersOnMaskedLayers) {
  load(R"({"settings": {"physics": {"gravity": [0, 0, 0]}}, "nodes": [
    {"name": "ground", "layer": 8, "components": [{"type": "BoxCollider", "size": [10, 1, 10], "center": [0, -0.5, 0]}]},
    {"name": "volume", "layer": 2, "position": [0, 2, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 4], "isTrigger": true}]},
    {"name": "shadowPlane", "layer": 9, "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [4, 0.2, 4], "isTrigger": true}]},
    {"name": "rack", "position": [3, 0, 0], "children": [
      {"name": "post", "position": [0, 4, 0], "components": [{"type": "CompoundCollider", "parts": [
        {"shape": "cylinder", "radius": 0.5, "height": 2}, {"shape": "sphere", "radius": 0.8, "center": [0, 1.5, 0]}]}]}]}
  ]})");
  pf::RaycastHit hit;
  struct Row {
    const char* why;
    Vec3 origin;
    int mask;
    const char* expect;  // nullptr: nothing
    float distance;
  };
  const Row rows[] = {
      {"default mask skips layer 2 and hits the trigger on 9", {0, 5, 0}, pf::DEFAULT_RAYCAST_MASK, "shadowPlane", 3.9f},
      {"layer 2 asked for: the trigger volume is hit", {0, 5, 0}, 1 << 2, "volume", 2.5f},
      {"ground only", {0, 5, 0}, 1 << 8, "ground", 5.0f},
      {"nothing on the masked layer", {0, 5, 0}, 1 << 12, nullptr, 0.0f},
      {"a compound's head", {3, 9, 0}, pf::DEFAULT_RAYCAST_MASK, "post", 2.7f},
      {"beyond the maximum distance", {-4.5f, 50, 0}, 1 << 8, nullptr, 0.0f},
  };
  for (const Row& r : rows) {
    const bool got = pf::Physics::raycast(r.origin, Vec3(0, -2, 0), 20.0f, r.mask, hit);
    ASSERT_EQ(got, r.expect != nullptr) << r.why;
    if (!got) continue;
    EXPECT_EQ(hit.collider->node()->name, r.expect) << r.why;
    EXPECT_NEAR(hit.distance, r.distance, 0.03f) << r.why;
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f) << r.why;
    EXPECT_NEAR(hit.point.y, r.origin.y - r.distance, 0.03f) << r.why;
  }
  // A node moved between steps (the clock stopped) is found where it now is.
  e->setTimeScale(0.0f);
  e->frame();
  node("rack")->localPosition.x = -3.0f;
  e->frame();
  ASSERT_TRUE(pf::Physics::raycast(Vec3(-3, 9, 0), Vec3(0, -1, 0), 20.0f, 1, hit));
  EXPECT_EQ(hit.collider->node()->name, "post");
}

TEST_F(PhysicsWorldTest, ExplosionForceDirectionFalloffAndReach) {
  load(R"({"settings": {"physics": {"gravity": [0, 0, 0]}}, "nodes": [
    {"name": "p", "position": [0, 0, 0], "components": [{"type": "RigidBody", "mass": 2, "useGravity": false},
      {"type": "SphereCollider", "radius": 1}]}
  ]})");
  auto* b = body("p");
  auto push = [&](float force, Vec3 centre, float radius, float up) {
    b->velocity = b->angularVelocity = Vec3(0);
    node("p")->setWorldPosition(Vec3(0));
    simulate(0.02);
    b->addExplosionForce(force, centre, radius, up);
    simulate(0.02);
    return b->velocity;
  };
  struct Row {
    const char* why;
    Vec3 centre;
    float radius, up;
    Vec3 expect;  // velocity after one step: F (1 - d/r) * 0.02 / m along the direction
  };
  const Row rows[] = {
      // Closest point (-1, 0, 0), d = 2 of r 4: 100 * 0.5 * 0.02 / 2 = 0.5 along +x.
      {"half strength at half the radius", {-3, 0, 0}, 4, 0, {0.5f, 0, 0}},
      {"none beyond the radius", {-3, 0, 0}, 1.9f, 0, {0, 0, 0}},
      // Direction from (-3, -2, 0) to (-1, 0, 0): 45 degrees up.
      {"the upward modifier lifts the push", {-3, 0, 0}, 4, 2, {0.3536f, 0.3536f, 0}},
      // Centre inside the body: full strength at the centre of mass, pointing up from c - (0, u, 0).
      {"centre inside: from below the centre", {0, 0, 0}, 4, 1, {0, 1.0f, 0}},
  };
  for (const Row& r : rows) {
    const Vec3 v = push(100.0f, r.centre, r.radius, r.up);
    EXPECT_NEAR(v.x, r.expect.x, 1e-3f) << r.why;
    EXPECT_NEAR(v.y, r.expect.y, 1e-3f) << r.why;
    EXPECT_NEAR(v.z, r.expect.z, 1e-3f) << r.why;
  }
  // Off-centre on a sphere pushes through its centre: no spin. On a box's
  // corner it spins.
  EXPECT_NEAR(glm::length(b->angularVelocity), 0.0f, 1e-4f);
}

TEST_F(PhysicsWorldTest, ClosestPointsOfEveryShape) {
  load(R"({"nodes": [
    {"name": "s", "components": [{"type": "SphereCollider", "radius": 1}]},
    {"name": "b", "position": [10, 0, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]},
    {"name": "c", "position": [20, 0, 0], "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 3}]},
    {"name": "h", "position": [30, 0, 0], "components": [{"type": "ConvexHullCollider",
      "points": [[-1, -1, -1], [1, -1, -1], [-1, 1, -1], [1, 1, -1], [-1, -1, 1], [1, -1, 1], [-1, 1, 1], [1, 1, 1]]}]},
    {"name": "k", "position": [40, 0, 0], "components": [{"type": "CompoundCollider", "parts": [
      {"shape": "box", "size": [2, 2, 2]}, {"shape": "sphere", "radius": 1, "center": [0, 3, 0]}]}]}
  ]})");
  struct Row {
    const char* path;
    Vec3 from, expect;
  };
  const Row rows[] = {
      {"s", {0, 5, 0}, {0, 1, 0}},          {"s", {0.2f, 0, 0}, {0.2f, 0, 0}},  // inside: itself
      {"b", {10, 0, 5}, {10, 0, 1}},        {"b", {13, 3, 0}, {11, 1, 0}},
      {"c", {20, 5, 0}, {20, 1.5f, 0}},     {"c", {23, 0, 0}, {20.5f, 0, 0}},
      {"h", {30, 0, -4}, {30, 0, -1.02f}},  {"h", {30.5f, 0, 0}, {30.5f, 0, 0}},
      {"k", {40, 8, 0}, {40, 4.0f, 0}},     {"k", {43, 0, 0}, {41.0f, 0, 0}},
  };
  for (const Row& r : rows) {
    const Vec3 p = node(r.path)->get<pf::Collider>()->closestPoint(r.from);
    EXPECT_NEAR(glm::length(p - r.expect), 0.0f, 0.03f) << r.path << " from " << r.from.x << "," << r.from.y << "," << r.from.z;
  }
}

TEST_F(PhysicsWorldTest, BadPhysicsDataIsReported) {
  struct Row {
    const char* why;
    const char* json;
    const char* message;
  };
  const Row rows[] = {
      {"unknown part shape", R"({"type": "CompoundCollider", "parts": [{"shape": "torus"}]})", "sphere, box"},
      {"hull without points", R"({"type": "CompoundCollider", "parts": [{"shape": "hull"}]})", "4 points"},
      {"unknown part field", R"({"type": "CompoundCollider", "parts": [{"shape": "box", "sise": [1, 1, 1]}]})", "sise"},
      {"points of the wrong kind", R"({"type": "ConvexHullCollider", "points": [1, 2, 3]})", "points"},
      {"massless dynamic body", R"({"type": "RigidBody", "mass": 0})", "mass"},
      {"restitution above 1", R"({"type": "SphereCollider", "restitution": 2})", "restitution"},
      {"negative mass, even kinematic", R"({"type": "RigidBody", "mass": -1, "isKinematic": true})", "mass"},
      {"negative inertia", R"({"type": "RigidBody", "inertia": [1, -1, 1]})", "inertia"},
      {"flat box", R"({"type": "BoxCollider", "size": [1, 0, 1]})", "size"},
      {"sphere of no size", R"({"type": "SphereCollider", "radius": 0})", "radius"},
      {"capsule of no height", R"({"type": "CapsuleCollider", "height": 0})", "height"},
      {"compound part of no size", R"({"type": "CompoundCollider", "parts": [{"shape": "box", "size": [1, 1, -1]}]})", "size"},
      {"compound sphere of no size", R"({"type": "CompoundCollider", "parts": [{"shape": "sphere", "radius": 0}]})", "radius"},
      {"a number past float range (inf, then NaN)", R"({"type": "SphereCollider", "center": [0, 1e39, 0]})", "center"},
  };
  for (const Row& r : rows) {
    std::string err;
    auto s = e->parseScene("bad", std::string(R"({"nodes": [{"name": "n", "components": [)") + r.json + "]}]}", err);
    EXPECT_FALSE(s) << r.why;
    EXPECT_NE(err.find(r.message), std::string::npos) << r.why << ": " << err;
  }
  // The fault names the node's path.
  std::string err;
  EXPECT_FALSE(e->parseScene("bad", R"({"nodes": [{"name": "lane", "children": [{"name": "deck", "position": [0, 1e39, 0]}]}]})", err));
  EXPECT_NE(err.find("lane/deck"), std::string::npos) << err;
  EXPECT_FALSE(e->parseScene("bad", R"({"nodes": [{"name": "lane", "children": [{"name": "deck", "components": [
      {"type": "BoxCollider", "size": [10, 0, 15]}]}]}]})", err));
  EXPECT_NE(err.find("lane/deck"), std::string::npos) << err;
  pf::physics::WorldSettings::fromJson(pf::Json::parse(R"({"gravity": [0, 1], "substepz": 2, "ignoreLayerPairs": [[0, 40]], "restSpeed": -1})"), err);
  for (const char* key : {"gravity", "substepz", "ignoreLayerPairs", "restSpeed"}) EXPECT_NE(err.find(key), std::string::npos) << err;
}

}  // namespace

namespace {

// The level scene with the game's ball (its physics values from the main
// scene), and a recorder on the fall volume in place of the game.
struct LaneTest : PhysicsWorldTest {
  Recorder* fall = nullptr;
  pf::RigidBody* ball = nullptr;
  Recorder* ballEvents = nullptr;

  void SetUp() override {
    PhysicsWorldTest::SetUp();
    auto text = pf::Files::readText(std::string(PINDRIFT_CONTENT_DIR) + "/scenes/main.json");
    ASSERT_TRUE(text);
    const pf::Json mainScene = pf::Json::parse(*text);
    pf::Json ballNode;
    for (auto& n : mainScene["nodes"])
      if (n["name"] == "ball") ballNode = n;
    pf::Json comps = pf::Json::array();
    for (auto& c : ballNode["components"])
      if (c["type"] == "RigidBody" || c["type"] == "SphereCollider") comps.push_back(c);
    comps.push_back({{"type", "Recorder"}});
    pf::Json scene = {{"nodes", {{{"name", "ball"}, {"tag", "ball"}, {"layer", ballNode["layer"]}, {"position", {0, 1, 0}}, {"components", comps}}}}};
    load(scene.dump());
    ASSERT_TRUE(e->loadSceneNow("pindrift", pf::LoadMode::Additive));
    fall = node("pinFallTrigger")->addComponent<Recorder>();
    ball = body("ball");
    ballEvents = comp<Recorder>("ball");
    simulate(0.5);  // pins settle on their spots
  }
  pf::Node* pin(int k) { return node(("PinsParent/pin" + std::to_string(k)).c_str()); }
  // Rolls from (x, 1, 0) at velocity v; returns the pins that left the fall volume.
  std::set<int> roll(float x, Vec3 v, double seconds = 4.0, bool boost = true, float z = 0.0f) {
    fall->exits.clear();
    ballEvents->log.clear();
    node("ball")->setWorldPosition(Vec3(x, 1, z));
    ball->velocity = v;
    ball->angularVelocity = Vec3(0);
    bool boosted = !boost;
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
      e->frame();
      if (!boosted && !ballEvents->log.empty() && ballEvents->log.front().rfind("hit pin", 0) == 0) {
        // The game's pocket boost on first contact.
        boosted = true;
        const Vec3 c = node("ball")->worldPosition();
        if (std::fabs(c.x) > 0.4f && std::fabs(c.x) < 1.5f)
          for (int k = 0; k < 10; ++k) pin(k)->get<pf::RigidBody>()->addExplosionForce(pf::Random::range(87, 250), c, 11, 3);
      }
    }
    std::set<int> down;
    for (auto& n : fall->exits)
      if (n.rfind("pin", 0) == 0) down.insert(std::stoi(n.substr(3)));
    return down;
  }
  void rack() {
    static const float X[10] = {0, -1.45f, 1.45f, -2.9f, 0, 2.9f, -4.35f, -1.45f, 1.45f, 4.35f};
    static const float Z[10] = {90, 92.511f, 92.511f, 95.023f, 95.023f, 95.023f, 97.534f, 97.534f, 97.534f, 97.534f};
    for (int k = 0; k < 10; ++k) {
      pin(k)->setWorldPosition(Vec3(X[k], 1.35f, Z[k]));
      pin(k)->setWorldRotation(pf::Quat(1, 0, 0, 0));
      pin(k)->get<pf::RigidBody>()->velocity = Vec3(0);
      pin(k)->get<pf::RigidBody>()->angularVelocity = Vec3(0);
    }
    simulate(0.3);
    fall->exits.clear();
  }
};

// Where the ball meets the rack decides the pin action: over several seeds
// and speeds, an angled pocket ball strikes most of the time, a head-on ball
// leaves pins on both sides, a ball at the edge takes one to four.
TEST_F(LaneTest, PinActionDependsOnWhereTheBallHits) {
  struct Row {
    const char* why;
    float xAtPins, angleDeg;
    int minStrikes, maxStrikes;  // of 6 rolls
    float minAvg, maxAvg;        // pins per roll
  };
  const Row rows[] = {
      {"pocket, 3 degrees in", 0.6f, 3.0f, 3, 6, 9.0f, 10.0f},
      {"pocket, straight", 0.6f, 0.0f, 1, 6, 8.5f, 10.0f},
      {"head-on: the big split family", 0.0f, 0.0f, 0, 0, 4.0f, 8.0f},
      {"light hit on the 6 and 10", 3.6f, 0.0f, 0, 0, 1.0f, 4.0f},
  };
  const float speeds[] = {40, 50, 60, 65, 70, 45};
  for (const Row& r : rows) {
    int strikes = 0, pins = 0;
    for (int k = 0; k < 6; ++k) {
      pf::Random::seed(100 + static_cast<uint64_t>(k));
      rack();
      const float t = std::tan(glm::radians(r.angleDeg)), v = speeds[k];
      const auto down = roll(r.xAtPins + 30.0f * t, Vec3(-v * t, 0, v), 3.0, true, 60.0f);
      strikes += down.size() == 10;
      pins += static_cast<int>(down.size());
    }
    EXPECT_GE(strikes, r.minStrikes) << r.why;
    EXPECT_LE(strikes, r.maxStrikes) << r.why;
    EXPECT_GE(static_cast<float>(pins) / 6.0f, r.minAvg) << r.why;
    EXPECT_LE(static_cast<float>(pins) / 6.0f, r.maxAvg) << r.why;
  }
}

TEST_F(LaneTest, FallVolumeKeepsStandingAndNudgedPinsAndLosesFallenOnes) {
  EXPECT_TRUE(fall->exits.empty()) << "a settled rack stays inside";
  struct Row {
    const char* why;
    int pin;
    std::function<void(pf::Node&, pf::RigidBody&)> act;
    bool leaves;
  };
  const Row rows[] = {
      {"nudged sideways", 4, [](pf::Node&, pf::RigidBody& b) { b.velocity = Vec3(1.5f, 0, 0); }, false},
      {"rocked a little", 4, [](pf::Node&, pf::RigidBody& b) { b.angularVelocity = Vec3(0, 0, 1.2f); }, false},
      {"tipped over toward the kickback", 6, [](pf::Node&, pf::RigidBody& b) { b.angularVelocity = Vec3(0, 0, 6.0f); }, true},
      {"pushed into the pit", 9, [](pf::Node&, pf::RigidBody& b) { b.velocity = Vec3(0, 0, 12.0f); }, true},
      {"taken out of play below the lane", 0,
       [](pf::Node& n, pf::RigidBody&) { n.setWorldPosition(n.worldPosition() - Vec3(0, 12.5f, 0)); }, true},
  };
  for (const Row& r : rows) {
    rack();
    r.act(*pin(r.pin), *pin(r.pin)->get<pf::RigidBody>());
    simulate(3.0);
    const std::string name = "pin" + std::to_string(r.pin);
    EXPECT_EQ(std::count(fall->exits.begin(), fall->exits.end(), name), r.leaves ? 1 : 0) << r.why;
    EXPECT_EQ(fall->exits.size(), r.leaves ? 1u : 0u) << r.why << ": no other pin moves";
  }
  EXPECT_NEAR(pin(0)->worldPosition().y, 1.35f - 12.5f, 0.05f) << "out of play, resting on the shelf";
}

TEST_F(LaneTest, EveryBallReachesTheEndAndOnlyGutterBallsTouchTheGutter) {
  struct Row {
    const char* why;
    float x, vx, speed;
    bool gutter;
  };
  const Row rows[] = {
      {"slowest ball head-on through the rack", 0.0f, 0.0f, 30.0f, false},
      {"along the edge of the start range", 4.5f, 0.0f, 30.0f, false},
      {"drifting off the lane", 3.0f, 3.0f, 40.0f, true},
      {"left gutter from the start", -6.1f, 0.0f, 30.0f, true},
      {"right gutter, pressed against the lane's edge", 6.0f, -2.0f, 70.0f, true},
  };
  for (const Row& r : rows) {
    rack();
    roll(r.x, Vec3(r.vx, 0, r.speed), 5.0);
    const auto& log = ballEvents->log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "enter endTrigger"), 1) << r.why;
    EXPECT_EQ(std::count(log.begin(), log.end(), "enter gutterballTrigger") > 0, r.gutter) << r.why;
    if (r.gutter) {
      EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("hit pin", 0) == 0; }), 0)
          << r.why << ": a gutter ball rides below the corner pins";
    }
  }
}

// Half an hour of game clock at a full rack, every body kept awake as the
// game keeps them: no pin moves or tilts, none leaves the fall volume.
TEST_F(LaneTest, RackStandsStillForThirtyMinutes) {
  auto s = world().settings();
  s.sleepLinear = s.sleepAngular = 0.0f;  // never asleep
  world().setSettings(s);
  rack();
  Vec3 start[10];
  for (int k = 0; k < 10; ++k) start[k] = pin(k)->worldPosition();
  // 90,000 steps: straight to the world, the frame loop has nothing to add.
  for (int n = 0; n < 30 * 60 * 50; ++n) world().onPhysicsStep(pf::Engine::FIXED_STEP);
  for (int k = 0; k < 10; ++k) {
    EXPECT_FALSE(pin(k)->get<pf::RigidBody>()->isSleeping());
    EXPECT_LE(glm::length(pin(k)->worldPosition() - start[k]), 0.01f) << "pin " << k;
    EXPECT_LE(glm::degrees(std::acos(std::min(1.0f, pin(k)->up().y))), 0.5f) << "pin " << k;
  }
  EXPECT_TRUE(fall->exits.empty()) << "counted down untouched: " << fall->exits.front();
}

// A settled rack and the ball at rest are left out of the world step, and
// whatever could change them brings them back first: a pin moved by game
// code, the ball rolling up to the rack.
TEST_F(LaneTest, RestingBodiesAreParkedUntilSomethingCanReachThem) {
  // Kept awake as the game keeps them: woken when one falls asleep.
  auto run = [&](int frames, const std::function<bool()>& until = nullptr) {
    for (int f = 0; f < frames; ++f) {
      for (int k = 0; k < 10; ++k)
        if (auto* b = pin(k)->get<pf::RigidBody>(); b->isSleeping()) b->wakeUp();
      if (ball->isSleeping()) ball->wakeUp();
      e->frame();
      if (until && until()) return;
    }
  };
  rack();
  run(60);
  EXPECT_EQ(world().parkedCount(), 11u) << "ten pins and the ball";
  const Vec3 spot = pin(4)->worldPosition();
  pin(4)->setWorldPosition(spot + Vec3(0, 0.5f, 0));
  run(2);  // at least one step
  EXPECT_FALSE(world().isParked(*pin(4)->get<pf::RigidBody>()));
  EXPECT_LT(pin(4)->worldPosition().y, spot.y + 0.5f) << "moved by game code, it falls back down";
  run(60);
  EXPECT_NEAR(pin(4)->worldPosition().y, spot.y, 0.01f);
  EXPECT_EQ(world().parkedCount(), 11u) << "settled again";

  node("ball")->setWorldPosition(Vec3(0.6f, 1, 60));
  ball->velocity = Vec3(0, 0, 40);
  run(2);
  EXPECT_FALSE(world().isParked(*ball));
  EXPECT_EQ(world().parkedCount(), 10u) << "the rack far away stays parked";
  bool headPinParked = true;
  run(120, [&] {
    headPinParked = world().isParked(*pin(0)->get<pf::RigidBody>());
    return std::count(ballEvents->log.begin(), ballEvents->log.end(), "hit pin0") > 0;
  });
  ASSERT_EQ(std::count(ballEvents->log.begin(), ballEvents->log.end(), "hit pin0"), 1);
  EXPECT_FALSE(headPinParked) << "back in the step before the ball touched it";
}

// The ball crosses from the boards onto the deck without a kick: it rides one
// flush track, at any speed and anywhere across the lane; in the gutter it
// goes on down the slope beside the deck without a bump.
TEST_F(LaneTest, BallCrossesOntoTheDeckWithoutAKick) {
  for (int k = 0; k < 10; ++k) pin(k)->setActive(false);
  for (float v : {30.0f, 50.0f, 70.0f})
    for (float x : {-6.1f, -4.5f, 0.0f, 2.5f, 4.5f, 6.0f}) {
      const bool gutter = std::fabs(x) > 5.0f;
      node("ball")->setWorldPosition(Vec3(x, gutter ? 0.0f : 1.0f, 76));
      ball->velocity = Vec3(0, 0, v);
      float kick = 0.0f, slowest = v;
      for (int s = 0; s < 60 && node("ball")->worldPosition().z < 98.0f; ++s) {
        e->frame();
        kick = std::max(kick, gutter ? ball->velocity.y : std::fabs(ball->velocity.y));
        slowest = std::min(slowest, ball->velocity.z);
      }
      EXPECT_LT(kick, 0.05f) << "at " << v << " units/s, x " << x;
      // What it loses is the oiled track's friction alone.
      EXPECT_GT(slowest, v * 0.96f) << "at " << v << " units/s, x " << x;
    }
}

TEST_F(LaneTest, FastBallDoesNotPassThroughAPin) {
  for (int k = 1; k < 10; ++k) pin(k)->setActive(false);
  simulate(0.1);
  // 250 units/s is 1.25 per world step, more than a pin is wide.
  roll(0.0f, Vec3(0, 0, 250.0f), 1.0, false, 60.0f);
  // (The pin may meet the ball again on its way back from the cushion.)
  EXPECT_GE(std::count(ballEvents->log.begin(), ballEvents->log.end(), "hit pin0"), 1);
  EXPECT_GT(pin(0)->get<pf::RigidBody>()->velocity.z + pin(0)->worldPosition().z - 90.0f, 5.0f) << "knocked away";
}

// The same roll from the same start gives the same rack, bit for bit.
TEST_F(LaneTest, CanonicalRollIsDeterministic) {
  auto hashRoll = [&] {
    pf::Random::seed(42);
    rack();
    roll(0.9f, Vec3(-0.3f, 0, 58.0f), 3.0);
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the pins' state
    for (int k = 0; k < 10; ++k) {
      const Vec3 p = pin(k)->worldPosition();
      const pf::Quat q = pin(k)->worldRotation();
      const float v[7] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z};
      const auto* bytes = reinterpret_cast<const unsigned char*>(v);
      for (size_t b = 0; b < sizeof v; ++b) h = (h ^ bytes[b]) * 1099511628211ull;
    }
    return h;
  };
  const uint64_t first = hashRoll();
  // A fresh engine and world, built from the files again.
  TearDown();
  SetUp();
  EXPECT_EQ(hashRoll(), first);
}

}  // namespace
