// The engine's frame services: hooks, finding, copying and destroying nodes,
// delayed calls, tasks and scene files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/Engine.h"
#include "platform/Jobs.h"
#include "platform/FieldReader.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Registry.h"
#include "platform/Script.h"
#include "platform/Task.h"

namespace {

// Records the hooks it sees, in order, into a shared log.
class Probe : public pf::ComponentT<Probe> {
 public:
  const char* typeName() const override { return "Probe"; }
  std::vector<std::string>* log = nullptr;
  std::string tag;
  int ticks = 0, steps = 0, calls = 0;
  void note(const char* h) {
    if (log) log->push_back(tag + ":" + h);
  }
  void registerOps() override {
    registerOp("ping", [this] { ++calls; note("ping"); });
  }
  void awake() override { note("awake"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void start() override { note("start"); }
  void update() override { ++ticks; }
  void fixedUpdate() override { ++steps; }
  void onDestroy() override { note("destroy"); }
  void load(pf::FieldReader& r) override { r.field("tag", tag); }
};

struct EngineTest : ::testing::Test {
  std::vector<std::string> log;  // outlives the engine, whose teardown still logs
  std::unique_ptr<pf::Engine> e;
  void SetUp() override {
    pf::Registry::add<Probe>("Probe");
    e = std::make_unique<pf::Engine>(pf::EngineOptions{});
  }
  pf::Scene* load(const std::string& json, pf::LoadMode mode = pf::LoadMode::Single) {
    std::string err;
    auto s = e->parseScene("test", json, err);
    EXPECT_TRUE(s) << err;
    for (auto& r : s->roots()) wire(r.get());
    return e->addScene(std::move(s), mode);
  }
  void wire(pf::Node* n) {
    if (auto* p = n->get<Probe>()) p->log = &log;
    for (auto& c : n->children()) wire(c.get());
  }
  Probe* probe(const char* path) { return e->find(path)->get<Probe>(); }
};

const char* TREE = R"({"nodes": [
  {"name": "A", "components": [{"type": "Probe", "tag": "a"}], "children": [
    {"name": "B", "active": false, "components": [{"type": "Probe", "tag": "b"}], "children": [
      {"name": "C", "components": [{"type": "Probe", "tag": "c"}]}]},
    {"name": "D", "children": [{"name": "B", "children": [{"name": "E"}]}]}]},
  {"name": "F", "children": [{"name": "A", "children": [{"name": "X"}]}]}
]})";

TEST_F(EngineTest, HooksRunInOrderAndFollowActivity) {
  load(TREE);
  EXPECT_EQ(log, (std::vector<std::string>{"a:awake", "a:enable"}));  // B starts inactive
  e->frame();
  EXPECT_EQ(log.back(), "a:start");
  log.clear();
  e->find("A/B")->setActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"b:awake", "b:enable", "c:awake", "c:enable"}));
  log.clear();
  e->find("A")->setActive(false);
  // Children go first on the way out.
  EXPECT_EQ(log, (std::vector<std::string>{"c:disable", "b:disable", "a:disable"}));
  const int ticks = probe("A")->ticks;
  e->frame();
  EXPECT_EQ(probe("A")->ticks, ticks) << "inactive nodes do not tick";
}

TEST_F(EngineTest, FindByPath) {
  load(TREE);
  struct Case { const char* path; const char* expect; };  // expect: parent/name of the hit, or null
  const Case cases[] = {
      {"A/B/C", "B/C"},       // from a root
      {"A/D/B/E", "B/E"},
      {"B/E", "B/E"},         // no root named B: any node in scene order whose chain fits
      {"A/X", "A/X"},         // root A lacks X: the A under F fits
      {"A/B", "A/B"},         // inactive nodes are found too
      {"Nope", nullptr},
      {"A/Nope", nullptr},
  };
  for (const Case& c : cases) {
    pf::Node* n = e->find(c.path);
    if (!c.expect) {
      EXPECT_EQ(n, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(n, nullptr) << c.path;
    EXPECT_EQ(n->parent()->name + "/" + n->name, c.expect) << c.path;
  }
  EXPECT_EQ(e->find("A")->find("D/B/E")->name, "E");  // relative to a node
}

TEST_F(EngineTest, CopyAndDestroy) {
  load(TREE);
  pf::Node* a = e->find("A");
  a->find("B")->localPosition = {1, 2, 3};
  pf::Node* copy = e->instantiate(*a->find("B"), e->find("F"));
  EXPECT_EQ(copy->find("C")->get<Probe>()->tag, "c");
  EXPECT_FALSE(copy->activeSelf()) << "the copy keeps the inactive flag";
  EXPECT_EQ(copy->localPosition, pf::Vec3(1, 2, 3));
  probe("A")->invoke("ping", 0.1f);
  e->frame();
  log.clear();
  e->destroy(a);
  EXPECT_NE(e->find("A/D"), nullptr) << "destroy waits for the end of the frame";
  e->frame();
  EXPECT_EQ(e->find("A/D"), nullptr);
  // B and C were never active, so they never woke and get no teardown hooks.
  EXPECT_EQ(log, (std::vector<std::string>{"a:disable", "a:destroy"}));
  e->runFor(0.5);  // the pending call died with its component
}

TEST_F(EngineTest, DelayedCalls) {
  load(TREE);
  Probe* a = probe("A");
  e->frame();
  // Zero delay: never at once, always on a later frame.
  a->invoke("ping", 0.0f);
  EXPECT_EQ(a->calls, 0);
  e->frame();
  EXPECT_EQ(a->calls, 1);

  // Delay counts game time; a time scale of 0 holds it, but a zero-delay
  // call still runs on the next frame.
  a->invoke("ping", 0.5f);
  e->setTimeScale(0.0f);
  e->runFor(2.0);
  EXPECT_EQ(a->calls, 1);
  a->invoke("ping", 0.0f);
  e->frame();
  EXPECT_EQ(a->calls, 2);
  e->setTimeScale(1.0f);
  e->runFor(0.55);
  EXPECT_EQ(a->calls, 3);

  // Repeating, then cancelled by name.
  a->invokeRepeating("ping", 0.1f, 0.1f);
  EXPECT_TRUE(a->isInvoking("ping"));
  e->runFor(0.55);
  EXPECT_EQ(a->calls, 3 + 5);
  a->cancelInvoke("ping");
  EXPECT_FALSE(a->isInvoking("ping"));
  e->runFor(0.5);
  EXPECT_EQ(a->calls, 8);

  // A name with no operation does nothing but a debug line.
  std::vector<std::string> lines;
  pf::setLogSink([&](pf::LogLevel, std::string_view t) { lines.emplace_back(t); });
  a->invoke("noSuchOp", 0.0f);
  e->frame();
  pf::setLogSink(nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("noSuchOp"), std::string::npos);
}

TEST_F(EngineTest, PhysicsStepsFollowScaledTime) {
  load(TREE);
  Probe* a = probe("A");
  e->runFor(1.0);  // 60 frames of 1/60 s: 50 steps of 0.02 s
  EXPECT_NEAR(a->steps, 50, 1);
  e->setTimeScale(0.0f);
  const int before = a->steps;
  e->runFor(1.0);
  EXPECT_EQ(a->steps, before);
}

pf::Task waiter(std::vector<std::string>& out, pf::Engine& e) {
  out.push_back("begin");
  co_await pf::nextFrame();
  out.push_back("frame " + std::to_string(e.frameCount()));
  co_await pf::seconds(0.5);
  out.push_back("half");
  co_await pf::endOfFrame();
  out.push_back("end");
}

TEST_F(EngineTest, TasksResumeAndEndWithTheirComponent) {
  load(TREE);
  std::vector<std::string> out;
  const uint64_t f0 = e->frameCount();
  probe("A")->startTask(waiter(out, *e));
  EXPECT_EQ(out, std::vector<std::string>{"begin"}) << "runs at once until it waits";
  e->frame();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], "frame " + std::to_string(f0 + 1));
  e->runFor(0.6);
  EXPECT_EQ(out.size(), 4u);

  out.clear();
  probe("A")->startTask(waiter(out, *e));
  e->destroy(e->find("A"));
  e->runFor(1.0);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().rfind("frame", 0) == 0 || out.back() == "begin", true) << "never got past its owner's end: " << out.back();
}

TEST_F(EngineTest, BadSceneFilesNameTheNode) {
  struct Case { std::string json; const char* mentions; };
  const Case cases[] = {
      {R"({"nodes": [{"name": "R", "children": [{"name": "K", "components": [{"type": "Nope"}]}]}]})",
       "R/K: unknown component type \"Nope\""},
      {R"({"nodes": [{"name": "R", "components": [{"type": "Probe", "colour": 1}]}]})",
       "R: Probe: unknown field \"colour\""},
      {R"({"nodes": [{"name": "R", "components": [{"type": "Probe", "tag": 5}]}]})",
       "R: Probe: field \"tag\" has the wrong kind"},
      {R"({"nodes": [{"name": "R", "layer": 40}]})", "R: \"layer\" must be 0 to 31"},
      {R"({"nodes": [{"name": "R", "children": [{"active": true}]}]})", "R: a node needs a \"name\""},
      {R"({"nodes": [{"name": "R", "spin": 1}]})", "R: unknown node field \"spin\""},
      {R"([1, 2])", "not a JSON object"},
      // Values of the wrong JSON type where a repeat steps positions, a component's
      // type and numbers no float holds once threw past the loader.
      {R"({"nodes": [{"name": "R", "children": [{"name": "C{i}", "repeat": 2, "repeatStep": [1, 1],
          "components": [{"type": "RectTransform", "anchoredPosition": ["a", 0]}]}]}]})",
       "R: \"anchoredPosition\" of a repeated node must hold numbers"},
      {R"({"nodes": [{"name": "R", "children": [{"name": "C{i}", "repeat": 2, "repeatStep": [1, 1],
          "position": [null, 0, 0]}]}]})",
       "R: \"position\" of a repeated node must hold numbers"},
      {R"({"nodes": [{"name": "R", "children": [{"name": "C", "repeat": 2, "repeatStep": [1, 1],
          "components": [{"type": 5}]}]}]})",
       "R/C: each component needs a \"type\""},
      {R"({"nodes": [{"name": "R", "position": [1e300, 0, 0]}]})", "R: \"position\" must be [x, y, z]"},
      {R"({"nodes": [{"name": "R", "components": [{"type": "RectTransform", "sizeDelta": [1e39, 0]}]}]})",
       "R: RectTransform: field \"sizeDelta\" has the wrong kind"},
      {R"({"nodes": [{"name": "R", "layer": 4294967297}]})", "R: \"layer\" must be 0 to 31"},
      {R"({"nodes": [{"name": "R", "components": [{"type": "Image", "imageType": "round"}]}]})",
       "R: Image: field \"imageType\" must be simple, sliced or filled, not \"round\""},
      {R"({"nodes": [{"name": "R", "repeat": 4294967297}]})", "\"repeat\" must be a whole number"},
      {R"({"nodes": [{"name": "R{i}", "repeat": 10000, "children": [{"name": "C{i}", "repeat": 10000}]}]})",
       "more than 200000 nodes"},
      {"{\"nodes\": " + std::string(100, '[') + std::string(100, ']') + "}", "nested deeper than 64"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(e->parseScene("bad", c.json, err), nullptr) << c.json;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_NE(err.find("bad"), std::string::npos) << "names the scene: " << err;
  }
}

TEST_F(EngineTest, RepeatExpandsNodes) {
  load(R"({"nodes": [{"name": "Row", "children": [
      {"name": "Cell{i}", "repeat": 3, "repeatStep": [2, 0, 1], "position": [1, 0, 0],
       "components": [{"type": "Probe", "tag": "cell{i}"}]}]}]})");
  for (int i = 0; i < 3; ++i) {
    pf::Node* n = e->find("Row/Cell" + std::to_string(i));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->localPosition, pf::Vec3(1.0f + 2.0f * static_cast<float>(i), 0, static_cast<float>(i)));
    EXPECT_EQ(n->get<Probe>()->tag, "cell" + std::to_string(i));
  }
  EXPECT_EQ(e->find("Row/Cell3"), nullptr);
}

TEST_F(EngineTest, BackgroundLoadHoldsAtNinetyPercent) {
  const std::string dir = ::testing::TempDir() + "/pd_scenes";
  std::filesystem::create_directories(dir + "/scenes");
  {
    std::ofstream(dir + "/scenes/next.json") << R"({"nodes": [{"name": "N"}]})";
  }
  pf::EngineOptions o;
  o.contentDir = dir;
  // On the real clock, art still being made ahead holds the load short of
  // 0.9 (a loading screen waits for it), so the scene never waits for it.
  o.virtualClock = false;
  e = std::make_unique<pf::Engine>(o);
  std::vector<std::string> loaded;
  e->addSceneLoadedListener(this, [&](const std::string& n, pf::LoadMode) { loaded.push_back(n); });
  std::atomic<bool> release{false};
  pf::JobRef art = pf::Jobs::submitSteps([&] { return release.load(); });
  auto l = e->loadSceneAsync("next", pf::LoadMode::Single);
  l->allowSceneActivation = false;
  e->runFrames(5);
  EXPECT_GE(l->progress(), 0.5f);
  EXPECT_LT(l->progress(), 0.9f);
  release = true;
  pf::Jobs::wait(*art);
  e->runFrames(1);
  EXPECT_FLOAT_EQ(l->progress(), 0.9f);
  EXPECT_FALSE(l->isDone());
  EXPECT_EQ(e->find("N"), nullptr);
  EXPECT_FALSE(e->sceneActivatedThisFrame());
  l->allowSceneActivation = true;
  e->frame();
  EXPECT_TRUE(l->isDone());
  EXPECT_NE(e->find("N"), nullptr);
  EXPECT_TRUE(e->sceneActivatedThisFrame()) << "the renderer draws it from the next frame";
  e->frame();
  EXPECT_FALSE(e->sceneActivatedThisFrame());
  EXPECT_EQ(loaded, std::vector<std::string>{"next"});
}

}  // namespace

namespace {

// A scripted swipe is a finger sampled at a touch panel's rate: a slow frame
// receives every point it missed, each with how long ago it happened.
TEST(ScriptSwipe, EveryPointArrivesWithItsAgeWhateverTheFrameRate) {
  pf::EngineOptions o;
  o.frameTime = 0.1f;  // 10 fps
  pf::Engine e(o);
  pf::ScriptRunner r(e);
  r.loadText("swipe 0 0 0 120 0.05\nswipe 0 0 0 300 0.25\n");
  r.attach();
  using K = pf::InputEvent::Kind;
  std::vector<std::vector<pf::InputEvent>> frames;
  for (int k = 0; k < 8 && !r.finished(); ++k) {
    e.frame();
    frames.push_back(e.input().events());
  }
  ASSERT_GE(frames.size(), 5u);
  // Faster than a frame: press, moves and release all in the first one.
  const auto& quick = frames[0];
  ASSERT_GE(quick.size(), 3u);
  EXPECT_EQ(quick.front().kind, K::Down);
  EXPECT_FLOAT_EQ(quick.front().age, 0.1f);
  EXPECT_EQ(quick.back().kind, K::Up);
  EXPECT_EQ(quick.back().pos, pf::Vec2(0, 120));
  EXPECT_NEAR(quick.back().age, 0.05f, 1e-5f);
  for (size_t k = 1; k + 1 < quick.size(); ++k) {
    EXPECT_EQ(quick[k].kind, K::Move);
    EXPECT_GT(quick[k].pos.y, quick[k - 1].pos.y);
  }
  // Longer than a frame: 120 points a second, the release 0.05 s before the
  // frame that receives it.
  std::vector<pf::InputEvent> slow;
  for (size_t f = 1; f < frames.size(); ++f) slow.insert(slow.end(), frames[f].begin(), frames[f].end());
  ASSERT_FALSE(slow.empty());
  EXPECT_EQ(slow.front().kind, K::Down);
  EXPECT_EQ(slow.back().kind, K::Up);
  EXPECT_NEAR(slow.back().age, 0.05f, 1e-5f);
  EXPECT_EQ(std::count_if(slow.begin(), slow.end(), [](const pf::InputEvent& ev) { return ev.kind == K::Move; }), 30);
}

}  // namespace
