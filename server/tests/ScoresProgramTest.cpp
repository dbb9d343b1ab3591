// The pindrift-scores program itself: its command line, and that every
// acknowledged submission survives the process being killed mid-stream.
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "ScoresProcess.h"
#include "StoreFixture.h"
#include "pindrift/BuildInfo.h"

namespace {

// Runs the built program as a separate process and judges it by its output, its exit and what it
// leaves in the store. Runs that end by themselves go through runCapture(), which returns their
// standard output and sets status to the raw wait status, to be read with WIFEXITED and
// WEXITSTATUS. Servers that must keep running are held in a ScoresProcess, which finds their port
// and ends them. Tests clear their own folder before the program starts, so that an earlier run
// cannot affect them.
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
                          "--threads", "--max-body", "--secret-failures", "--count-per-minute", "--max-count",
                          "--max-connections-per-address", "--request-timeout", "PINDRIFT_SCORES_SECRET", "postgresql://"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
  // env -u removes the variable, so a secret set in the shell that runs the tests cannot let the
  // program start. 2>&1 is needed because popen reads standard output only.
  const std::string err =
      runCapture("env -u PINDRIFT_SCORES_SECRET " + std::string(PINDRIFT_SCORES_BINARY) + " --port 0 2>&1", st);
  EXPECT_NE(WEXITSTATUS(st), 0);
  EXPECT_NE(err.find("no shared secret"), std::string::npos) << err;
}

// What an operator sees in the journal: --help and --version on stdout, and
// any fault as one line on stderr, never the whole option list.
TEST(ScoresProgram, CommandLineAnswersAndFaultsAreOneLineEach) {
  struct Case {
    std::string args;
    int status;
    std::string out, err;  // a line each holds ("" : nothing at all)
  };
  const std::string dir = ::testing::TempDir() + "/pd_scores_cmdline";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The commit part is expected only when the build recorded one.
  const std::string versionLine = std::string("pindrift-scores ") + PINDRIFT_VERSION +
                                  (*PINDRIFT_COMMIT ? std::string(" (commit ") + PINDRIFT_COMMIT + ")" : "") + "\n";
  const Case cases[] = {
      {"--version", 0, versionLine, ""},
      {"--help", 0, "Usage: pindrift-scores", ""},
      {"--frob", 2, "", "pindrift-scores: unknown option --frob (--help lists the options)"},
      {"--frob 3", 2, "", "unknown option --frob"},
      {"--port", 2, "", "--port needs a value"},
      {"--port=70000", 2, "", "--port takes 0 to 65535"},
      {"stray", 2, "", "unexpected argument stray"},
      {"--secret-file " + dir + "/none", 2, "", "cannot read the secret file " + dir + "/none: No such file"},
      {"--port 0", 2, "", "no shared secret"},
  };
  for (const Case& c : cases) {
    int st = 0;
    // Standard error goes to a file, so that the two streams can be checked apart.
    const std::string out = runCapture("env -u PINDRIFT_SCORES_SECRET " + std::string(PINDRIFT_SCORES_BINARY) + " " +
                                           c.args + " 2>" + dir + "/err </dev/null",
                                       st);
    std::ifstream f(dir + "/err");
    const std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A process ended by a signal has no exit code, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == c.status) << c.args << ": status " << st;
    if (c.out.empty()) EXPECT_EQ(out, "") << c.args;
    else EXPECT_NE(out.find(c.out), std::string::npos) << c.args << ": " << out;
    if (c.err.empty()) {
      EXPECT_EQ(err, "") << c.args;
    } else {
      EXPECT_NE(err.find(c.err), std::string::npos) << c.args << ": " << err;
      // Exactly one newline: the fault is a whole line, and nothing such as the option list
      // follows it.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args << ": " << err;
    }
  }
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
  // scoreForm() carries the test secret, not the one in the file, so this refusal shows that the
  // file's secret is in force.
  EXPECT_EQ(c.Post("/games/highscores/submit-score.php", form)->status, 403);
  form.erase("secretKey");
  // Sent without the newline that ends the file, so the program must have dropped it when reading.
  form.emplace("secretKey", "fromFile42");
  EXPECT_EQ(c.Post("/games/highscores/submit-score.php", form)->status, 200);
}

TEST(ScoresProgram, ASecondServerOnATakenPortRefusesToStart) {
  const std::string dir = ::testing::TempDir() + "/pd_scores_taken";
  std::filesystem::remove_all(dir);
  ScoresProcess first;
  // The two servers get separate data folders, which leaves the port as the only thing they can
  // clash over.
  ASSERT_TRUE(first.start(PINDRIFT_SCORES_BINARY, TEST_SECRET, {"--data-dir", dir + "/a"}));
  int st = 0;
  // A server that wrongly shares the port would serve on: timeout ends it (124).
  const std::string err = runCapture("PINDRIFT_SCORES_SECRET=x timeout 10 " + std::string(PINDRIFT_SCORES_BINARY) +
                                         " --host 127.0.0.1 --port " + std::to_string(first.port()) + " --data-dir " +
                                         dir + "/b 2>&1 </dev/null",
                                     st);
  ASSERT_TRUE(WIFEXITED(st)) << err;
  // 1 for a failure to start, as against the 2 that a faulty command line gives.
  EXPECT_EQ(WEXITSTATUS(st), 1) << err;
  EXPECT_NE(err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": the port is already in use"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("listening on"), std::string::npos) << err;
  // The first server still answers alone.
  httplib::Client c("127.0.0.1", first.port());
  auto r = c.Get("/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

using ScoresProgramOn = EachStore;
PINDRIFT_EACH_STORE(ScoresProgramOn);

TEST_P(ScoresProgramOn, AcknowledgedSubmissionsSurviveKill9) {
  ScoresProcess p;
  ASSERT_TRUE(p.start(PINDRIFT_SCORES_BINARY, TEST_SECRET, {"--data-dir", dir, "--db", db, "--rate-limit", "0"}));
  std::mutex m;
  std::map<std::string, int> acked;
  std::atomic<bool> go{true};
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", p.port());
      // Bounds how long a thread can hang on a request that is never answered.
      c.set_read_timeout(2);
      for (int i = 0; go; ++i) {
        const std::string uid = "K" + std::to_string(t) + "x" + std::to_string(i);
        auto r = c.Post("/games/highscores/submit-score.php", scoreForm(uid, "k", std::to_string(i + 1)));
        if (!r) break;  // the server is gone
        if (r->status == 200) {
          std::lock_guard<std::mutex> l(m);
          // Noted only after the 200 has arrived. A row stored just before the kill may lack its
          // answer, so the check below runs one way: what was acknowledged must be stored, while
          // extra rows are no fault.
          acked[uid] = i + 1;
        }
      }
    });
  // Kill it mid-stream, once a fair number went through.
  for (int k = 0; k < 400; ++k) {
    {
      std::lock_guard<std::mutex> l(m);
      // Enough to judge by. A slow machine is killed anyway after 400 waits of 5 ms, about two
      // seconds.
      if (acked.size() >= 300) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // SIGKILL cannot be caught, so the program gets no chance to write anything out on its way down.
  p.stop(true);
  go = false;
  for (auto& t : ts) t.join();
  // Guards against passing on next to nothing, should the server have been too slow.
  ASSERT_GT(acked.size(), 50u);

  std::string error;
  auto store = scores::openStore(db, dir, error);
  ASSERT_TRUE(store) << error;
  std::vector<scores::ScoreRow> rows;
  // Asks for far more rows than the run can have made, so that the comparison covers all of them
  // and not just the leading ones.
  ASSERT_TRUE(store->top(29, 1000000, rows, error)) << error;
  std::map<std::string, int64_t> stored;
  for (auto& r : rows) stored[r.uid] = r.count;
  size_t missing = 0;
  // The count() test must come first: stored[uid] would insert a zero for an absent player.
  for (auto& [uid, count] : acked) missing += stored.count(uid) == 0 || stored[uid] != count;
  EXPECT_EQ(missing, 0u) << "of " << acked.size() << " acknowledged";
  // Closes the test's own store before the server opens the same one.
  store.reset();

  // And the server starts again on the same store.
  ScoresProcess again;
  ASSERT_TRUE(again.start(PINDRIFT_SCORES_BINARY, TEST_SECRET, {"--data-dir", dir, "--db", db}));
  httplib::Client c("127.0.0.1", again.port());
  EXPECT_EQ(c.Get("/health")->status, 200);
}

TEST(ScoresProgram, SigtermStopsItAtAnyMomentOfStartUp) {
  const std::string dir = ::testing::TempDir() + "/pd_scores_sigterm";
  std::filesystem::remove_all(dir);
  // Right after it says it listens: what a supervisor restarting it does.
  for (int k = 0; k < 25; ++k) {
    ScoresProcess p;
    ASSERT_TRUE(p.start(PINDRIFT_SCORES_BINARY, TEST_SECRET, {"--data-dir", dir}));
    const int st = p.terminate(3000);
    // -1 means it did not exit within three seconds and had to be killed.
    ASSERT_NE(st, -1) << "run " << k << ": SIGTERM ignored";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "run " << k << ": status " << st;
  }
  // And at moments scattered over the start itself.
  for (int k = 0; k < 10; ++k) {
    ScoresProcess p;
    ASSERT_TRUE(p.spawn(PINDRIFT_SCORES_BINARY, TEST_SECRET, {"--data-dir", dir}));
    // The delays run from 0 to 13.5 ms in steps of 1.5 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(k * 1500));
    // Only the exit is asked for, not status 0: a signal that comes before the program has set up
    // its handling ends it by the default action.
    EXPECT_NE(p.terminate(3000), -1) << "signal after " << k * 1.5 << " ms ignored";
  }
}

}  // namespace
