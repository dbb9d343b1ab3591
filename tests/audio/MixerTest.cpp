// The mixer on its own: limiting, resampling, one-shots against the main
// clip, click-free stops and glides, loops, the voice limit and the silent
// device's timekeeping.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/Limiter.h"
#include "platform/audio/Mixer.h"

namespace {

using pf::audio::Clip;
using pf::audio::ClipRef;
using pf::audio::Mixer;

ClipRef sine(int rate, double hz, double seconds, float amp = 0.5f, int channels = 1) {
  auto c = std::make_shared<Clip>();
  c->rate = rate;
  c->channels = channels;
  const auto n = static_cast<size_t>(std::llround(seconds * rate));
  std::vector<float> s;
  for (size_t k = 0; k < n; ++k)
    for (int ch = 0; ch < channels; ++ch)
      s.push_back(amp * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(k) / rate)));
  c->setSamples(s);
  return {c, c->frames(), rate};
}

std::vector<float> render(Mixer& m, int frames) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  m.render(out.data(), frames);
  return out;
}

float peak(const std::vector<float>& v) {
  float p = 0;
  for (float s : v) p = std::max(p, std::fabs(s));
  return p;
}

// Largest jump between neighbouring left samples: a click shows as a jump far
// above what the signal itself does.
float maxStep(const std::vector<float>& lr) {
  float d = 0;
  for (size_t k = 2; k < lr.size(); k += 2) d = std::max(d, std::fabs(lr[k] - lr[k - 2]));
  return d;
}

TEST(Mixer, LimiterHoldsTheCeilingAndLeavesQuietSoundAlone) {
  Mixer m(48000);
  const auto loud = sine(48000, 220, 1.0, 1.0f);
  for (int k = 0; k < 16; ++k) m.play(1, loud, 1.0f, 1.0f, false, false);  // a rack of pins at once
  const auto out = render(m, 4800);
  EXPECT_LE(peak(out), 0.891f);
  EXPECT_GT(peak(out), 0.8f) << "limited, not muted";

  pf::audio::Limiter lim(48000);
  std::vector<float> quiet(2000);
  for (size_t k = 0; k < quiet.size(); ++k) quiet[k] = 0.3f * std::sin(0.01f * static_cast<float>(k));
  const auto before = quiet;
  lim.process(quiet.data(), 1000);
  EXPECT_EQ(quiet, before);

  std::vector<float> bad = {NAN, INFINITY, 0.5f, 0.5f};
  lim.process(bad.data(), 2);
  for (float s : bad) EXPECT_TRUE(std::isfinite(s));
}

TEST(Mixer, ResamplesToTheDeviceRate) {
  // A 1 kHz clip made at 44.1 kHz on a 48 kHz device: still 1 kHz, still 0.5 s.
  Mixer m(48000);
  m.play(1, sine(44100, 1000, 0.5), 1.0f, 1.0f, false, true);
  const auto out = render(m, 24000 - 200);
  int crossings = 0;
  for (size_t k = 2; k < out.size(); k += 2) crossings += (out[k - 2] < 0) != (out[k] < 0);
  EXPECT_NEAR(crossings / 2.0 / (23800 / 48000.0), 1000.0, 5.0);
  EXPECT_LT(maxStep(out), 0.07f) << "interpolated, not stepped";
  EXPECT_TRUE(m.isPlaying(1));
  render(m, 400);
  EXPECT_FALSE(m.isPlaying(1));
  EXPECT_EQ(m.voiceCount(), 0);
}

TEST(Mixer, OneShotsOverlapAndPlayReplacesTheMainClip) {
  Mixer m(48000);
  const auto a = sine(48000, 300, 1.0), b = sine(48000, 500, 1.0);
  m.play(1, a, 1.0f, 1.0f, false, false);
  m.play(1, a, 1.0f, 1.0f, false, false);
  m.play(1, b, 1.0f, 1.0f, false, true);
  EXPECT_EQ(m.voiceCount(), 3);
  m.play(1, b, 1.0f, 1.0f, false, true);  // the old main clip fades out
  render(m, 1024);
  EXPECT_EQ(m.voiceCount(), 3);
  m.play(2, a, 1.0f, 1.0f, false, false);
  m.stop(1);
  EXPECT_FALSE(m.isPlaying(1)) << "stopped at once as far as the game is concerned";
  EXPECT_TRUE(m.isPlaying(2));
}

TEST(Mixer, StopsAndVolumeChangesDoNotClick) {
  Mixer m(48000);
  m.play(1, sine(48000, 200, 2.0, 0.8f), 1.0f, 1.0f, true, true);
  const float natural = maxStep(render(m, 2048));
  m.setSourceGain(1, 0.0f);
  auto out = render(m, 2048);
  EXPECT_LT(maxStep(out), natural * 1.5f);
  m.setSourceGain(1, 1.0f);
  render(m, 2048);
  m.stop(1);
  out = render(m, 2048);
  EXPECT_LT(maxStep(out), natural * 1.5f);
  EXPECT_EQ(out[out.size() - 2], 0.0f);
  EXPECT_EQ(m.voiceCount(), 0);
}

TEST(Mixer, LoopsWrapWithoutASeam) {
  // 100 whole cycles in the clip, so a seamless wrap is a clean sine.
  Mixer m(48000);
  m.play(1, sine(48000, 480, 0.2083333333, 0.5f, 2), 1.0f, 1.0f, true, true);
  const auto out = render(m, 48000);
  const float expected = 0.5f * 2.0f * static_cast<float>(std::sin(M_PI * 480 / 48000));
  EXPECT_LT(maxStep(out), expected * 1.02f);
  EXPECT_TRUE(m.isPlaying(1));
}

TEST(Mixer, FullMixerGivesUpTheOldestOneShot) {
  Mixer m(48000, 4);
  const auto c = sine(48000, 300, 1.0);
  m.play(1, c, 1.0f, 1.0f, true, true);  // music keeps its place
  for (int k = 0; k < 6; ++k) m.play(static_cast<uint64_t>(10 + k), c, 1.0f, 1.0f, false, false);
  EXPECT_EQ(m.voiceCount(), 4);
  EXPECT_TRUE(m.isPlaying(1));
  EXPECT_FALSE(m.isPlaying(10));
  EXPECT_TRUE(m.isPlaying(15));
}

TEST(Mixer, SilentDeviceKeepsTimeWithoutSamples) {
  Mixer m(44100);
  m.play(1, ClipRef{nullptr, 44100, 44100}, 1.0f, 1.0f, false, true);
  m.play(2, ClipRef{nullptr, 22050, 22050}, 1.0f, 1.0f, true, true);  // half a second at half the rate
  m.advance(44000);
  EXPECT_TRUE(m.isPlaying(1));
  m.advance(200);
  EXPECT_FALSE(m.isPlaying(1));
  m.advance(10 * 44100);
  EXPECT_TRUE(m.isPlaying(2)) << "loops go on";
}

}  // namespace

TEST(Clip, SixteenBitSamplesKeepTheWaveAndNeverCutALoudOne) {
  struct Case {
    std::vector<float> in;
    float step;  // largest error allowed: half a 16-bit step of the clip's range
  } cases[] = {
      {{0.0f, 0.5f, -0.25f, 0.999f, -1.0f, 1e-5f}, 0.5f / 32767.0f},
      {{0.0f, 1.6f, -2.0f, 0.3f}, 0.5f * 2.0f / 32767.0f},  // louder than full scale: nothing clipped
  };
  for (const Case& c : cases) {
    Clip clip;
    clip.setSamples(c.in);
    ASSERT_EQ(clip.size(), c.in.size());
    for (size_t i = 0; i < c.in.size(); ++i) EXPECT_NEAR(clip.sample(i), c.in[i], c.step * 1.01f) << i;
  }
  Clip bad;
  bad.setSamples({NAN, INFINITY, 0.5f});
  EXPECT_EQ(bad.sample(0), 0.0f);
  EXPECT_EQ(bad.sample(1), 0.0f);
  EXPECT_NEAR(bad.sample(2), 0.5f, 1e-4f) << "the bad ones do not change the scale";
}
