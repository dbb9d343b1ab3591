#pragma once
// Runs a test once per store: the SQLite file, and PostgreSQL when
// PINDRIFT_TEST_POSTGRES names a throwaway server (CI starts one; without it
// those runs are skipped). Each PostgreSQL run gets a schema of its own, so
// tests can run side by side against one database.
#include <cctype>
#include <cstdlib>
#include <pqxx/pqxx>
#include <string>

#include "ServerFixture.h"

/// The connection string of PINDRIFT_TEST_POSTGRES, for a fresh schema named
/// after the running test; empty when there is no PostgreSQL to test with.
inline std::string freshPostgresSchema() {
  const char* base = std::getenv("PINDRIFT_TEST_POSTGRES");
  if (!base || !*base) return "";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string schema = "t_";
  for (char c : std::string(info->test_suite_name()) + "_" + info->name())
    schema += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  schema = schema.substr(0, 60);
  {
    pqxx::connection c(base);
    pqxx::work w(c);
    w.exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    w.exec("CREATE SCHEMA " + schema);
    w.commit();
  }
  std::string spec = base;
  return spec + (spec.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

class EachStore : public ServerFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string db;  ///< the store spec for launch() and --db
  void SetUp() override {
    ServerFixture::SetUp();
    if (GetParam() == "sqlite") {
      db = "sqlite";
      return;
    }
    db = freshPostgresSchema();
    if (db.empty()) GTEST_SKIP() << "PINDRIFT_TEST_POSTGRES not set: no PostgreSQL to test against";
  }
};

#define PINDRIFT_EACH_STORE(suite) \
  INSTANTIATE_TEST_SUITE_P(, suite, ::testing::Values(std::string("sqlite"), std::string("postgresql")), \
                           [](const auto& p) { return p.param; })
