// Audio sources in a running engine on the silent device: clip lengths set
// how long they play, loops go on, stops, disabling, unknown clips, copies and
// the play log.
#include <gtest/gtest.h>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/ClipLibrary.h"

namespace {

// Drives one AudioSource on a node called "speaker" through a fresh engine for each test, moving
// time on with runFor. The clip library and the play log are shared by the whole process, so SetUp
// adds the test clips there and empties the log last. The engine owns what src and node point to,
// so neither may be used once it is reset or the node destroyed.
struct AudioSourceTest : ::testing::Test {
  std::unique_ptr<pf::Engine> e;
  std::vector<std::string> warnings;
  pf::AudioSource* src = nullptr;
  pf::Node* node = nullptr;
  void SetUp() override {
    // The sink captures this, so TearDown has to remove it before the fixture goes away.
    pf::setLogSink([this](pf::LogLevel l, std::string_view t) {
      if (l == pf::LogLevel::Warn) warnings.emplace_back(t);
    });
    auto& lib = pf::audio::ClipLibrary::instance();
    lib.add("test_half_second", {0.5, 1, false, [](int rate) { return std::vector<float>(static_cast<size_t>(rate / 2)); }});
    // Same sample count as the clip above but half as long: rate / 2 samples over two channels are
    // rate / 4 frames, or 0.25 s.
    lib.add("test_loop", {0.25, 2, true, [](int rate) { return std::vector<float>(static_cast<size_t>(rate / 2)); }});
    e = std::make_unique<pf::Engine>(pf::EngineOptions{});
    std::string err;
    auto s = e->parseScene("t", R"({"nodes": [{"name": "speaker", "components": [{"type": "AudioSource", "clip": "test_half_second"}]}]})", err);
    ASSERT_TRUE(s) << err;
    e->addScene(std::move(s), pf::LoadMode::Single);
    node = e->find("speaker");
    src = node->get<pf::AudioSource>();
    pf::audioPlayLog().clear();
  }
  void TearDown() override {
    e.reset();
    pf::setLogSink(nullptr);
  }
};

TEST_F(AudioSourceTest, PlaysForTheClipsLengthOnTheSilentDevice) {
  EXPECT_TRUE(pf::audio::AudioSystem::get().silent()) << "tests never open a device";
  src->play();
  EXPECT_TRUE(src->isPlaying());
  e->runFor(0.45);
  EXPECT_TRUE(src->isPlaying());
  e->runFor(0.1);
  EXPECT_FALSE(src->isPlaying());

  src->clip = "test_loop";
  src->loop = true;
  src->play();
  // Twelve times the clip's 0.25 s, so only looping can keep it playing.
  e->runFor(3.0);
  EXPECT_TRUE(src->isPlaying());
  src->stop();
  EXPECT_FALSE(src->isPlaying());

  // A one-shot counts as playing until it ends, and so does a paused game's sound.
  e->setTimeScale(0.0f);
  src->playOneShot("test_half_second", 0.5f);
  EXPECT_TRUE(src->isPlaying());
  // Time scale is 0 here, yet the half-second clip still runs out: sounds do not follow the game's
  // scaled time.
  e->runFor(0.6);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, LogsEveryPlayWithSourceAndVolume) {
  src->volume = 0.8f;
  src->play();
  src->playOneShot("test_loop", 0.5f);
  src->playOneShot("test_loop", 0.5f);
  const auto& log = pf::audioPlayLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].source, "speaker");
  EXPECT_EQ(log[0].clip, "test_half_second");
  EXPECT_FALSE(log[0].oneShot);
  // The logged volume is the source's times the one-shot's: 0.8 x 0.5 = 0.4.
  EXPECT_FLOAT_EQ(log[1].volume, 0.4f);
  EXPECT_TRUE(log[2].oneShot);
}

TEST_F(AudioSourceTest, DisablingStopsUnknownClipsWarnOnceCopiesAreSeparate) {
  src->play();
  node->setActive(false);
  EXPECT_FALSE(src->isPlaying());
  node->setActive(true);

  src->clip = "no_such_clip";
  src->play();
  src->play();
  EXPECT_FALSE(src->isPlaying());
  // Counts only warnings that name this clip, so an unrelated one cannot upset the result of the
  // two plays.
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return w.find("no_such_clip") != std::string::npos; }),
            1);

  src->clip = "test_half_second";
  src->play();
  pf::Node* copy = e->instantiate(*node, nullptr);
  auto* other = copy->get<pf::AudioSource>();
  EXPECT_NE(other->audioId(), src->audioId());
  EXPECT_FALSE(other->isPlaying()) << "a copy does not inherit the original's sounds";
  e->destroy(node);
  // The frame lets the engine carry out the destroy before voices are counted. The count covers
  // the whole mixer, so the silent copy must add none either.
  e->frame();
  EXPECT_EQ(pf::audio::AudioSystem::get().mixer().voiceCount(), 0) << "a destroyed source's sounds go with it";
}

}  // namespace
