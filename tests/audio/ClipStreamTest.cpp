// Music played from the generated-content cache through a small ring rather
// than held in memory: what a voice hears is what the whole clip plays, to
// the bit, loop seam and resampling included; without a cache the clip is
// held whole; the entry removed, pushed out by the size bound or damaged
// while it plays costs no crash and no noise, and the clip is made again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "content/audio/AudioClips.h"
#include "platform/GenCache.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Stream.h"

namespace fs = std::filesystem;
using pf::GenCache;
using pf::audio::Clip;
using pf::audio::ClipLibrary;
using pf::audio::ClipRef;
using pf::audio::Mixer;
namespace streams = pf::audio::streams;

namespace {

constexpr int RATE = 8000;
constexpr double SECONDS = 3.3;  // longer than the ring, so it wraps round more than once

// A stereo loop with something different on each side and no repeats.
std::vector<float> tone(int rate) {
  const auto n = static_cast<size_t>(std::llround(SECONDS * rate));
  std::vector<float> s;
  for (size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / rate;
    s.push_back(static_cast<float>(0.6 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 0.7 * t))));
    s.push_back(static_cast<float>(0.4 * std::sin(2 * M_PI * 331 * t + 0.3 * static_cast<double>(k % 7))));
  }
  return s;
}

class ClipStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TEST_TMPDIR");
    dir_ = fs::path(tmp && *tmp ? tmp : fs::temp_directory_path().string()) /
           ("clipstream_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    GenCache::open((dir_ / "cache").string());
    GenCache::setVersion("sound", "test");
    pf::audio::ClipDef def;
    def.seconds = SECONDS;
    def.channels = 2;
    def.loop = true;
    def.stream = true;
    def.generate = [this](int r) {
      ++made_;
      return tone(r);
    };
    lib_.add("song", def);
    lib_.generateAll(RATE, -1);
  }
  void TearDown() override {
    GenCache::open("");
    fs::remove_all(dir_);
  }
  // The same clip held whole, made apart from the cache.
  static ClipRef wholeClip() {
    auto c = std::make_shared<Clip>();
    c->rate = RATE;
    c->channels = 2;
    c->loop = true;
    c->setSamples(tone(RATE));
    return {c, c->frames(), RATE};
  }
  static ClipRef ref(std::shared_ptr<const Clip> c) { return {c, c->frames(), c->rate}; }
  // Blocks of a game frame's length, the streams filled between them as the
  // game does once a frame.
  static std::vector<float> play(Mixer& m, int frames, const std::function<void(int)>& between = {}) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int at = 0, k = 0; at < frames; at += 512, ++k) {
      m.render(out.data() + 2 * at, std::min(512, frames - at));
      streams::fillAll();
      if (between) between(k);
    }
    return out;
  }
  fs::path dir_;
  ClipLibrary lib_;
  int made_ = 0;
};

TEST_F(ClipStreamTest, AStreamedVoiceSoundsLikeTheWholeClip) {
  auto streamed = lib_.get("song");
  ASSERT_TRUE(streamed && streamed->streamed());
  EXPECT_EQ(streamed->size(), 0u) << "no samples held";
  EXPECT_EQ(streamed->frames(), wholeClip().frames);
  ASSERT_TRUE(ClipLibrary::whole(streamed));
  EXPECT_EQ(ClipLibrary::whole(streamed)->pcm, wholeClip().pcm->pcm) << "the entry holds the clip's samples";
  // At the clip's own rate and resampled, over two and a half loops.
  for (int device : {RATE, 11025, 6000}) {
    SCOPED_TRACE(device);
    const uint64_t under = streams::underruns();
    Mixer a(device), b(device);
    a.play(1, wholeClip(), 0.8f, 1.0f, true, true);
    b.play(1, ref(streamed), 0.8f, 1.0f, true, true);
    const int frames = static_cast<int>(2.5 * SECONDS * device);
    EXPECT_EQ(play(a, frames), play(b, frames));
    EXPECT_EQ(streams::underruns(), under);
  }
}

TEST_F(ClipStreamTest, WithoutACacheTheClipIsHeldWhole) {
  GenCache::open("");
  lib_.clearSamples();
  auto c = lib_.get("song");
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->streamed());
  EXPECT_EQ(c->pcm, wholeClip().pcm->pcm);
}

TEST_F(ClipStreamTest, TheEntryGoingAwayWhilePlayingIsNotHeard) {
  auto streamed = lib_.get("song");
  ASSERT_TRUE(streamed && streamed->streamed());
  const std::string path = GenCache::pathOf("sound", "song");
  const uint64_t size = fs::file_size(path);
  for (const char* how : {"removed", "dropped by the bound"}) {
    SCOPED_TRACE(how);
    Mixer a(RATE), b(RATE);
    a.play(1, wholeClip(), 1.0f, 1.0f, true, true);
    b.play(1, ref(streamed), 1.0f, 1.0f, true, true);
    const int frames = static_cast<int>(2 * SECONDS * RATE);
    const auto want = play(a, frames);
    const auto got = play(b, frames, [&](int block) {
      if (block != 3) return;
      if (std::string(how) == "removed") {
        fs::remove(path);
      } else {
        GenCache::open((dir_ / "cache").string(), size + 100);
        ASSERT_TRUE(GenCache::store("sound", "newer", "x", std::string(200, 'n')));
      }
      EXPECT_FALSE(fs::exists(path));
    });
    EXPECT_EQ(got, want);
    EXPECT_TRUE(b.brokenStreams().empty());
    GenCache::open((dir_ / "cache").string());
  }
  // Wanted again: made again, and kept again.
  lib_.forget("song");
  EXPECT_TRUE(lib_.get("song")->streamed());
  EXPECT_EQ(made_, 2);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(ClipStreamTest, ADamagedEntryFallsSilentAndIsMadeAgain) {
  auto streamed = lib_.get("song");
  ASSERT_TRUE(streamed && streamed->streamed());
  const std::string path = GenCache::pathOf("sound", "song");
  Mixer m(RATE);
  m.play(7, ref(streamed), 1.0f, 1.0f, true, true);
  const uint64_t under = streams::underruns();
  // Past the first block, which the voice has read already.
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(fs::file_size(path) - 20000));
    f.write("garbage garbage garbage", 23);
  }
  const auto out = play(m, static_cast<int>(2 * SECONDS * RATE));
  EXPECT_EQ(m.brokenStreams(), std::vector<uint64_t>{7});
  EXPECT_GT(streams::underruns(), under);
  // What was read before the damage plays; after it, silence, not noise.
  const size_t tail = static_cast<size_t>(RATE) * 2;
  for (size_t i = out.size() - tail; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  float early = 0.0f;
  for (size_t i = 0; i < tail; ++i) early = std::max(early, std::fabs(out[i]));
  EXPECT_GT(early, 0.1f);
  // Made again (the damaged entry is found out and replaced), the same samples.
  lib_.forget("song");
  auto again = lib_.get("song");
  ASSERT_TRUE(again && again->streamed());
  EXPECT_EQ(made_, 2);
  EXPECT_EQ(ClipLibrary::whole(again)->pcm, wholeClip().pcm->pcm);
}

// The real music: kept in the cache and read back as the whole track is, to the bit.
TEST(ClipStreamMusic, AStreamedTrackIsTheTrack) {
  registerAudioClips();
  const std::string dir = (fs::temp_directory_path() / "clipstream_music").string();
  fs::remove_all(dir);
  ClipLibrary lib;
  lib.add("music_track_1", *ClipLibrary::instance().def("music_track_1"));
  lib.generateAll(RATE, -1);
  const auto whole = lib.get("music_track_1");
  ASSERT_FALSE(whole->streamed());
  GenCache::open(dir);
  lib.clearSamples();
  lib.generateAll(RATE, -1);
  while (lib.makeSlice(5.0)) {
  }
  const auto streamed = lib.get("music_track_1");
  ASSERT_TRUE(streamed->streamed());
  EXPECT_EQ(ClipLibrary::whole(streamed)->pcm, whole->pcm);
  EXPECT_EQ(streamed->scale, whole->scale);
  GenCache::open("");
  fs::remove_all(dir);
}

}  // namespace
