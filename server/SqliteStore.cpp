/*
 * Keeps score rows in one SQLite file, through one connection and statements prepared once at
 * opening. Opening creates or upgrades the tables first, because preparing a statement needs its
 * tables and columns to exist. A batch runs in one write transaction: each submission is looked
 * up, judged, counted if its player is new, then upserted, and a failed step rolls back the whole
 * batch. The statements are shared between calls and the connection is opened without SQLite's own
 * mutex, so calls must not overlap. The device and inode noted at opening later show whether the
 * path still leads to the file being written.
 */
#include "server/SqliteStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace scores {
namespace {

// Run at every opening; IF NOT EXISTS leaves present tables untouched, so a column added here
// reaches an older file only through the ALTER TABLE in open.
const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " game_id INTEGER NOT NULL,"
    " uid TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " reached INTEGER NOT NULL,"  // order in which the count was reached (ties)
    " updated INTEGER NOT NULL DEFAULT 0,"  // ms time of the last accepted submission that reached score
    " PRIMARY KEY (game_id, uid));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (game_id, score DESC, reached ASC);"
    // The next reached value is the highest so far plus one, read inside
    // the writing transaction: every server sharing the file takes its turn.
    "CREATE INDEX IF NOT EXISTS scores_reached ON scores (reached);"
    // Players per game, kept as rows are added (the metrics read it).
    "CREATE TABLE IF NOT EXISTS scores_players (game_id INTEGER PRIMARY KEY, players INTEGER NOT NULL);";
// A table made before the players were counted is counted once.
const char* COUNT_ONCE =
    "INSERT INTO scores_players (game_id, players) SELECT game_id, COUNT(*) FROM scores GROUP BY game_id "
    "ON CONFLICT (game_id) DO NOTHING";

// All values are bound, never spliced into the text.
const char* UPSERT =
    "INSERT INTO scores (game_id, uid, name, score, reached, updated)"
    " VALUES (?1, ?2, ?3, ?4, (SELECT COALESCE(MAX(reached), 0) + 1 FROM scores), ?5) "
    "ON CONFLICT (game_id, uid) DO UPDATE SET name = excluded.name,"
    " reached = CASE WHEN excluded.score > scores.score THEN excluded.reached ELSE scores.reached END,"
    " updated = CASE WHEN excluded.score >= scores.score THEN excluded.updated ELSE scores.updated END,"
    " score = MAX(scores.score, excluded.score)";
const char* PLAYER = "SELECT score, updated FROM scores WHERE game_id = ?1 AND uid = ?2";
// The order matches the scores_rank index, so the best rows can be read from it without sorting
// the game's whole table.
const char* TOP = "SELECT uid, name, score FROM scores WHERE game_id = ?1 ORDER BY score DESC, reached ASC LIMIT ?2";
const char* COUNT = "SELECT players FROM scores_players WHERE game_id = ?1";
const char* ADD_PLAYER =
    "INSERT INTO scores_players (game_id, players) VALUES (?1, 1) "
    "ON CONFLICT (game_id) DO UPDATE SET players = players + 1";

}  // namespace

// Statements go before the connection, which sqlite3_close refuses to close while any remain.
// Finalizing null does nothing, so a store that open gave up on halfway is cleaned up here too.
SqliteStore::~SqliteStore() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(player_);
  sqlite3_finalize(top_);
  sqlite3_finalize(count_);
  sqlite3_finalize(addPlayer_);
  sqlite3_finalize(dataVersion_);
  if (db_) sqlite3_close(db_);
}

bool SqliteStore::exec(const char* sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    error = msg ? msg : sqlite3_errmsg(db_);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& file, std::string& error) {
  std::unique_ptr<SqliteStore> s(new SqliteStore);
  // SQLite usually hands back a connection even when opening fails; it carries the error message
  // and is closed by the destructor.
  if (sqlite3_open_v2(file.c_str(), &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    error = "cannot open " + file + ": " + (s->db_ ? sqlite3_errmsg(s->db_) : "out of memory");
    return nullptr;
  }
  // Waits up to 5 seconds for another server's lock before giving up; set first because the steps
  // below already need locks.
  sqlite3_busy_timeout(s->db_, 5000);
  s->file_ = file;
  // WAL keeps readers off the writer's back; FULL syncs the log on every
  // commit, so what was acknowledged is on disk.
  if (!s->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error) || !s->exec(SCHEMA, error)) return nullptr;
  // Tables made before the last-accepted time was kept get the column, 0
  // (not known) in every old row.
  sqlite3_stmt* cols = nullptr;
  bool hasUpdated = false;
  if (sqlite3_prepare_v2(s->db_, "SELECT 1 FROM pragma_table_info('scores') WHERE name = 'updated'", -1, &cols,
                         nullptr) == SQLITE_OK)
    hasUpdated = sqlite3_step(cols) == SQLITE_ROW;
  sqlite3_finalize(cols);
  if (!hasUpdated && !s->exec("ALTER TABLE scores ADD COLUMN updated INTEGER NOT NULL DEFAULT 0", error))
    return nullptr;
  // Takes the write lock before counting, so no other server can add a player between the count
  // and its commit.
  if (!s->exec("BEGIN IMMEDIATE", error)) return nullptr;
  if (!s->exec(COUNT_ONCE, error) || !s->exec("COMMIT", error)) {
    std::string ignored;
    s->exec("ROLLBACK", ignored);
    return nullptr;
  }
  if (sqlite3_prepare_v2(s->db_, UPSERT, -1, &s->upsert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s->db_, PLAYER, -1, &s->player_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s->db_, TOP, -1, &s->top_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s->db_, COUNT, -1, &s->count_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s->db_, ADD_PLAYER, -1, &s->addPlayer_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s->db_, "PRAGMA data_version", -1, &s->dataVersion_, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(s->db_);
    return nullptr;
  }
  // The file as opened: if another takes its place, or it is removed, what
  // is written here would be lost with the open handle.
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    error = "cannot look at " + file + ": " + std::strerror(errno);
    return nullptr;
  }
  s->device_ = st.st_dev;
  s->inode_ = st.st_ino;
  return s;
}

// Looks the path up afresh, since the open handle would go on working with a removed file. Inode
// numbers are unique only within one device, so both are compared.
bool SqliteStore::intact(std::string& error) {
  struct stat st{};
  if (::stat(file_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
    error = "the database file " + file_ + " was removed or replaced while the server had it open";
    return false;
  }
  return true;
}

// The value means something only next to an earlier one from this same connection. On failure mark
// keeps its old value.
bool SqliteStore::changeMark(int64_t& mark, std::string& error) {
  sqlite3_reset(dataVersion_);
  const int rc = sqlite3_step(dataVersion_);
  if (rc == SQLITE_ROW) mark = sqlite3_column_int64(dataVersion_, 0);
  sqlite3_reset(dataVersion_);
  if (rc != SQLITE_ROW) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

// A new player is a success with found false; false is returned only when the read fails. Inside
// submit's transaction it also sees rows written earlier in the batch.
bool SqliteStore::lookup(const Submission& s, StoredPlayer& out, bool& found, std::string& error) {
  sqlite3_reset(player_);
  sqlite3_bind_int(player_, 1, s.gameId);
  sqlite3_bind_text(player_, 2, s.uid.data(), static_cast<int>(s.uid.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(player_);
  found = rc == SQLITE_ROW;
  if (found) out = {sqlite3_column_int64(player_, 0), sqlite3_column_int64(player_, 1)};
  sqlite3_reset(player_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

bool SqliteStore::submit(const std::vector<Submission>& batch, const Judge& judge, std::vector<std::string>& refusals,
                         std::string& error) {
  refusals.assign(batch.size(), std::string());
  if (batch.empty()) return true;
  // IMMEDIATE takes the write lock before the first lookup, so the row judged and the highest
  // reached value cannot change before the commit.
  if (!intact(error) || !exec("BEGIN IMMEDIATE", error)) return false;
  // Keeps the rollback's own message apart, so error still names the first cause.
  auto fail = [&] {
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
  };
  for (size_t i = 0; i < batch.size(); ++i) {
    const Submission& s = batch[i];
    StoredPlayer stored;
    bool found = false;
    if (!lookup(s, stored, found, error)) return fail();
    if (judge) {
      refusals[i] = judge(s, found ? &stored : nullptr);
      if (!refusals[i].empty()) continue;
    }
    // Two submissions of one new player in a batch count once: the second lookup finds the row the
    // first wrote.
    if (!found) {
      sqlite3_reset(addPlayer_);
      sqlite3_bind_int(addPlayer_, 1, s.gameId);
      const int rc = sqlite3_step(addPlayer_);
      sqlite3_reset(addPlayer_);
      if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return fail();
      }
    }
    // With a stored count of 50, reached 7 and a highest reached of 9, a submission of 60 sets
    // reached to 10; 50 keeps 7 but renews the time; 40 changes only the name.
    sqlite3_reset(upsert_);
    sqlite3_bind_int(upsert_, 1, s.gameId);
    sqlite3_bind_text(upsert_, 2, s.uid.data(), static_cast<int>(s.uid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert_, 3, s.name.data(), static_cast<int>(s.name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert_, 4, s.count);
    sqlite3_bind_int64(upsert_, 5, s.atMs);
    if (sqlite3_step(upsert_) != SQLITE_DONE) {
      error = sqlite3_errmsg(db_);
      sqlite3_reset(upsert_);
      return fail();
    }
  }
  sqlite3_reset(upsert_);
  // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail, hence the
  // rollback.
  if (!exec("COMMIT", error)) return fail();
  // A file replaced while the batch was written took it with the old one.
  return intact(error);
}

bool SqliteStore::top(int gameId, int n, std::vector<ScoreRow>& out, std::string& error) {
  out.clear();
  sqlite3_reset(top_);
  sqlite3_bind_int(top_, 1, gameId);
  sqlite3_bind_int(top_, 2, n);
  int rc;
  while ((rc = sqlite3_step(top_)) == SQLITE_ROW) {
    ScoreRow r;
    // The text pointers last only until the next step, so the bytes are copied; taking the length
    // from SQLite keeps names with embedded zero bytes whole.
    const auto* uid = reinterpret_cast<const char*>(sqlite3_column_text(top_, 0));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(top_, 1));
    r.uid.assign(uid ? uid : "", static_cast<size_t>(sqlite3_column_bytes(top_, 0)));
    r.name.assign(name ? name : "", static_cast<size_t>(sqlite3_column_bytes(top_, 1)));
    r.count = sqlite3_column_int64(top_, 2);
    out.push_back(std::move(r));
  }
  sqlite3_reset(top_);
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

int64_t SqliteStore::playerCount(int gameId) {
  sqlite3_reset(count_);
  sqlite3_bind_int(count_, 1, gameId);
  const int rc = sqlite3_step(count_);
  // No row means no player was counted for the game yet, which is 0 and not an error.
  const int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : rc == SQLITE_DONE ? 0 : -1;
  sqlite3_reset(count_);
  return n;
}

}  // namespace scores
