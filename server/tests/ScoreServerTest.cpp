// The score server's rules over HTTP: the 25-line answer, what a submission
// must carry, what is kept, the output's safety, limits and concurrency.
#include <sqlite3.h>

#include <atomic>
#include <sstream>
#include <vector>

#include "ServerFixture.h"

namespace {

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

using ScoreServer = ServerFixture;

TEST_F(ScoreServer, EmptyTableIs25PlaceholderLinesAndBadIdsAreRefused) {
  launch();
  auto l = lines(table());
  ASSERT_EQ(l.size(), 25u);
  for (auto& x : l) EXPECT_EQ(x, "-,-,0");
  auto c = client();
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php")->status, 400);
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php?id=abc")->status, 400);
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php?id=-29")->status, 400);
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php?id=30")->status, 404);
  EXPECT_EQ(c.Get("/health")->status, 200);
}

TEST_F(ScoreServer, RanksBestFirstKeepsHighestCountAndLatestName) {
  launch();
  ASSERT_EQ(post(scoreForm("AAA", "Ann", "10")), 200);
  ASSERT_EQ(post(scoreForm("BBB", "Bob", "30")), 200);
  ASSERT_EQ(post(scoreForm("CCC", "Cy", "10")), 200);  // ties: who got there first ranks higher
  ASSERT_EQ(post(scoreForm("AAA", "Annie", "5")), 200);  // lower count: name changes, count stays
  auto l = lines(table());
  ASSERT_EQ(l.size(), 25u);
  EXPECT_EQ(l[0], "BBB,Bob,30");
  EXPECT_EQ(l[1], "AAA,Annie,10");
  EXPECT_EQ(l[2], "CCC,Cy,10");
  EXPECT_EQ(l[3], "-,-,0");
  ASSERT_EQ(post(scoreForm("CCC", "Cy", "31")), 200);
  EXPECT_EQ(lines(table())[0], "CCC,Cy,31");
}

TEST_F(ScoreServer, BadSubmissionsGet4xxAndChangeNothing) {
  launch();
  ASSERT_EQ(post(scoreForm("AAA", "Ann", "10")), 200);
  const std::string before = table();
  struct Case {
    const char* field;
    std::string value;
    int status;
  };
  const Case cases[] = {
      {"secretKey", "wrong", 403},
      {"secretKey", "", 403},
      {"secretKey", std::string(TEST_SECRET) + "x", 403},  // a longer key with the right start
      {"gameId", "30", 404},
      {"gameId", "2x9", 400},
      {"gameScore", "-5", 400},
      {"gameScore", "12a", 400},
      {"gameScore", "", 400},
      {"gameScore", "99999999999", 400},  // beyond an int
      {"uid", "", 400},
      {"uid", "AA,A", 400},
      {"uid", std::string(65, 'A'), 400},
      {"playerName", "", 400},
      {"playerName", std::string(65, 'n'), 400},
  };
  for (const Case& c : cases) {
    auto form = scoreForm("AAA", "Mallory", "1000");
    form.erase(c.field);
    form.emplace(c.field, c.value);
    EXPECT_EQ(post(form), c.status) << c.field << "=" << c.value;
  }
  auto missing = scoreForm("AAA", "Mallory", "1000");
  missing.erase("secretKey");
  EXPECT_EQ(post(missing), 403);
  auto cl = client();
  std::string huge = "secretKey=" + std::string(TEST_SECRET) + "&playerName=" + std::string(4000, 'x') +
                     "&gameScore=1000&gameId=29&uid=AAA&pl=2";
  EXPECT_EQ(cl.Post("/games/highscores/submit-score.php", huge, "application/x-www-form-urlencoded")->status, 413);
  EXPECT_EQ(cl.Post("/games/highscores/submit-score.php", "{}", "application/json")->status, 415);
  EXPECT_EQ(table(), before);
}

TEST_F(ScoreServer, NamesAreStoredAsGivenButCannotBreakTheAnswer) {
  launch();
  const std::string evil = "Ro,b\nX,Y,999\r\t'); DROP TABLE scores;--";
  ASSERT_EQ(post(scoreForm("AAA", evil, "7")), 200);
  auto l = lines(table());
  ASSERT_EQ(l.size(), 25u);
  EXPECT_EQ(l[0], "AAA,Ro b X Y 999  '); DROP TABLE scores;--,7");
  shutdown();
  // The stored name is the one sent, byte for byte.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/scores.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM scores WHERE uid='AAA'", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), evil);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(ScoreServer, SubmissionsAreRateLimitedPerAddress) {
  scores::ServiceConfig cfg;
  cfg.rateLimitPerMinute = 3;
  launch(cfg);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post(scoreForm("AAA", "Ann", std::to_string(i))), 200);
  EXPECT_EQ(post(scoreForm("AAA", "Ann", "50")), 429);
  EXPECT_EQ(lines(table())[0], "AAA,Ann,2");
  // Fetches are not limited.
  EXPECT_EQ(lines(table()).size(), 25u);
}

TEST_F(ScoreServer, ConcurrentSubmissionsAreAllKept) {
  scores::ServiceConfig cfg;
  cfg.rateLimitPerMinute = 0;
  launch(cfg);
  constexpr int THREADS = 8, EACH = 40;
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < THREADS; ++t)
    ts.emplace_back([&, t] {
      auto c = client();
      for (int i = 0; i < EACH; ++i) {
        // Everyone also races on one shared player; the highest must win.
        auto a = c.Post("/games/highscores/submit-score.php", scoreForm("P" + std::to_string(t) + "x" + std::to_string(i), "n", "1"));
        auto b = c.Post("/games/highscores/submit-score.php", scoreForm("SHARED", "s", std::to_string(t * EACH + i)));
        if (a && a->status == 200 && b && b->status == 200) ++ok;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), THREADS * EACH);
  EXPECT_EQ(lines(table())[0], "SHARED,s," + std::to_string(THREADS * EACH - 1));
  const std::string m = client().Get("/metrics")->body;
  EXPECT_NE(m.find("pindrift_scores_players{game=\"29\"} " + std::to_string(THREADS * EACH + 1)), std::string::npos) << m;
  EXPECT_NE(m.find("pindrift_scores_submissions_accepted_total " + std::to_string(2 * THREADS * EACH)), std::string::npos);
}

TEST(ScoreRules, SecretComparison) {
  EXPECT_TRUE(scores::secretMatches("abc123", "abc123"));
  EXPECT_FALSE(scores::secretMatches("abc12", "abc123"));
  EXPECT_FALSE(scores::secretMatches("abc1234", "abc123"));
  EXPECT_FALSE(scores::secretMatches("", ""));  // an unset secret never matches
}

}  // namespace
