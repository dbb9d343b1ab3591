#include "server/PostgresStore.h"

#include <pqxx/pqxx>

namespace scores {
namespace {

const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " game_id INTEGER NOT NULL,"
    " uid TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " reached BIGINT NOT NULL,"
    " PRIMARY KEY (game_id, uid));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (game_id, score DESC, reached ASC);";

const char* UPSERT =
    "INSERT INTO scores (game_id, uid, name, score, reached) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (game_id, uid) DO UPDATE SET name = EXCLUDED.name,"
    " reached = CASE WHEN EXCLUDED.score > scores.score THEN EXCLUDED.reached ELSE scores.reached END,"
    " score = GREATEST(scores.score, EXCLUDED.score)";

}  // namespace

struct PostgresStore::Conn {
  explicit Conn(const std::string& info) : c(info) {}
  pqxx::connection c;
};

PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& conninfo, std::string& error) {
  std::unique_ptr<PostgresStore> s(new PostgresStore);
  try {
    s->conn_ = std::make_unique<Conn>(conninfo);
    {
      pqxx::work w(s->conn_->c);
      w.exec(SCHEMA);
      pqxx::row r = w.exec1("SELECT COALESCE(MAX(reached), 0) FROM scores");
      s->nextSeq_ = r[0].as<int64_t>() + 1;
      w.commit();
    }
    s->conn_->c.prepare("upsert", UPSERT);
    s->conn_->c.prepare("top", "SELECT uid, name, score FROM scores WHERE game_id = $1 ORDER BY score DESC, reached ASC LIMIT $2");
    s->conn_->c.prepare("count", "SELECT COUNT(*) FROM scores WHERE game_id = $1");
  } catch (const std::exception& e) {
    // The connection string may hold a password: report the failure only.
    error = std::string("cannot use PostgreSQL: ") + e.what();
    return nullptr;
  }
  return s;
}

bool PostgresStore::submit(const std::vector<Submission>& batch, std::string& error) {
  if (batch.empty()) return true;
  try {
    pqxx::work w(conn_->c);
    int64_t seq = nextSeq_;
    for (const Submission& s : batch) w.exec_prepared("upsert", s.gameId, s.uid, s.name, s.count, seq++);
    w.commit();
    nextSeq_ = seq;
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool PostgresStore::top(int gameId, int n, std::vector<ScoreRow>& out, std::string& error) {
  out.clear();
  try {
    pqxx::read_transaction t(conn_->c);
    for (const auto& row : t.exec_prepared("top", gameId, n))
      out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<int64_t>()});
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

int64_t PostgresStore::playerCount(int gameId) {
  try {
    pqxx::read_transaction t(conn_->c);
    return t.exec_prepared1("count", gameId)[0].as<int64_t>();
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace scores
