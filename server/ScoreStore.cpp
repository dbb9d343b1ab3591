/*
 * Turns the database setting into an open store. PostgreSQL addresses are passed on whole, while
 * the SQLite forms are first reduced to a file path.
 */
#include "server/ScoreStore.h"

#include <filesystem>

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

namespace scores {

std::unique_ptr<ScoreStore> openStore(const std::string& spec, const std::string& dataDir, std::string& error) {
  if (spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0) return PostgresStore::open(spec, error);
  std::string file;
  if (spec == "sqlite") {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
      error = "cannot make the data folder " + dataDir + ": " + ec.message();
      return nullptr;
    }
    file = dataDir + "/scores.db";
  } else if (spec.rfind("sqlite:", 0) == 0 && spec.size() > 7) {
    // Seven is the length of "sqlite:", so a bare prefix without a file name falls through to the
    // error.
    file = spec.substr(7);
  } else {
    error = "--db takes sqlite, sqlite:FILE or postgresql://...";
    return nullptr;
  }
  return SqliteStore::open(file, error);
}

}  // namespace scores
