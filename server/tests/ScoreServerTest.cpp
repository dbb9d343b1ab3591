// The score server's rules over HTTP: the 25-line answer, what a submission
// must carry, what is kept, the output's safety, limits and concurrency.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <sstream>
#include <vector>

#include "RawConnection.h"
#include "StoreFixture.h"

namespace {

// Exercises the score service from the outside: the usual path is to start it with launch(), post
// forms made by scoreForm() and read the answer back with table(). lines() cuts that answer up so
// that index 0 is the best rank. Settings have to be in place before launch(), so a test that
// wants others calls shutdown() and launches again, on the same data. Where the caller's address
// or the store itself must be chosen, a test calls a ScoreService directly instead of going over
// HTTP. The ScoreRules tests need no server at all.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

using ScoreServer = ServerFixture;
using EachStoreServer = EachStore;
// These tests take their store from db: either "sqlite", with the file under dir, or a string pqxx
// can connect with. A test that prepares data by hand has to branch on it.
PINDRIFT_EACH_STORE(EachStoreServer);

TEST_F(ScoreServer, EmptyTableIs25PlaceholderLinesAndBadIdsAreRefused) {
  launch();
  auto l = lines(table());
  ASSERT_EQ(l.size(), 25u);
  for (auto& x : l) EXPECT_EQ(x, "-,-,0");
  auto c = client();
  // A missing, non-numeric or negative id is malformed and gets 400. 30 is a well-formed number
  // for a game this server does not keep, hence 404 below.
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php")->status, 400);
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php?id=abc")->status, 400);
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php?id=-29")->status, 400);
  EXPECT_EQ(c.Get("/games/highscores/get-scores.php?id=30")->status, 404);
  EXPECT_EQ(c.Get("/health")->status, 200);
}

TEST_F(ScoreServer, RanksBestFirstKeepsHighestCountAndLatestName) {
  scores::ServiceConfig cfg;
  cfg.countPerMinute = 0;  // counts jump here with no time played
  launch(cfg);
  ASSERT_EQ(post(scoreForm("AAA", "Ann", "10")), 200);
  ASSERT_EQ(post(scoreForm("BBB", "Bob", "30")), 200);
  ASSERT_EQ(post(scoreForm("CCC", "Cy", "10")), 200);  // ties: who got there first ranks higher
  ASSERT_EQ(post(scoreForm("AAA", "Annie", "5")), 200);  // lower count: name changes, count stays
  auto l = lines(table());
  ASSERT_EQ(l.size(), 25u);
  EXPECT_EQ(l[0], "BBB,Bob,30");
  // Annie's later 5 changes the name but neither the count nor the moment 10 was reached, so this
  // row still ranks ahead of Cy's equal 10.
  EXPECT_EQ(l[1], "AAA,Annie,10");
  EXPECT_EQ(l[2], "CCC,Cy,10");
  EXPECT_EQ(l[3], "-,-,0");
  // 31 passes Bob's 30, so the row moves from third place to first.
  ASSERT_EQ(post(scoreForm("CCC", "Cy", "31")), 200);
  EXPECT_EQ(lines(table())[0], "CCC,Cy,31");
}

TEST_P(EachStoreServer, BadSubmissionsGet4xxAndChangeNothing) {
  launch({}, db);
  ASSERT_EQ(post(scoreForm("AAA", "Ann", "10")), 200);
  // Taken with one real row present, so that a changed name or count would show in the comparison
  // at the end as well as an added row.
  const std::string before = table();
  struct Case {
    const char* field;
    // A std::string because some cases hold a zero byte: std::string("29\0", 3) sends three bytes,
    // while a C string would end after 29 and be a valid id.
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
      {"gameScore", "+5", 400},
      {"gameScore", " 5", 400},
      {"gameScore", "0x10", 400},
      {"gameId", "", 400},
      {"gameId", std::string("29\0", 3), 400},
      {"uid", "A'--", 400},
      {"uid", std::string("AAA\0", 4), 400},
      {"pl", std::string(17, '2'), 400},
      {"uid", "", 400},
      {"uid", "AA,A", 400},
      {"uid", std::string(65, 'A'), 400},
      {"playerName", "", 400},
      {"playerName", std::string(65, 'n'), 400},
      // Names must be UTF-8 text without control characters.
      {"playerName", "Bj\xf6rn", 400},           // Latin-1, not UTF-8
      {"playerName", "\xc0\xaf" "etc", 400},       // an overlong '/'
      {"playerName", "\xed\xa0\x80x", 400},     // a UTF-16 surrogate
      {"playerName", "\xf4\x90\x80\x80", 400}, // beyond U+10FFFF
      {"playerName", "Ann\xe2\x82", 400},       // cut off mid-character
      {"playerName", std::string("An\0n", 4), 400},
      {"playerName", "Ann\nX,Y,999", 400},
      {"playerName", "Ann\r", 400},
      {"playerName", "A\tnn", 400},
      {"playerName", "Ann\x7f", 400},
      {"playerName", "Ann\xc2\x85", 400},       // NEL, a C1 control
  };
  for (const Case& c : cases) {
    // Same player as the stored row, with a higher count and another name, so that a submission
    // let through by mistake would alter the table.
    auto form = scoreForm("AAA", "Mallory", "1000");
    // The form is a multimap: without the erase, emplace would add a second value beside the good
    // one and the case would test something else.
    form.erase(c.field);
    form.emplace(c.field, c.value);
    EXPECT_EQ(post(form), c.status) << c.field << "=" << c.value;
  }
  // An absent key is answered like a wrong one, with 403 and not the 400 of other missing fields.
  auto missing = scoreForm("AAA", "Mallory", "1000");
  missing.erase("secretKey");
  EXPECT_EQ(post(missing), 403);
  auto cl = client();
  // The secret is right, and the 4000-byte name alone would earn a 400 as the 65-byte one does
  // above. The 413 therefore shows that the size is judged before the fields are.
  std::string huge = "secretKey=" + std::string(TEST_SECRET) + "&playerName=" + std::string(4000, 'x') +
                     "&gameScore=1000&gameId=29&uid=AAA&pl=2";
  EXPECT_EQ(cl.Post("/games/highscores/submit-score.php", huge, "application/x-www-form-urlencoded")->status, 413);
  EXPECT_EQ(cl.Post("/games/highscores/submit-score.php", "{}", "application/json")->status, 415);
  EXPECT_EQ(table(), before);
}

TEST_P(EachStoreServer, OneBadNameNeverFailsAnotherSubmission) {
  scores::ServiceConfig cfg;
  // 0 turns the limit off. All 150 posts come from one address and would otherwise run into it.
  cfg.rateLimitPerMinute = 0;
  launch(cfg, db);
  // Bad names race good ones into the same write batches.
  constexpr int THREADS = 6, EACH = 25;
  std::atomic<int> good{0}, refused{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < THREADS; ++t)
    ts.emplace_back([&, t] {
      auto c = client();
      for (int i = 0; i < EACH; ++i) {
        const std::string uid = "G" + std::to_string(t) + "x" + std::to_string(i);
        // Thread 0 sends nothing but bad names and the other five nothing but good ones, so the
        // expected totals are 25 refused and 125 accepted.
        const bool bad = t == 0;
        const char* name = bad ? "Bj\xf6rn\0" : "Zo\xc3\xab \xf0\x9f\x8e\xb3";
        auto r = c.Post("/games/highscores/submit-score.php", scoreForm(uid, name, "5"));
        // A lost connection or an unexpected status adds to neither counter, so it shows up as a
        // total that is too low.
        if (r && r->status == (bad ? 400 : 200)) ++(bad ? refused : good);
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(good.load(), (THREADS - 1) * EACH);
  EXPECT_EQ(refused.load(), EACH);
  // Thread 0 is alone in using uids that begin with G0x.
  EXPECT_EQ(table().find("G0x"), std::string::npos);
  EXPECT_NE(table().find(",Zo\xc3\xab \xf0\x9f\x8e\xb3,5"), std::string::npos) << "UTF-8 names are kept as sent";
}

TEST_F(ScoreServer, NamesAreStoredAsGivenButCannotBreakTheAnswer) {
  launch();
  const std::string evil = "Ro,b,X,Y,999 '); DROP TABLE scores;--";
  ASSERT_EQ(post(scoreForm("AAA", evil, "7")), 200);
  auto l = lines(table());
  ASSERT_EQ(l.size(), 25u);
  // Commas separate the fields of a line, so each one in the name comes out as a space. The quote
  // and the SQL behind it are plain text and pass unchanged.
  EXPECT_EQ(l[0], "AAA,Ro b X Y 999 '); DROP TABLE scores;--,7");
  shutdown();
  // The stored name is the one sent, byte for byte.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/scores.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // Reads the column itself, past the server: the commas must still be there, which places the
  // replacement in the answer and not in the store.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM scores WHERE uid='AAA'", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), evil);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(ScoreServer, SubmissionsAreRateLimitedPerAddress) {
  scores::ServiceConfig cfg;
  cfg.rateLimitPerMinute = 3;
  // The counts below rise with no time played, which would otherwise be refused for a different
  // reason than the one tested.
  cfg.countPerMinute = 0;
  launch(cfg);
  // Uses up the budget of three with counts 0, 1 and 2. The kept count is then 2, and the refused
  // 50 must not replace it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post(scoreForm("AAA", "Ann", std::to_string(i))), 200);
  EXPECT_EQ(post(scoreForm("AAA", "Ann", "50")), 429);
  EXPECT_EQ(lines(table())[0], "AAA,Ann,2");
  // Fetches are not limited.
  EXPECT_EQ(lines(table()).size(), 25u);
}

// A whole POST from a loopback source address, with extra header lines.
int rawPost(int port, const char* from, const httplib::Params& form, const std::string& headers = "") {
  RawConnection c(port, from);
  // This helper is in httplib's detail namespace, which the library does not offer as a stable
  // interface, so an upgrade may break this line.
  const std::string body = httplib::detail::params_to_query_str(form);
  // The extra headers are pasted in as they are, so each must bring its own \r\n. Without it, it
  // would run into Content-Type and the form would not be recognised.
  c.send("POST /games/highscores/submit-score.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + headers +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body);
  return RawConnection::status(c.answer(5000));
}

TEST_F(ScoreServer, BehindATrustedProxyEachPlayerHasTheirOwnBudget) {
  scores::AddressBlock proxy;
  // A /32 block holds exactly one address. The other loopback address used further down is
  // therefore an ordinary peer, not a proxy.
  ASSERT_TRUE(proxy.parse("127.0.0.1/32"));
  // Belongs to the server and not to the service, so it is set on the fixture, before launch()
  // starts the server with it.
  serverConfig.trustProxy = {proxy};
  scores::ServiceConfig cfg;
  cfg.rateLimitPerMinute = 2;
  cfg.countPerMinute = 0;
  launch(cfg);
  const auto via = [](const std::string& chain) { return "X-Forwarded-For: " + chain + "\r\n"; };
  EXPECT_EQ(rawPost(port, "127.0.0.1", scoreForm("AAA", "Ann", "1"), via("203.0.113.5")), 200);
  // What the client wrote before the proxy's own entry is not believed.
  EXPECT_EQ(rawPost(port, "127.0.0.1", scoreForm("AAA", "Ann", "2"), via("198.51.100.1, 203.0.113.5")), 200);
  // Third request charged to the same player and over the budget of two. The one before counted
  // too, although a different address stood first in its chain.
  EXPECT_EQ(rawPost(port, "127.0.0.1", scoreForm("AAA", "Ann", "3"), via("203.0.113.5")), 429);
  EXPECT_EQ(rawPost(port, "127.0.0.1", scoreForm("BBB", "Bob", "4"), via("203.0.113.6")), 200) << "another player";
  // A peer that is not a trusted proxy is itself the client, whatever it writes.
  EXPECT_EQ(rawPost(port, "127.0.0.2", scoreForm("CCC", "Cy", "1"), via("203.0.113.7")), 200);
  EXPECT_EQ(rawPost(port, "127.0.0.2", scoreForm("CCC", "Cy", "2"), via("203.0.113.8")), 200);
  // Three different forwarded addresses, yet all three requests are charged to the peer that sent
  // them, so the third is over its budget of two.
  EXPECT_EQ(rawPost(port, "127.0.0.2", scoreForm("CCC", "Cy", "3"), via("203.0.113.9")), 429);
}

TEST_F(ScoreServer, MetricsAreForLoopbackOrTheNamedBlocks) {
  scores::AddressBlock elsewhere;
  ASSERT_TRUE(elsewhere.parse("10.0.0.0/8"));
  launch();
  EXPECT_EQ(client().Get("/metrics")->status, 200) << "loopback by default";
  shutdown();
  // Naming blocks replaces the loopback default instead of adding to it: this block does not
  // contain the test client, which is now refused.
  serverConfig.metricsFrom = {elsewhere};
  launch();
  auto r = client().Get("/metrics");
  EXPECT_EQ(r->status, 403);
  // The refusal must not carry any of the figures in its body.
  EXPECT_EQ(r->body.find("pindrift_scores"), std::string::npos);
}

TEST_F(ScoreServer, WrongSecretsAreLimitedPerAddress) {
  scores::ServiceConfig cfg;
  // Wrong secrets have a budget of their own, apart from the one for submissions.
  cfg.secretFailuresPerMinute = 5;
  launch(cfg);
  auto guess = scoreForm("AAA", "Mallory", "1000");
  guess.erase("secretKey");
  guess.emplace("secretKey", "guess");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(post(guess), 403) << i;
  EXPECT_EQ(post(guess), 429) << "the sixth guess in a minute is not even checked";
  EXPECT_EQ(post(scoreForm("AAA", "Ann", "3")), 429) << "nor is the right secret from that address";
  // Other addresses are not held up by it.
  scores::Fields f;
  for (auto& [k, v] : scoreForm("BBB", "Bob", "4")) f.emplace(k, v);
  // The fixture's client connects from this machine, so another address can only be had by calling
  // the service directly with one.
  EXPECT_EQ(service->submit(f, "192.0.2.7").status, 200);
  EXPECT_EQ(lines(table())[0], "BBB,Bob,4");
  const std::string m = client().Get("/metrics")->body;
  // Five and not seven: the sixth guess and the right secret after it were turned away before any
  // comparison, so neither counts as a failure.
  EXPECT_NE(m.find("pindrift_scores_secret_failures_total 5"), std::string::npos) << m;
}

TEST_P(EachStoreServer, CountsGrowNoFasterThanPlayAndNeverPastTheCeiling) {
  // The service's clock for this test. It moves only when a step says so, which lets minutes and
  // days pass without sleeping; it is atomic because the server's threads read it while the test
  // moves it.
  std::atomic<int64_t> nowMs{1'800'000'000'000};
  scores::ServiceConfig cfg;
  cfg.rateLimitPerMinute = 0;
  // Twelve a minute is one for every five seconds, the figure all the steps below are worked out
  // from.
  cfg.countPerMinute = 12;
  cfg.maxCount = 1000;
  cfg.clockMs = [&] { return nowMs.load(); };
  launch(cfg, db);
  struct Step {
    int waitSeconds;
    const char* uid;
    int count;
    int status;
    const char* why;
  };
  auto play = [&](const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      // The wait comes before the post, so a step's waitSeconds is the time since the previous
      // step, whichever player that was for.
      nowMs += s.waitSeconds * 1000;
      auto r = client().Post("/games/highscores/submit-score.php", scoreForm(s.uid, "n", std::to_string(s.count)));
      // A fatal assertion inside a lambda leaves only the lambda: the remaining steps are dropped,
      // but the test itself goes on.
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, s.status) << s.why << ": " << r->body;
      if (s.status == 422) {
        EXPECT_GT(r->body.size(), 10u) << "a 422 says why";
      }
    }
  };
  // For BBB, 30 seconds allow 6, so 10 may become 16. The 4 is accepted but 16 stays the base. A
  // further minute allows 12: 29 is refused, and 28 still passes right after it, because a refusal
  // does not use up the time waited.
  play({
      {0, "AAA", 1001, 422, "past the ceiling"},
      {0, "AAA", 1000, 200, "a new player up to the ceiling"},
      {0, "BBB", 10, 200, "a new player"},
      {0, "BBB", 11, 422, "one more with no time played"},
      {30, "BBB", 16, 200, "six in half a minute"},
      {0, "BBB", 16, 200, "the same count again"},
      {0, "BBB", 4, 200, "a lower count (kept: 16)"},
      {60, "BBB", 29, 422, "thirteen in a minute"},
      {0, "BBB", 28, 200, "twelve in a minute"},
  });
  // Index 1, since AAA leads with 1000.
  EXPECT_EQ(lines(table())[1], "BBB,n,28");
  // The time of the last accepted count outlives a restart.
  shutdown();
  launch(cfg, db);
  // The base is still 28 and its time was stored, so nothing is allowed at first. Five seconds
  // then give 5 * 12 / 60 = 1, which is 29.
  play({
      {0, "BBB", 29, 422, "after a restart, still no time played"},
      {5, "BBB", 29, 200, "five seconds allow one"},
      {3600, "AAA", 1001, 422, "the ceiling holds however long it took"},
  });
  // The counter starts again with the server: it holds the two refusals since the restart and not
  // the three before it.
  const std::string m = client().Get("/metrics")->body;
  EXPECT_NE(m.find("pindrift_scores_submissions_implausible_total 2"), std::string::npos) << m;
  // A clock that ran a day ahead and was set right does not hold anyone
  // for that day.
  constexpr int DAY = 86400;
  // CCC's stored time lies almost a day in the future once the clock is set back. That 11 is
  // accepted and brings the stored time back to the present, so 12 is refused at once and 30
  // seconds later up to 17 would be allowed.
  play({
      {DAY, "CCC", 10, 200, "a new player while the clock is a day ahead"},
      {-DAY + 60, "CCC", 11, 200, "a minute later by the corrected clock"},
      {0, "CCC", 12, 422, "from there the rule holds again"},
      {30, "CCC", 16, 200, "half a minute later"},
  });
}

// Servers sharing one database: each one's writes reach the others' tables
// within the watch interval, and ties go by the order the database took
// the writes in, whichever server made them.
TEST_P(EachStoreServer, ServersSharingADatabaseAnswerTheSameTable) {
  scores::ServiceConfig cfg;
  // The second service is built without launch(), so the configuration has to carry the secret
  // itself.
  cfg.secret = TEST_SECRET;
  cfg.rateLimitPerMinute = 0;
  cfg.countPerMinute = 0;
  cfg.watchMs = 50;
  launch(cfg, db);
  std::string error;
  // A second store opened on the same database, so that the two services have only the data in
  // common.
  auto otherStore = scores::openStore(db, dir, error);
  ASSERT_TRUE(otherStore) << error;
  scores::ScoreService other(std::move(otherStore), cfg);
  ASSERT_TRUE(other.start(error)) << error;
  auto submitThere = [&](const std::string& uid, const std::string& count) {
    scores::Fields f;
    for (auto& [k, v] : scoreForm(uid, uid, count)) f.emplace(k, v);
    return other.submit(f, "192.0.2.1").status;
  };
  const auto otherTable = [&] { return other.getScores({{"id", "29"}}).text; };
  // Both servers agree, within a generous bound for a loaded machine.
  const auto agree = [&](const std::string& first) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      const std::string here = table();
      // Being equal is not enough, as both could still show the same old table. The answer must
      // also begin with the expected rows; rfind with position 0 is a prefix test.
      if (here.rfind(first, 0) == 0 && here == otherTable()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  for (const char* c : {"1", "2"}) EXPECT_EQ(post(scoreForm("HERE" + std::string(c), "h", c)), 200);
  EXPECT_EQ(post(scoreForm("HERE", "Here", "5")), 200);
  EXPECT_EQ(submitThere("THERE", "5"), 200);  // the same count, later
  // HERE and THERE tie at 5, and HERE was written first, though by the other server.
  ASSERT_TRUE(agree("HERE,Here,5\nTHERE,THERE,5\nHERE2,h,2")) << table() << "\n--\n" << otherTable();
  EXPECT_EQ(submitThere("THERE", "6"), 200);
  ASSERT_TRUE(agree("THERE,THERE,6\nHERE,Here,5")) << table() << "\n--\n" << otherTable();
  // Both count the players the database holds.
  const std::string m = client().Get("/metrics")->body;
  // HERE1, HERE2, HERE and THERE, three of them written by this server and one by the other.
  EXPECT_NE(m.find("pindrift_scores_players{game=\"29\"} 4"), std::string::npos) << m;
  EXPECT_NE(other.metrics().find("pindrift_scores_players{game=\"29\"} 4"), std::string::npos) << other.metrics();
  other.stop();
}

// A database file removed or replaced under the server: nothing more is
// acknowledged, and the health check says so.
TEST_F(ScoreServer, ADatabaseFileGoneOrReplacedIsNoticed) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    // The second round finds the first round's server still running. It has to be gone before its
    // folder is cleared for a fresh start.
    shutdown();
    std::filesystem::remove_all(dir);
    launch();
    ASSERT_EQ(post(scoreForm("AAA", "Ann", "3")), 200);
    const std::string file = dir + "/scores.db";
    // The -wal and -shm files are SQLite's companions to the database. On Linux a deleted file
    // stays writable for whoever holds it open, so writes alone would not reveal the loss.
    for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(file + tail);
    if (replace) {
      std::string error;
      ASSERT_TRUE(scores::openStore("sqlite", dir, error)) << error;  // a fresh, empty file
    }
    auto h = client().Get("/health");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->status, 503) << h->body;
    EXPECT_EQ(post(scoreForm("BBB", "Bob", "4")), 503) << "not acknowledged: a restart would lose it";
  }
}

TEST_P(EachStoreServer, TablesFromBeforeTheLastAcceptedTimeGainItsColumn) {
  // Two statements in one string, run in a single call for either database. The row stands for a
  // player whose last accepted time was not recorded.
  const char* old =
      "CREATE TABLE scores (game_id INTEGER NOT NULL, uid TEXT NOT NULL, name TEXT NOT NULL,"
      " score BIGINT NOT NULL, reached BIGINT NOT NULL, PRIMARY KEY (game_id, uid));"
      "INSERT INTO scores VALUES (29, 'OLD', 'Old', 40, 1)";
  if (db == "sqlite") {
    // SQLite creates a missing file but not a missing folder.
    std::filesystem::create_directories(dir);
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/scores.db").c_str(), &s), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(s, old, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(s);
  } else {
    pqxx::connection c(db);
    pqxx::work w(c);
    w.exec(old);
    // Without the commit, pqxx would roll the table back when w goes out of scope.
    w.commit();
  }
  launch({}, db);
  // 11 is the length of that first line, newline included.
  EXPECT_EQ(table().substr(0, 11), "OLD,Old,40\n");
  // Accepting 90 also stores the time, so one more straight afterwards is refused as too fast.
  EXPECT_EQ(post(scoreForm("OLD", "Old", "90")), 200) << "no time known: only the ceiling applies";
  EXPECT_EQ(post(scoreForm("OLD", "Old", "91")), 422) << "from now on the time is kept";
}

TEST_F(ScoreServer, ConcurrentSubmissionsAreAllKept) {
  scores::ServiceConfig cfg;
  cfg.rateLimitPerMinute = 0;
  cfg.countPerMinute = 0;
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
        // Thread t sends t * 40 + i, so the threads together send each count from 0 to 319 once,
        // in no fixed order.
        auto b = c.Post("/games/highscores/submit-score.php", scoreForm("SHARED", "s", std::to_string(t * EACH + i)));
        if (a && a->status == 200 && b && b->status == 200) ++ok;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), THREADS * EACH);
  // 319, the highest count sent, whichever thread's post arrived last.
  EXPECT_EQ(lines(table())[0], "SHARED,s," + std::to_string(THREADS * EACH - 1));
  const std::string m = client().Get("/metrics")->body;
  // 320 players of their own plus SHARED make 321. The accepted total is 640, as a post below
  // SHARED's kept count is accepted too.
  EXPECT_NE(m.find("pindrift_scores_players{game=\"29\"} " + std::to_string(THREADS * EACH + 1)), std::string::npos) << m;
  EXPECT_NE(m.find("pindrift_scores_submissions_accepted_total " + std::to_string(2 * THREADS * EACH)), std::string::npos);
}

// A store that fails every batch holding one player, as a database
// refusing one row for a reason no check foresaw would.
class PickyStore : public scores::ScoreStore {
 public:
  // Takes ownership of the real store, which does the work for all that is not refused here.
  explicit PickyStore(std::unique_ptr<scores::ScoreStore> inner) : inner_(std::move(inner)) {}
  using ScoreStore::submit;
  bool submit(const std::vector<scores::Submission>& batch, const scores::Judge& judge,
              std::vector<std::string>& refusals, std::string& error) override {
    // Looks through the whole batch before passing anything on, so one POISON row fails its
    // neighbours too and nothing of that batch is stored.
    for (auto& s : batch)
      if (s.uid == "POISON") return error = "refused", false;
    // Counts just the batches handed on to the real store, not the refused ones.
    ++batches;
    return inner_->submit(batch, judge, refusals, error);
  }
  bool top(int gameId, int n, std::vector<scores::ScoreRow>& out, std::string& error) override {
    return inner_->top(gameId, n, out, error);
  }
  int64_t playerCount(int gameId) override { return inner_->playerCount(gameId); }
  const char* kind() const override { return "picky"; }
  std::atomic<int> batches{0};

 private:
  std::unique_ptr<scores::ScoreStore> inner_;
};

TEST_F(ScoreServer, ARowTheStoreRefusesFailsOnlyItself) {
  std::string error;
  auto store = std::make_unique<PickyStore>(scores::openStore("sqlite", dir, error));
  // Taken before the store is moved into the service, to read its counter later. It stays valid as
  // long as svc lives.
  PickyStore* picky = store.get();
  scores::ServiceConfig cfg;
  cfg.secret = TEST_SECRET;
  cfg.rateLimitPerMinute = 0;
  scores::ScoreService svc(std::move(store), cfg);
  ASSERT_TRUE(svc.start(error)) << error;
  constexpr int THREADS = 8, EACH = 20;
  std::atomic<int> good{0}, failed{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < THREADS; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < EACH; ++i) {
        scores::Fields f;
        const std::string uid = t == 0 ? "POISON" : "U" + std::to_string(t) + "x" + std::to_string(i);
        for (auto& [k, v] : scoreForm(uid, "n", "3")) f.emplace(k, v);
        const int status = svc.submit(f, "192.0.2.1").status;
        // A good row that shared a batch with POISON must still end in 200, which takes another
        // attempt without it. POISON itself gets 503.
        if (status == (t == 0 ? 503 : 200)) ++(t == 0 ? failed : good);
      }
    });
  for (auto& t : ts) t.join();
  svc.stop();
  EXPECT_EQ(good.load(), (THREADS - 1) * EACH);
  EXPECT_EQ(failed.load(), EACH);
  // One batch for each submission would make 140. Fewer proves that rows were grouped, without
  // which the test would say nothing about neighbours.
  EXPECT_LT(picky->batches.load(), (THREADS - 1) * EACH) << "some batches held several submissions";
}

TEST(ScoreRules, RowsStoredBeforeNamesWereCheckedCannotBreakTheAnswer) {
  // Calls the formatter directly, since a submission with such a name is refused and could not
  // bring it this far.
  const std::string t = scores::formatTable({{"AAA", "Ro,b\nX,Y,999\r\t", 7}});
  // Each comma and control character becomes one space, so the \r and \t at the end leave two. A
  // newline that survived would cut this first line short.
  EXPECT_EQ(t.substr(0, t.find('\n')), "AAA,Ro b X Y 999  ,7");
}

TEST(ScoreRules, SecretComparison) {
  EXPECT_TRUE(scores::secretMatches("abc123", "abc123"));
  // One is a prefix of the other here and in the next line, so the lengths have to count as well
  // as the shared characters.
  EXPECT_FALSE(scores::secretMatches("abc12", "abc123"));
  EXPECT_FALSE(scores::secretMatches("abc1234", "abc123"));
  EXPECT_FALSE(scores::secretMatches("", ""));  // an unset secret never matches
}

}  // namespace
