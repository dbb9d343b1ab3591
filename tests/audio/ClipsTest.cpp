// Every clip the game can play, made as the device would make it (at a low
// rate, which keeps the test quick; every generator works at any rate):
// length, level below full scale, no DC offset, no click at either end, and
// for loops no jump where the end runs into the start. Also: every sound the
// scenes name is one of these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "content/audio/AudioClips.h"
#include "platform/Files.h"
#include "platform/audio/ClipLibrary.h"

#ifndef PINDRIFT_CONTENT_DIR
#define PINDRIFT_CONTENT_DIR "content"
#endif

namespace {

using pf::audio::ClipLibrary;

constexpr int RATE = 11025;

struct Expect {
  const char* name;
  double minSeconds, maxSeconds;
  bool loop;
};

// Row per clip; lengths are what the game relies on (music a minute or more,
// a click short enough to repeat quickly).
const Expect CLIPS[] = {
    {"ui_click", 0.03, 0.15, false},        {"pin_single", 0.8, 2.0, false},     {"pin_strike_0", 1.5, 3.5, false},
    {"pin_strike_1", 1.5, 3.5, false},      {"pin_strike_2", 1.5, 3.5, false},   {"pin_strike_3", 1.5, 3.5, false},
    {"cheer_strike_0", 2.5, 6.0, false},    {"cheer_strike_1", 2.5, 6.0, false}, {"cheer_strike_2", 2.5, 6.0, false},
    {"cheer_spare_0", 2.0, 5.0, false},     {"cheer_spare_1", 2.0, 5.0, false},  {"cheer_spare_2", 2.0, 5.0, false},
    {"gutter_0", 1.0, 4.0, false},          {"game_complete", 1.5, 5.0, false},  {"game_complete_tune", 5.0, 20.0, false},
    {"ball_rolling", 1.0, 8.0, true},       {"music_track_0", 60.0, 150.0, true}, {"music_track_1", 60.0, 150.0, true},
    {"music_track_2", 60.0, 150.0, true},
};

class Clips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registerAudioClips();
    ClipLibrary::instance().generateAll(RATE);
  }
  static void TearDownTestSuite() { ClipLibrary::instance().clearSamples(); }
};

TEST_F(Clips, TableCoversEveryRegisteredClip) {
  std::set<std::string> table, registered;
  for (const Expect& e : CLIPS) table.insert(e.name);
  for (const std::string& n : audioClipNames()) registered.insert(n);
  EXPECT_EQ(table, registered);
}

TEST_F(Clips, EveryClipIsCleanAndInRange) {
  for (const Expect& want : CLIPS) {
    SCOPED_TRACE(want.name);
    auto clip = ClipLibrary::instance().get(want.name);
    ASSERT_TRUE(clip);
    const int ch = clip->channels;
    const int64_t n = clip->frames();
    ASSERT_GT(n, 4);
    EXPECT_EQ(clip->loop, want.loop);
    EXPECT_EQ(n, ClipLibrary::instance().frames(want.name, RATE)) << "the length a silent device counts on";
    EXPECT_GE(clip->seconds(), want.minSeconds);
    EXPECT_LE(clip->seconds(), want.maxSeconds);
    float peak = 0.0f;
    for (size_t i = 0; i < clip->size(); ++i) peak = std::max(peak, std::fabs(clip->sample(i)));
    EXPECT_LT(peak, 1.0f) << "below 0 dBFS";
    EXPECT_GT(peak, 0.1f) << "not silent";
    for (int c = 0; c < ch; ++c) {
      double sum = 0.0, rms = 0.0;
      std::vector<float> steps;
      for (int64_t k = 0; k < n; ++k) {
        const float s = clip->sample(static_cast<size_t>(k * ch + c));
        sum += s;
        rms += s * s;
        if (k > 0) steps.push_back(std::fabs(s - clip->sample(static_cast<size_t>((k - 1) * ch + c))));
      }
      // What one sample to the next usually does (99 % of steps are smaller).
      std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 99 / 100), steps.end());
      const float step = steps[steps.size() * 99 / 100];
      EXPECT_LT(std::fabs(sum / static_cast<double>(n)), 1e-3) << "DC offset on channel " << c;
      EXPECT_GT(std::sqrt(rms / static_cast<double>(n)), 0.005);
      const float first = clip->sample(static_cast<size_t>(c));
      const float last = clip->sample(static_cast<size_t>((n - 1) * ch + c));
      if (want.loop) {
        // The seam is no bigger a jump than the clip makes anywhere else.
        EXPECT_LE(std::fabs(first - last), step) << "loop seam on channel " << c;
      } else {
        EXPECT_LT(std::fabs(first), 0.02f) << "click at the start on channel " << c;
        EXPECT_LT(std::fabs(last), 0.001f) << "click at the end on channel " << c;
      }
    }
  }
}

TEST_F(Clips, EverySoundTheScenesNameExists) {
  auto text = pf::Files::readText(std::string(PINDRIFT_CONTENT_DIR) + "/scenes/main.json");
  ASSERT_TRUE(text);
  std::set<std::string> named;
  const std::set<std::string> fields = {"clip", "buttonClickSound", "onePinFallSound", "gameCompleteSound", "gameCompleteMusic"};
  const std::set<std::string> lists = {"strikeSounds", "strikeCheersSounds", "spareCheersSounds", "gutterballSounds",
                                       "musicsArray"};
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
    if (j.is_object()) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (fields.count(it.key()) && it->is_string() && !it->get<std::string>().empty()) named.insert(it->get<std::string>());
        if (lists.count(it.key()) && it->is_array()) {
          EXPECT_FALSE(it->empty()) << it.key() << " must not be empty";
          for (auto& v : *it) named.insert(v.get<std::string>());
        }
        walk(*it);
      }
    } else if (j.is_array()) {
      for (auto& v : j) walk(v);
    }
  };
  walk(nlohmann::json::parse(*text));
  EXPECT_GE(named.size(), 15u);
  for (const std::string& n : named) EXPECT_TRUE(ClipLibrary::instance().has(n)) << n;
}

}  // namespace
