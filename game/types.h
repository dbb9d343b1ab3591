#pragma once
// The game's shared enumerations. They are scoped so that short names like
// NONE, OK and NORMAL stay out of the global namespace; the controller and
// the components that use them all the time bring them in with `using enum`.
#include <iterator>

enum class GAME_MODE { TEN_PIN = 0, TIME_TRIAL = 1 };

enum class MODE_TYPE { NORMAL = 0, VS_CPU = 1 };

enum class SCREENS {
  MainMenu = 0,
  ModeSelect = 1,
  EnterName = 2,
  About = 3,
  BallSelect = 4,
  Stats = 5,
  InGame = 6,
  Pause = 7,
  GameOver = 8,
  MessageBox = 9,
  Help = 10,
  Rules = 11,
  Settings = 12,
  CloudSync = 13,
  HighScores = 14,
  RateGameMsg = 15,
  Tips = 16,
  Console = 17,
  Null = 18,
};

/// Names of SCREENS in value order; the screen node is "Canvas/AllParent/" + name.
inline constexpr const char* SCREEN_NAMES[] = {"MainMenu", "ModeSelect", "EnterName", "About",      "BallSelect",
                                               "Stats",    "InGame",     "Pause",     "GameOver",   "MessageBox",
                                               "Help",     "Rules",      "Settings",  "CloudSync",  "HighScores",
                                               "RateGameMsg", "Tips",    "Console",   "Null"};
inline constexpr int SCREEN_COUNT = 19;
static_assert(std::size(SCREEN_NAMES) == SCREEN_COUNT, "one name per screen");
static_assert(static_cast<int>(SCREENS::Null) == SCREEN_COUNT - 1, "Null is the last screen");

/// The screen's node name, "" for a value outside the list.
inline const char* screenName(SCREENS s) {
  const int i = static_cast<int>(s);
  return i >= 0 && i < SCREEN_COUNT ? SCREEN_NAMES[i] : "";
}

enum class TERM { GUTTERBALL = 0, SPARE = 1, STRIKE = 2, DOUBLE = 3, TURKEY = 4, BAGGER = 5, NONE = 6 };

enum class MESSAGE_TYPE { OK = 0, CANCEL_YES = 1 };

enum class GAME_CONFIG { APP_CORVANE_EXTREME = 0, APP_PINDRIFT = 1, APP_PINDRIFT_HD = 2, APP_CORVANE_PRO = 3 };
