// The PostgreSQL backend against a real server: PINDRIFT_TEST_POSTGRES names
// a throwaway database (CI starts one); without it the test is skipped.
#include <sstream>

#include "StoreFixture.h"

namespace {

class PostgresBackend : public ServerFixture {
 protected:
  std::string conninfo;
  void SetUp() override {
    ServerFixture::SetUp();
    conninfo = freshPostgresSchema();
    if (conninfo.empty()) GTEST_SKIP() << "PINDRIFT_TEST_POSTGRES not set: no PostgreSQL to test against";
  }
};

TEST_F(PostgresBackend, SameRulesAsTheEmbeddedStore) {
  scores::ServiceConfig cfg;
  cfg.rateLimitPerMinute = 0;
  launch(cfg, conninfo);
  ASSERT_EQ(post(scoreForm("AAA", "Ann", "10")), 200);
  ASSERT_EQ(post(scoreForm("BBB", "B,o,b", "30")), 200);
  ASSERT_EQ(post(scoreForm("AAA", "Annie", "4")), 200);
  ASSERT_EQ(post(scoreForm("CCC", "x'); DROP TABLE scores;--", "10")), 200);
  auto badSecret = scoreForm("AAA", "Ann", "99");
  badSecret.erase("secretKey");
  badSecret.emplace("secretKey", "nope");
  EXPECT_EQ(post(badSecret), 403);
  std::stringstream ss(table());
  std::string l0, l1, l2, l3;
  std::getline(ss, l0), std::getline(ss, l1), std::getline(ss, l2), std::getline(ss, l3);
  EXPECT_EQ(l0, "BBB,B o b,30");
  EXPECT_EQ(l1, "AAA,Annie,10");
  EXPECT_EQ(l2, "CCC,x'); DROP TABLE scores;--,10");
  EXPECT_EQ(l3, "-,-,0");
  // A restart reads the same table back.
  shutdown();
  launch(cfg, conninfo);
  std::stringstream again(table());
  std::getline(again, l0);
  EXPECT_EQ(l0, "BBB,B o b,30");
}

}  // namespace
