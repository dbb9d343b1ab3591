#pragma once
// The game's shared enumerations.

enum GAME_MODE { TEN_PIN = 0, TIME_TRIAL = 1 };

enum MODE_TYPE { NORMAL = 0, VS_CPU = 1 };

enum SCREENS {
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

enum TERM { GUTTERBALL = 0, SPARE = 1, STRIKE = 2, DOUBLE = 3, TURKEY = 4, BAGGER = 5, NONE = 6 };

enum MESSAGE_TYPE { OK = 0, CANCEL_YES = 1 };

enum GAME_CONFIG { APP_CORVANE_EXTREME = 0, APP_PINDRIFT = 1, APP_PINDRIFT_HD = 2, APP_CORVANE_PRO = 3 };
