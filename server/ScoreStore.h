#pragma once
// Where the score table lives. One interface, two backends: SQLite (a file in
// the data folder, the default) and PostgreSQL for installs that outgrow one
// machine. A store is used from one thread at a time (the service's writer).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scores {

/// One player's row of one game.
struct ScoreRow {
  std::string uid;   ///< the player's ID as the game sends it
  std::string name;  ///< latest name, stored exactly as given
  int64_t count = 0; ///< highest count ever submitted
};

/// One accepted submission.
struct Submission {
  int gameId = 0;
  std::string uid;
  std::string name;
  int64_t count = 0;
};

class ScoreStore {
 public:
  virtual ~ScoreStore() = default;
  /// Writes the whole batch in one transaction, durable when this returns
  /// true: each player keeps their highest count and takes the latest name.
  virtual bool submit(const std::vector<Submission>& batch, std::string& error) = 0;
  /// The best n rows of a game, best first (ties: who reached it first).
  virtual bool top(int gameId, int n, std::vector<ScoreRow>& out, std::string& error) = 0;
  /// Players stored for a game (for metrics).
  virtual int64_t playerCount(int gameId) = 0;
  /// "sqlite" or "postgresql".
  virtual const char* kind() const = 0;
};

/// Opens the store named by spec: "sqlite" (scores.db in dataDir),
/// "sqlite:FILE", or a "postgresql://..." connection string. Null with a
/// reason in error when it cannot be opened.
std::unique_ptr<ScoreStore> openStore(const std::string& spec, const std::string& dataDir, std::string& error);

}  // namespace scores
