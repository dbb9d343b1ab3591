// pindrift-scores-load: fills a store with players and drives a running
// server with fetches or submissions, reporting throughput, latency
// percentiles and the server's memory over the run.
//
//   pindrift-scores-load seed --db SPEC --data-dir DIR --players N
//   pindrift-scores-load run --port P --mode get|submit [--seconds S]
//                        [--connections C] [--pid SERVER_PID]
// The secret for submissions comes from PINDRIFT_SCORES_SECRET.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pairs each flag with the word after it, starting at from. A last flag without a value is
// dropped, a repeated flag keeps its last value, and a value left out in the middle shifts every
// later pair by one.
std::map<std::string, std::string> args(int argc, char** argv, int from) {
  std::map<std::string, std::string> m;
  for (int k = from; k + 1 < argc; k += 2) m[argv[k]] = argv[k + 1];
  return m;
}

// Resident memory of the process in kB, or -1 when its status cannot be read or has no such line.
// atol skips the padding before the number and stops at the unit.
long rssKb(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The map is taken by non-const reference because operator[] adds an empty string for an option
// not given, which is how defaults are chosen here and in run().
int seed(std::map<std::string, std::string>& a) {
  std::string error;
  auto store = scores::openStore(a["--db"].empty() ? "sqlite" : a["--db"], a["--data-dir"], error);
  if (!store) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const long n = std::atol(a["--players"].c_str());
  const auto t0 = Clock::now();
  std::vector<scores::Submission> batch;
  for (long i = 0; i < n;) {
    batch.clear();
    // Both counters advance together, so 45000 players go in as batches of 20000, 20000 and 5000.
    // 7919 shares no factor with 100000, so scores repeat only after 100000 players: player 13
    // gets 102947 % 100000 = 2947.
    for (int k = 0; k < 20000 && i < n; ++k, ++i)
      batch.push_back({29, "S" + std::to_string(i), "Seed " + std::to_string(i % 997), (i * 7919) % 100000});
    if (!store->submit(batch, error)) {
      std::fprintf(stderr, "seed failed: %s\n", error.c_str());
      return 1;
    }
  }
  std::printf("seeded %ld players in %.1f s (%s)\n", n, std::chrono::duration<double>(Clock::now() - t0).count(),
              store->kind());
  return 0;
}

// Each connection sends its next request only after the last one ended, so a slower server also
// receives fewer requests.
int run(std::map<std::string, std::string>& a) {
  const int port = std::atoi(a["--port"].c_str());
  const std::string mode = a["--mode"].empty() ? "get" : a["--mode"];
  const double seconds = a["--seconds"].empty() ? 10.0 : std::atof(a["--seconds"].c_str());
  const int conns = a["--connections"].empty() ? 16 : std::atoi(a["--connections"].c_str());
  const int pid = a["--pid"].empty() ? 0 : std::atoi(a["--pid"].c_str());
  const char* secret = std::getenv("PINDRIFT_SCORES_SECRET");
  std::atomic<bool> go{true};
  std::atomic<long> failures{0};
  // One list per thread, so recording needs no lock; the outer vector keeps its size while they
  // run, and the lists are read only after the joins.
  std::vector<std::vector<float>> lat(static_cast<size_t>(conns));
  std::vector<std::thread> ts;
  const auto t0 = Clock::now();
  for (int c = 0; c < conns; ++c)
    ts.emplace_back([&, c] {
      httplib::Client cl("127.0.0.1", port);
      cl.set_keep_alive(true);
      cl.set_tcp_nodelay(true);
      auto& mine = lat[static_cast<size_t>(c)];
      // Room for about a million samples up front, so that growing the list does not hold up the
      // next request.
      mine.reserve(1 << 20);
      for (long i = 0; go; ++i) {
        const auto s = Clock::now();
        bool ok;
        if (mode == "get") {
          auto r = cl.Get("/games/highscores/get-scores.php?id=29");
          ok = r && r->status == 200;
        } else {
          // Each connection cycles through 200000 players. Request 200001 of connection 3 is L3x1
          // with score 1 again, so a second lap repeats the same scores.
          httplib::Params f{{"secretKey", secret ? secret : ""},
                            {"playerName", "Load"},
                            {"gameScore", std::to_string(i % 100000)},
                            {"gameId", "29"},
                            {"uid", "L" + std::to_string(c) + "x" + std::to_string(i % 200000)},
                            {"pl", "2"}};
          auto r = cl.Post("/games/highscores/submit-score.php", f);
          ok = r && r->status == 200;
        }
        if (!ok) ++failures;
        // Failed requests are timed too and count in the percentiles.
        mine.push_back(std::chrono::duration<float, std::milli>(Clock::now() - s).count());
      }
    });
  std::vector<long> rss;
  const long rss0 = pid ? rssKb(pid) : -1;
  // Checked once a second, so --seconds 2.5 runs for about 3.
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (pid) rss.push_back(rssKb(pid));
  }
  go = false;
  for (auto& t : ts) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<float> all;
  for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  // The index is rounded down: of 200 samples, p99 is number 197 counted from 0 (0.99 * 199 =
  // 197.01).
  auto pct = [&](double p) { return all.empty() ? 0.0f : all[static_cast<size_t>(p * static_cast<double>(all.size() - 1))]; };
  std::printf("%s: %zu requests in %.1f s = %.0f/s, failures %ld, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              mode.c_str(), all.size(), took, static_cast<double>(all.size()) / took, failures.load(), pct(0.5), pct(0.99), pct(1.0));
  if (pid && !rss.empty()) {
    const long hi = *std::max_element(rss.begin(), rss.end());
    std::printf("server RSS: start %ld kB, after 1 s %ld kB, end %ld kB, peak %ld kB\n", rss0, rss.front(), rss.back(), hi);
  }
  return failures.load() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  auto a = args(argc, argv, 2);
  if (cmd == "seed") return seed(a);
  if (cmd == "run") return run(a);
  std::fputs(
      "usage: pindrift-scores-load seed --db SPEC --data-dir DIR --players N\n"
      "       pindrift-scores-load run --port P --mode get|submit [--seconds S] [--connections C] [--pid PID]\n",
      stderr);
  return 2;
}
