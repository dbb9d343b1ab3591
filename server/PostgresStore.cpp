#include "server/PostgresStore.h"

#include <map>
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
    "ALTER TABLE scores ADD COLUMN IF NOT EXISTS updated BIGINT NOT NULL DEFAULT 0;"
    // Ties go by the order the database hands out, whichever server asks.
    "CREATE SEQUENCE IF NOT EXISTS scores_reached;"
    // One row every write bumps: a server that sees it change reloads its
    // tables, so all servers on the database answer the same.
    "CREATE TABLE IF NOT EXISTS scores_version (id INTEGER PRIMARY KEY, version BIGINT NOT NULL);"
    "INSERT INTO scores_version VALUES (1, 0) ON CONFLICT DO NOTHING;"
    // Players per game, kept as rows are added (the metrics read it).
    "CREATE TABLE IF NOT EXISTS scores_players (game_id INTEGER PRIMARY KEY, players BIGINT NOT NULL);";
// A table made before the sequence (or before players were counted) is
// taken up once: the sequence starts past its highest reached value.
const char* TAKE_UP =
    "SELECT setval('scores_reached', (SELECT COALESCE(MAX(reached), 0) + 1 FROM scores), false) "
    "WHERE NOT (SELECT is_called FROM scores_reached);"
    "INSERT INTO scores_players SELECT game_id, COUNT(*) FROM scores GROUP BY game_id ON CONFLICT DO NOTHING;";

const char* UPSERT =
    "INSERT INTO scores (game_id, uid, name, score, reached, updated)"
    " VALUES ($1, $2, $3, $4, nextval('scores_reached'), $5) "
    "ON CONFLICT (game_id, uid) DO UPDATE SET name = EXCLUDED.name,"
    " reached = CASE WHEN EXCLUDED.score > scores.score THEN EXCLUDED.reached ELSE scores.reached END,"
    " updated = CASE WHEN EXCLUDED.score >= scores.score THEN EXCLUDED.updated ELSE scores.updated END,"
    " score = GREATEST(scores.score, EXCLUDED.score)"
    // true for a new row (an update leaves the old row's xmax set)
    " RETURNING xmax = 0";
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
      // Servers starting together make the tables one at a time.
      w.exec("SELECT pg_advisory_xact_lock(7312029)");
      w.exec(SCHEMA);
      w.exec(TAKE_UP);
      w.commit();
    }
    s->conn_->c.prepare("upsert", UPSERT);
    s->conn_->c.prepare("player", PLAYER);
    s->conn_->c.prepare("top", "SELECT uid, name, score FROM scores WHERE game_id = $1 ORDER BY score DESC, reached ASC LIMIT $2");
    s->conn_->c.prepare("count", "SELECT players FROM scores_players WHERE game_id = $1");
    s->conn_->c.prepare("add_players",
                        "INSERT INTO scores_players VALUES ($1, $2) "
                        "ON CONFLICT (game_id) DO UPDATE SET players = scores_players.players + EXCLUDED.players");
    s->conn_->c.prepare("bump", "UPDATE scores_version SET version = version + 1 WHERE id = 1");
    s->conn_->c.prepare("version", "SELECT version FROM scores_version WHERE id = 1");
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
    pqxx::work w(conn_->c);
    std::map<int, int64_t> added;
    for (size_t i = 0; i < batch.size(); ++i) {
      const Submission& s = batch[i];
      if (judge) {
        const pqxx::result r = w.exec_prepared("player", s.gameId, s.uid);
        StoredPlayer stored;
        if (!r.empty()) stored = {r[0][0].as<int64_t>(), r[0][1].as<int64_t>()};
        refusals[i] = judge(s, r.empty() ? nullptr : &stored);
        if (!refusals[i].empty()) continue;
      }
      if (w.exec_prepared1("upsert", s.gameId, s.uid, s.name, s.count, s.atMs)[0].as<bool>()) ++added[s.gameId];
    }
    for (const auto& [game, n] : added) w.exec_prepared("add_players", game, n);
    w.exec_prepared("bump");
    w.commit();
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
    const pqxx::result r = t.exec_prepared("count", gameId);
    return r.empty() ? 0 : r[0][0].as<int64_t>();
  } catch (const std::exception&) {
    return -1;
  }
}

bool PostgresStore::changeMark(int64_t& mark, std::string& error) {
  try {
    pqxx::read_transaction t(conn_->c);
    mark = t.exec_prepared1("version")[0].as<int64_t>();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace scores
