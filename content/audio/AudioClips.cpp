/*
 * Lists the game's clips in one table and hands each to the clip library under its name, with
 * length and channel count stated at once and the samples left as functions of the sample rate.
 * The name list is read from the same table, so the two agree. Some clips also carry a plan that
 * makes them in pieces, and the music tracks a source to be read a stretch at a time.
 */
#include "content/audio/AudioClips.h"

#include <functional>

#include "content/audio/Generators.h"
#include "generator_versions.h"
#include "platform/GenCache.h"
#include "platform/audio/ClipLibrary.h"

namespace {

struct Entry {
  std::string name;
  double seconds;
  int channels;
  bool loop;
  std::function<std::vector<float>(int)> make;
  std::function<pf::audio::ClipPlan(int)> plan = {};  // the long ones, in pieces
  bool music = false;
};

std::vector<Entry> entries() {
  using namespace snd;
  std::vector<Entry> e = {
      {"ui_click", UI_CLICK_SECONDS, 1, false, uiClick},
      {"pin_single", PIN_SINGLE_SECONDS, 2, false, pinSingle},
      {"ball_rolling", BALL_ROLLING_SECONDS, 1, true, ballRolling},
      {"gutter_0", GUTTER_SECONDS, 2, false, gutter},
      {"game_complete", GAME_COMPLETE_SECONDS, 2, false, gameCompleteChime, gameCompleteChimePlan},
      {"game_complete_tune", gameCompleteTuneSeconds(), 2, false, gameCompleteTune, gameCompleteTunePlan},
  };
  // k is captured by value, since the function is called after this loop has ended.
  for (int k = 0; k < 4; ++k)
    e.push_back(
        {"pin_strike_" + std::to_string(k), PIN_STRIKE_SECONDS, 2, false, [k](int r) { return pinStrike(r, k); }});
  for (int k = 0; k < 3; ++k) {
    e.push_back({"cheer_strike_" + std::to_string(k), CHEER_STRIKE_SECONDS, 2, false,
                 [k](int r) { return cheerStrike(r, k); }, [k](int r) { return cheerStrikePlan(r, k); }});
    e.push_back({"cheer_spare_" + std::to_string(k), CHEER_SPARE_SECONDS, 2, false,
                 [k](int r) { return cheerSpare(r, k); }, [k](int r) { return cheerSparePlan(r, k); }});
    e.push_back({"music_track_" + std::to_string(k), musicTrackSeconds(k), 2, true,
                 [k](int r) { return musicTrack(r, k); }, [k](int r) { return musicTrackPlan(r, k); }, true});
  }
  return e;
}

}  // namespace

void registerAudioClips() {
  auto& lib = pf::audio::ClipLibrary::instance();
  pf::GenCache::setVersion("sound", PINDRIFT_SOUND_VERSION);
  for (Entry& e : entries()) {
    // A name already in the library is skipped. The table is built afresh on each call, so moving
    // functions out of its entries harms no later call.
    if (lib.has(e.name)) continue;
    // The long music tracks are made one after another: each needs many
    // times its own size while it is made.
    pf::audio::ClipDef def{e.seconds, e.channels, e.loop, std::move(e.make), std::move(e.plan)};
    def.oneAtATime = e.music;
    if (e.music) {
      // Over a minute of stereo each: played from the cache, never held whole.
      def.stream = true;
      // The last character of the name is the track number, music_track_2 giving 2, so track
      // numbers must keep to one digit.
      const int track = e.name.back() - '0';
      def.source = [track](int r) { return snd::musicTrackSource(r, track); };
    }
    lib.add(e.name, std::move(def));
  }
}

std::vector<std::string> audioClipNames() {
  std::vector<std::string> out;
  for (const Entry& e : entries()) out.push_back(e.name);
  return out;
}
