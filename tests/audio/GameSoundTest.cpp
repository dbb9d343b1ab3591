// The game's sounds through the real game and the play log: which clip plays
// on which source at what volume for a strike, a spare, a gutter ball, under
// the two sound switches, and the music: a new track when one ends, the
// completion tune in its place at the end of a game.
#include <set>

#include "GameFixture.h"
#include "platform/Audio.h"
#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/audio/AudioSystem.h"

// The game's enums by their short names, as the controller reads them.
using enum SCREENS;

namespace {

struct GameSound : GameFixture {
  size_t mark = 0;
  void startGame() {
    bootToMenu();
    runOk(startSingle("Alice"));
    ASSERT_EQ(game().curScreen, InGame);
    mark = pf::audioPlayLog().size();
  }
  /// Plays since the mark whose clip starts with prefix.
  std::vector<pf::PlayRecord> played(const std::string& prefix) const {
    std::vector<pf::PlayRecord> out;
    const auto& log = pf::audioPlayLog();
    for (size_t k = mark; k < log.size(); ++k)
      if (log[k].clip.rfind(prefix, 0) == 0) out.push_back(log[k]);
    return out;
  }
  /// A ball that touches the head pin, knocks `pins` standing pins and reaches the end.
  void roll(int pins, bool gutter = false) {
    mainScript& m = game();
    m.beginShot();
    if (gutter) m.enteredGutterballTrigger = true;
    pf::Collision hit;
    hit.other = engine->find("PinsParent/pin0")->get<pf::Collider>();
    ASSERT_TRUE(hit.other);
    if (pins > 0) m.onCollisionEnter(hit);
    for (int k = 0; k < 10 && pins > 0; ++k)
      if (m.fallenArray[static_cast<size_t>(k)] == 0) {
        m.fallTriggerOnExit(k);
        --pins;
      }
    m.onBallReachedEnd();
  }
};

TEST_F(GameSound, StrikePlaysTwoContactSoundsAndOneCheer) {
  startGame();
  roll(10);
  runOk("wait 4\n");
  const auto contact = played("pin_strike_");
  ASSERT_EQ(contact.size(), 2u) << "a first ball's contact layers two crashes";
  for (const auto& p : contact) {
    EXPECT_EQ(p.source, "ball");
    EXPECT_TRUE(p.oneShot);
    EXPECT_FLOAT_EQ(p.volume, 1.0f);
  }
  EXPECT_EQ(played("cheer_strike_").size(), 1u);
  EXPECT_TRUE(played("cheer_spare_").empty());
  EXPECT_TRUE(played("gutter_").empty());
}

TEST_F(GameSound, SparePlaysTheSinglePinSoundAndOneSpareCheer) {
  startGame();
  runOk("bowl 7\n");
  mark = pf::audioPlayLog().size();
  roll(3);
  runOk("wait 4\n");
  EXPECT_EQ(played("pin_single").size(), 1u) << "more than six already down";
  EXPECT_TRUE(played("pin_strike_").empty());
  EXPECT_EQ(played("cheer_spare_").size(), 1u);
  EXPECT_TRUE(played("cheer_strike_").empty());
}

TEST_F(GameSound, GutterBallSoundsSevenTenthsAfterTheEnd) {
  startGame();
  const double end = engine->time();
  roll(0, true);
  runOk("wait 0.6\n");
  EXPECT_TRUE(played("gutter_").empty());
  runOk("wait 0.3\n");
  const auto g = played("gutter_");
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].clip, "gutter_0");
  EXPECT_NEAR(g[0].time - end, 0.7, 0.05);
  runOk("wait 3\n");
  EXPECT_TRUE(played("cheer_").empty());
}

TEST_F(GameSound, SwitchesGovernEffectsClicksAndCheersApart) {
  struct Row {
    bool sound, cheers;
    size_t contacts, cheersHeard, clicks;
  };
  // Effects and clicks follow the sound switch; cheers and the gutter groan
  // follow the cheers switch alone.
  const Row rows[] = {{true, true, 2, 1, 2}, {false, true, 0, 1, 0}, {true, false, 2, 0, 2}, {false, false, 0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.sound) + std::to_string(r.cheers));
    engine.reset();
    std::filesystem::remove_all(dataDir);  // each row a first launch
    startGame();
    game().saveData.soundEnabled = r.sound;
    game().saveData.soundCheersEnabled = r.cheers;
    roll(10);
    // The scorecard opening at the end of the lane clicks; the back key
    // pauses without one; a pause-screen button clicks.
    runOk("wait 4\nback\nwait 1\ntap Canvas/AllParent/Pause/SettingsBtn\nwait 1\n");
    EXPECT_EQ(played("pin_strike_").size(), r.contacts);
    EXPECT_EQ(played("cheer_").size(), r.cheersHeard);
    EXPECT_EQ(played("ui_click").size(), r.clicks);
    for (const auto& c : played("ui_click")) EXPECT_EQ(c.source, "uiSounds");
  }
}

TEST_F(GameSound, RollingSoundFollowsTheSwitchAndStopsAtTheEnd) {
  startGame();
  game().throwTheBall();  // no swipe recorded: too short, nothing happens
  EXPECT_TRUE(played("ball_rolling").empty());
  mainScript& m = game();
  m.tapStartPos = {270, 100};
  m.tapEndPos = {270, 700};
  m.tapStartTime = 0.0f;
  m.tapEndTime = 0.2f;
  m.throwTheBall();
  const auto r = played("ball_rolling");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].source, "ballRollingSoundObj");
  EXPECT_TRUE(m.ballRollingAudioSource->isPlaying());
  m.onBallReachedEnd();
  runOk("wait 4\n");
  EXPECT_FALSE(m.ballRollingAudioSource->isPlaying()) << "stopped when the ball is resolved";
}

TEST_F(GameSound, MusicMovesToANewTrackWhenOneEndsAndTheTuneEndsTheGame) {
  bootToMenu();
  mainScript& m = game();
  const auto& log = pf::audioPlayLog();
  auto musicPlays = [&] {
    std::vector<std::string> out;
    for (const auto& p : log)
      if (p.source == "music") out.emplace_back(p.clip);
    return out;
  };
  ASSERT_EQ(musicPlays().size(), 1u) << "a track starts with the menu";
  EXPECT_EQ(musicPlays()[0].rfind("music_track_", 0), 0u);
  EXPECT_TRUE(m.musicAudioSource->isPlaying());
  // Every track is over within 75 s; the next one follows without a gap.
  runOk("wait 75\n");
  ASSERT_EQ(musicPlays().size(), 2u);
  EXPECT_TRUE(m.musicAudioSource->isPlaying());

  m.gameCompleteEvent();
  ASSERT_EQ(musicPlays().size(), 3u);
  EXPECT_EQ(musicPlays()[2], "game_complete_tune");
  EXPECT_EQ(log.back().clip, "game_complete") << "the completion sound on the effects source";
  runOk("wait 30\n");
  EXPECT_EQ(musicPlays().size(), 3u) << "no new track while the results show";
}

}  // namespace
