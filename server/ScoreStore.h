#pragma once
// Where the score table lives. One interface, two backends: SQLite (a file in
// the data folder, the default) and PostgreSQL for installs that outgrow one
// machine. A store is used from one thread at a time (the service holds a
// lock around it). Several servers may share one database.
#include <cstdint>
#include <functional>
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
  int64_t atMs = 0;  ///< when it was received, wall clock in milliseconds
};

/// What the store holds of a player before a submission is written.
struct StoredPlayer {
  int64_t count = 0;
  int64_t confirmedMs = 0;  ///< last accepted submission that reached count (0: not known)
};

/// Decides whether a submission may be written, given the player's stored
/// row (null for a new player): empty to write it, else why not.
using Judge = std::function<std::string(const Submission&, const StoredPlayer*)>;

class ScoreStore {
 public:
  virtual ~ScoreStore() = default;
  /// Writes the whole batch in one transaction, durable when this returns
  /// true: each player keeps their highest count and takes the latest name.
  /// With a judge, each submission is first judged against the player's row
  /// as the transaction sees it (earlier ones of the batch included); those
  /// it refuses are not written and refusals[i] holds the reason.
  virtual bool submit(const std::vector<Submission>& batch, const Judge& judge, std::vector<std::string>& refusals,
                      std::string& error) = 0;
  /// Writes every submission of the batch as it is.
  bool submit(const std::vector<Submission>& batch, std::string& error) {
    std::vector<std::string> refusals;
    return submit(batch, nullptr, refusals, error);
  }
  /// The best n rows of a game, best first (ties: who reached it first, in
  /// the order the database committed them, whichever server wrote them).
  virtual bool top(int gameId, int n, std::vector<ScoreRow>& out, std::string& error) = 0;
  /// Players stored for a game (for metrics): a count the database keeps
  /// as rows are added, not a scan; -1 when it cannot be read.
  virtual int64_t playerCount(int gameId) = 0;
  /// A mark that changes when another server sharing the database may have
  /// changed the table (it need not change for this store's own commits).
  virtual bool changeMark(int64_t& mark, std::string& /*error*/) {
    mark = 0;
    return true;
  }
  /// False, with why, when what this store writes would no longer be kept:
  /// its database file was removed or replaced under it.
  virtual bool intact(std::string& /*error*/) { return true; }
  /// "sqlite" or "postgresql".
  virtual const char* kind() const = 0;
};

/// Opens the store named by spec: "sqlite" (scores.db in dataDir),
/// "sqlite:FILE", or a "postgresql://..." connection string. Null with a
/// reason in error when it cannot be opened.
std::unique_ptr<ScoreStore> openStore(const std::string& spec, const std::string& dataDir, std::string& error);

}  // namespace scores
