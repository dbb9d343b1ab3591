#pragma once
// The game's synthesised sounds and music, one function per clip: each
// returns interleaved samples of exactly the registered length at `rate`.
#include <vector>

#include "content/audio/Synth.h"
#include "platform/audio/ClipLibrary.h"

namespace snd {

// Lane and pins (ImpactSounds.cpp).
std::vector<float> uiClick(int rate);
std::vector<float> pinSingle(int rate);
/// variant 0..3: 0-1 a rack going down, 2-3 a full strike crash.
std::vector<float> pinStrike(int rate, int variant);
std::vector<float> ballRolling(int rate);
std::vector<float> gutter(int rate);

// The crowd (CrowdSounds.cpp).
std::vector<float> cheerStrike(int rate, int variant);
std::vector<float> cheerSpare(int rate, int variant);
/// The same cheers in pieces, for a build without threads.
pf::audio::ClipPlan cheerStrikePlan(int rate, int variant);
pf::audio::ClipPlan cheerSparePlan(int rate, int variant);
/// A disappointed "aww" from the crowd, added into b from time t.
void crowdGroan(Buffer& b, double t, float gain, Rng& rng);

// Music (Music.cpp, Tracks.cpp).
std::vector<float> musicTrack(int rate, int track);
/// The same track as a source read a stretch at a time (never whole as floats).
std::unique_ptr<pf::audio::SampleSource> musicTrackSource(int rate, int track);
/// The same track in pieces, for a build without threads.
pf::audio::ClipPlan musicTrackPlan(int rate, int track);
/// Length in seconds of a music track (a whole number of bars).
double musicTrackSeconds(int track);
std::vector<float> gameCompleteTune(int rate);
double gameCompleteTuneSeconds();
std::vector<float> gameCompleteChime(int rate);
/// The tune and the chime in pieces (the same samples), for a build without threads.
pf::audio::ClipPlan gameCompleteTunePlan(int rate);
pf::audio::ClipPlan gameCompleteChimePlan(int rate);

// Lengths of the one-shots, seconds.
constexpr double UI_CLICK_SECONDS = 0.08;
constexpr double PIN_SINGLE_SECONDS = 1.6;
constexpr double PIN_STRIKE_SECONDS = 2.6;
constexpr double BALL_ROLLING_SECONDS = 4.0;
constexpr double GUTTER_SECONDS = 2.8;
constexpr double CHEER_STRIKE_SECONDS = 4.2;
constexpr double CHEER_SPARE_SECONDS = 3.2;
constexpr double GAME_COMPLETE_SECONDS = 3.2;

}  // namespace snd
