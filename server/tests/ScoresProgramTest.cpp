// The pindrift-scores program itself: its command line, and that every
// acknowledged submission survives the process being killed mid-stream.
#include <httplib.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "ScoresProcess.h"
#include "ServerFixture.h"

namespace {

std::string runCapture(const std::string& cmd, int& status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  status = pclose(p);
  return out;
}

TEST(ScoresProgram, HelpNamesEveryOptionAndNoSecretRefusesToStart) {
  int st = 0;
  const std::string help = runCapture(std::string(PINDRIFT_SCORES_BINARY) + " --help", st);
  EXPECT_EQ(st, 0);
  for (const char* opt : {"--host", "--port", "--db", "--data-dir", "--secret-file", "--games", "--rate-limit",
                          "--threads", "--max-body", "PINDRIFT_SCORES_SECRET", "postgresql://"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
  const std::string err =
      runCapture("env -u PINDRIFT_SCORES_SECRET " + std::string(PINDRIFT_SCORES_BINARY) + " --port 0 2>&1", st);
  EXPECT_NE(WEXITSTATUS(st), 0);
  EXPECT_NE(err.find("no shared secret"), std::string::npos) << err;
}

TEST(ScoresProgram, SecretFileIsReadWhenTheEnvironmentHasNone) {
  const std::string dir = ::testing::TempDir() + "/pd_scores_secretfile";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  { std::FILE* f = std::fopen((dir + "/secret").c_str(), "w"); std::fputs("fromFile42\n", f); std::fclose(f); }
  ScoresProcess p;
  // An empty environment value counts as unset.
  ASSERT_TRUE(p.start(PINDRIFT_SCORES_BINARY, "", {"--data-dir", dir, "--secret-file", dir + "/secret"}));
  httplib::Client c("127.0.0.1", p.port());
  auto form = scoreForm("AAA", "Ann", "3");
  EXPECT_EQ(c.Post("/games/highscores/submit-score.php", form)->status, 403);
  form.erase("secretKey");
  form.emplace("secretKey", "fromFile42");
  EXPECT_EQ(c.Post("/games/highscores/submit-score.php", form)->status, 200);
}

TEST(ScoresProgram, AcknowledgedSubmissionsSurviveKill9) {
  const std::string dir = ::testing::TempDir() + "/pd_scores_kill9";
  std::filesystem::remove_all(dir);
  ScoresProcess p;
  ASSERT_TRUE(p.start(PINDRIFT_SCORES_BINARY, TEST_SECRET, {"--data-dir", dir, "--rate-limit", "0"}));
  std::mutex m;
  std::map<std::string, int> acked;
  std::atomic<bool> go{true};
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", p.port());
      c.set_read_timeout(2);
      for (int i = 0; go; ++i) {
        const std::string uid = "K" + std::to_string(t) + "x" + std::to_string(i);
        auto r = c.Post("/games/highscores/submit-score.php", scoreForm(uid, "k", std::to_string(i + 1)));
        if (!r) break;  // the server is gone
        if (r->status == 200) {
          std::lock_guard<std::mutex> l(m);
          acked[uid] = i + 1;
        }
      }
    });
  // Kill it mid-stream, once a fair number went through.
  for (int k = 0; k < 400; ++k) {
    {
      std::lock_guard<std::mutex> l(m);
      if (acked.size() >= 300) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  p.stop(true);
  go = false;
  for (auto& t : ts) t.join();
  ASSERT_GT(acked.size(), 50u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/scores.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT score FROM scores WHERE game_id = 29 AND uid = ?1", -1, &st, nullptr), SQLITE_OK);
  size_t missing = 0;
  for (auto& [uid, count] : acked) {
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != count) ++missing;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(missing, 0u) << "of " << acked.size() << " acknowledged";

  // And the server starts again on the same folder.
  ScoresProcess again;
  ASSERT_TRUE(again.start(PINDRIFT_SCORES_BINARY, TEST_SECRET, {"--data-dir", dir}));
  httplib::Client c("127.0.0.1", again.port());
  EXPECT_EQ(c.Get("/health")->status, 200);
}

}  // namespace
