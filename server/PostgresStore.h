#pragma once
// The PostgreSQL backend, for installs where one machine's file is not
// enough. Same table and rules as the SQLite one.
#include <memory>

#include "server/ScoreStore.h"

namespace scores {

class PostgresStore : public ScoreStore {
 public:
  ~PostgresStore() override;
  /// Connects with a "postgresql://..." string; null with a reason on failure.
  static std::unique_ptr<PostgresStore> open(const std::string& conninfo, std::string& error);

  using ScoreStore::submit;
  bool submit(const std::vector<Submission>& batch, const Judge& judge, std::vector<std::string>& refusals,
              std::string& error) override;
  bool top(int gameId, int n, std::vector<ScoreRow>& out, std::string& error) override;
  int64_t playerCount(int gameId) override;
  /// The version row every write bumps.
  bool changeMark(int64_t& mark, std::string& error) override;
  const char* kind() const override { return "postgresql"; }

 private:
  PostgresStore() = default;
  struct Conn;  // the library's connection, kept out of this header
  std::unique_ptr<Conn> conn_;
};

}  // namespace scores
