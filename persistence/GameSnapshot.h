#pragma once
// The game in progress as it stood after its last resolved ball, kept in a
// small file of its own beside the save ("<data folder>/game-in-progress.json")
// so that a killed process or a discarded browser tab can take the game up
// again. The save record never holds any of it.
#include <array>
#include <optional>
#include <string>

struct GameSnapshot {
  /// Appended to the data folder to form the file path.
  static constexpr const char* FILE_NAME = "/game-in-progress.json";
  /// What the file's "kind" member must say; a file of another kind is foreign.
  static constexpr const char* KIND = "pindrift-game";
  /// Bumped when the layout changes; a file of another version is not read.
  static constexpr int VERSION = 1;
  /// Longest file read, bytes (a four-player game is under 4 KB).
  static constexpr size_t MAX_BYTES = 64 * 1024;

  int gameMode = 0;     ///< GAME_MODE
  int modeType = 0;     ///< MODE_TYPE
  int playerCount = 1;  ///< 1 to 4
  int currentTurn = 0;
  int curFrame = 0;
  int curShot = 0;  ///< 0 at a full rack, 1 at the standing pins
  std::array<std::string, 4> playerNames{};
  // Per player, as the controller keeps them (see ScoreRows).
  std::array<int, 4> throwNumber{};
  std::array<int, 4> throwNumForString{};
  std::array<int, 4> nextFrameToCalculate{};
  std::array<int, 4> nextFrameToCalculateShotNum{};
  std::array<int, 4> continuousStrikesArray{};
  std::array<std::array<int, 21>, 4> eachShotScoreArray{};
  std::array<std::array<std::string, 21>, 4> eachShotScoreString{};
  std::array<std::array<int, 10>, 4> runningTotalScoreArray{};
  std::array<std::array<int, 10>, 4> strikeSpareArray{};
  /// 1 for each pin down on the current rack (only while curShot is 1).
  std::array<int, 10> fallenArray{};
  // Time trial.
  int ttScoreMultiplier = 1;
  int scoreValue = 0;
  bool ttTimerStarted = false;
  int ttTimeLeft = 120;  ///< whole seconds left on the clock

  /// The file text: one JSON object.
  std::string toJson() const;
  /// Reads a file text; nullopt (with the reason in why) when it is not a
  /// snapshot of this version or holds a value no game can reach.
  static std::optional<GameSnapshot> fromJson(const std::string& text, std::string& why);

  /// The file's path in the data folder.
  static std::string path();
  /// The snapshot on disk: nullopt when there is none; a file that cannot be
  /// read as one is moved aside (kept as PATH.bad-N) and reads as none.
  static std::optional<GameSnapshot> load();
  /// Replaces the file; false (logged) when the write failed.
  bool save() const;
  /// Deletes the file (a finished or abandoned game).
  static void remove();
};
