#pragma once
// The embedded backend: one SQLite file in write-ahead-log mode, synced on
// every commit so an acknowledged submission survives a crash.
#include <sqlite3.h>
#include <sys/types.h>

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
  /// PRAGMA data_version: it changes when another connection commits.
  bool changeMark(int64_t& mark, std::string& error) override;
  bool intact(std::string& error) override;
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
  sqlite3_stmt* addPlayer_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;
  std::string file_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace scores
