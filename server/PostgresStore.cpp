/*
 * Keeps the score table in PostgreSQL through libpqxx, one row per game and player. open()
 * connects, brings the table up to date and prepares the statements by name; the other methods run
 * those names, each in its own transaction, and turn exceptions into return values. They share one
 * connection and the nextSeq_ counter without a lock here, so calls on one store must not overlap.
 */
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
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (game_id, score DESC, reached ASC);"
    // ms time of the last accepted submission that reached score (0: not
    // known, as in rows from before it was kept)
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS updated BIGINT NOT NULL DEFAULT 0;";

// With 40 stored, a submission of 50 replaces everything, another 40 renews name and updated but
// keeps reached, and 35 changes the name only. The right-hand sides all see the old row, so the
// order of the assignments does not matter.
const char* UPSERT =
    "INSERT INTO scores (game_id, uid, name, score, reached, updated) VALUES ($1, $2, $3, $4, $5, $6) "
    "ON CONFLICT (game_id, uid) DO UPDATE SET name = EXCLUDED.name,"
    " reached = CASE WHEN EXCLUDED.score > scores.score THEN EXCLUDED.reached ELSE scores.reached END,"
    " updated = CASE WHEN EXCLUDED.score >= scores.score THEN EXCLUDED.updated ELSE scores.updated END,"
    " score = GREATEST(scores.score, EXCLUDED.score)";
// Locks the row, so servers sharing the database judge one player in turn.
const char* PLAYER = "SELECT score, updated FROM scores WHERE game_id = $1 AND uid = $2 FOR UPDATE";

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
    // Names are checked as UTF-8; the server converts them to the database's
    // encoding from there.
    s->conn_->c.set_client_encoding("UTF8");
    {
      pqxx::work w(s->conn_->c);
      w.exec(SCHEMA);
      // Numbering goes on after the highest stored value: 41 gives 42, and an empty table gives 1.
      pqxx::row r = w.exec1("SELECT COALESCE(MAX(reached), 0) FROM scores");
      s->nextSeq_ = r[0].as<int64_t>() + 1;
      w.commit();
    }
    // Prepared once the table exists, since PostgreSQL resolves table and column names when it
    // prepares.
    s->conn_->c.prepare("upsert", UPSERT);
    s->conn_->c.prepare("player", PLAYER);
    s->conn_->c.prepare("top", "SELECT uid, name, score FROM scores WHERE game_id = $1 ORDER BY score DESC, reached ASC LIMIT $2");
    s->conn_->c.prepare("count", "SELECT COUNT(*) FROM scores WHERE game_id = $1");
  } catch (const std::exception& e) {
    // The connection string may hold a password: report the failure only.
    error = std::string("cannot use PostgreSQL: ") + e.what();
    return nullptr;
  }
  return s;
}

bool PostgresStore::submit(const std::vector<Submission>& batch, const Judge& judge, std::vector<std::string>& refusals,
                           std::string& error) {
  refusals.assign(batch.size(), std::string());
  if (batch.empty()) return true;
  try {
    // One transaction for the whole batch: an exception before the commit rolls back every row.
    pqxx::work w(conn_->c);
    int64_t seq = nextSeq_;
    for (size_t i = 0; i < batch.size(); ++i) {
      const Submission& s = batch[i];
      if (judge) {
        // Sees rows written earlier in this batch, so a player's second submission is judged
        // against the first.
        const pqxx::result r = w.exec_prepared("player", s.gameId, s.uid);
        StoredPlayer stored;
        if (!r.empty()) stored = {r[0][0].as<int64_t>(), r[0][1].as<int64_t>()};
        refusals[i] = judge(s, r.empty() ? nullptr : &stored);
        if (!refusals[i].empty()) continue;
      }
      w.exec_prepared("upsert", s.gameId, s.uid, s.name, s.count, seq++, s.atMs);
    }
    w.commit();
    // Moved on only after the commit. From 42, a batch of three with one refused uses 42 and 43
    // and leaves 44.
    nextSeq_ = seq;
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool PostgresStore::top(int gameId, int n, std::vector<ScoreRow>& out, std::string& error) {
  // A failure partway can leave some rows in out, so the return value decides whether they count.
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
    // Keeps a failed query apart from a game with no players, which gives 0.
    return -1;
  }
}

}  // namespace scores
