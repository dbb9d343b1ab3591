#pragma once
// The embedded backend: one SQLite file in write-ahead-log mode, synced on
// every commit so an acknowledged submission survives a crash.
#include <sqlite3.h>

#include "server/ScoreStore.h"

namespace scores {

class SqliteStore : public ScoreStore {
 public:
  ~SqliteStore() override;
  /// Opens (creating) the file; null with a reason on failure.
  static std::unique_ptr<SqliteStore> open(const std::string& file, std::string& error);

  using ScoreStore::submit;
  bool submit(const std::vector<Submission>& batch, const Judge& judge, std::vector<std::string>& refusals,
              std::string& error) override;
  bool top(int gameId, int n, std::vector<ScoreRow>& out, std::string& error) override;
  int64_t playerCount(int gameId) override;
  const char* kind() const override { return "sqlite"; }

 private:
  SqliteStore() = default;
  bool exec(const char* sql, std::string& error);
  sqlite3* db_ = nullptr;
  bool lookup(const Submission& s, StoredPlayer& out, bool& found, std::string& error);
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* player_ = nullptr;
  sqlite3_stmt* top_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
  int64_t nextSeq_ = 1;
};

}  // namespace scores
