#pragma once
// The save record: everything that survives from one run to the next, kept as
// one JSON object on one line in "<data folder>/save.dat". mainScript holds the
// single live instance (saveData) for the whole run.
#include <string>
#include <vector>

class SaveSystem {
 public:
  /// Appended to the data folder to form the file path; never written.
  std::string fileName = "/save.dat";

  // File members, in file order.
  /// Online player ID: 10 characters of `characters`; made when empty.
  std::string vgPlayerID;
  /// Names of players 1 to 4; an empty first name means none entered yet.
  std::vector<std::string> playerNames{"", "Player 2", "Player 3", "Player 4"};
  bool soundEnabled = true;
  bool soundCheersEnabled = true;
  /// Spin is steered by a sideways finger movement after the throw.
  bool spinAfterThrow = true;
  /// Music volume, 0 to 1.
  float musicVolVal = 0.75f;
  /// 1 = ball available; only entry 0 is read, 200 entries are kept.
  std::vector<int> ballsUnlocked = std::vector<int>(200, 0);
  /// Per player, the chosen ball 0 to 15 (0 to 7 set 1, 8 to 15 set 2).
  std::vector<int> selectedBall{0, 2, 4, 6};
  /// Per player, 1 = a random ball for every ball thrown.
  std::vector<int> randomBall{1, 1, 1, 1};
  /// Seconds of play, lifetime.
  int timePlayed = 0;
  int tpTotalStrikes = 0;
  int tpTotalSpares = 0;
  int tpTotalThrows = 0;
  int tpGamesPlayed = 0;
  int tpTotalScore = 0;
  int tpBestScore = 0;
  int tpTotal300 = 0;
  int ttBestScore = 0;
  // Used by other editions that share this file; carried through unchanged.
  bool randomAlleyOn = true;
  int selectedGround = 0;
  int selectedMask = 0;
  int lusCurLevel = 1;
  int lusXpToLevelUp = 100;
  int lusXpForProgress = 0;
  bool bShowHelp = true;

  /// Alphabet of the player ID (no 0, I, J, O); never written.
  std::string characters = "123456789ABCDEFGHKLMNPQRSTUVWXYZ";

  SaveSystem();

  /// The record for this run: the file at dataDir() + fileName when it holds a
  /// record; otherwise the old preference keys migrated and written at once.
  SaveSystem Load();
  /// Replaces the file at dataDir() + fileName with saveData. A failed write is
  /// logged and leaves the previous file as it was.
  void Save(const SaveSystem& saveData);
  /// A new player ID: 10 independent picks from `characters`.
  std::string generatePlayerID();
  /// Fills saveData from the old preference keys; this record's own fields
  /// give the values of absent keys.
  void migrateFromPrefs(SaveSystem& saveData);

  /// The file text: one line, no white space, the 25 members in order.
  std::string toJson() const;
  /// Parses a file text onto a default record. ok is false (and the result is
  /// all defaults) when the text is not a JSON object, is over 1 MB or nests
  /// deeper than 64 levels. Members of the wrong
  /// type keep their defaults; arrays shorter than the default are padded with
  /// the default entries.
  static SaveSystem fromJson(const std::string& text, bool& ok);
  /// As above; partial is set when a member of the text could not be taken
  /// (wrong type, out of range, a lifetime count below zero read as zero), so
  /// the next write would lose something the file held.
  static SaveSystem fromJson(const std::string& text, bool& ok, bool& partial);
};
