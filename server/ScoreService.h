#pragma once
// The score table's rules, apart from HTTP: checking a submission, writing
// accepted ones in batches (one transaction per batch, acknowledged once
// durable), the cached 25-line answer of each game, per-address limits on
// submissions and on wrong secrets, how fast a player's count may grow, and
// the counters the metrics page shows.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"

namespace scores {

struct ServiceConfig {
  std::string secret;              ///< shared with the game; never logged
  std::vector<int> games{29};      ///< game IDs this server keeps tables for
  int rateLimitPerMinute = 60;     ///< submissions per address and minute; 0: no limit
  int secretFailuresPerMinute = 10;  ///< wrong secrets per address and minute, then 429s; 0: no limit
  int countPerMinute = 12;         ///< fastest a player's count may grow since their last accepted one; 0: no limit
  int64_t maxCount = 100000;       ///< highest count the table takes
  std::function<int64_t()> clockMs;  ///< wall clock in milliseconds; unset: the system's
  /// How often the store is looked at for other servers' writes (the table
  /// is reloaded when it changed) and for a database file gone missing.
  int watchMs = 250;
  static constexpr size_t MAX_NAME = 64;
  static constexpr size_t MAX_UID = 64;
  static constexpr int TABLE_ROWS = 25;
};

/// What became of a request: an HTTP status and a short text for the body.
struct Outcome {
  int status = 200;
  std::string text;
};

/// Form or query fields by name (the first value of each).
using Fields = std::map<std::string, std::string>;

/// True when given equals expected; the time taken depends on expected's
/// length only, so it tells an attacker nothing about the prefix they got right.
bool secretMatches(std::string_view given, std::string_view expected);
/// True for a name the table takes: UTF-8 (shortest forms, no surrogates)
/// without control characters (C0, DEL, C1).
bool plainText(std::string_view s);
/// A name or ID made safe for one field of one line: commas, line breaks and
/// every other control character become spaces.
std::string lineSafe(std::string_view s);
/// The 25-line answer for rows (best first), padded with placeholder lines.
std::string formatTable(const std::vector<ScoreRow>& rows);

class ScoreService {
 public:
  ScoreService(std::unique_ptr<ScoreStore> store, ServiceConfig cfg);
  ~ScoreService();
  ScoreService(const ScoreService&) = delete;
  ScoreService& operator=(const ScoreService&) = delete;

  /// Loads every game's table; false (with a reason) when the store fails.
  bool start(std::string& error);
  /// Finishes the queued writes and stops the writer.
  void stop();

  /// The answer to a fetch with the query's "id".
  Outcome getScores(const Fields& query);
  /// Checks and stores one submission from address; returns once it is durable.
  Outcome submit(const Fields& form, const std::string& address);
  /// Text for the health check: 200 while the store answers and keeps what
  /// is written.
  Outcome health();
  /// Counters in the plain-text exposition format.
  std::string metrics();

  /// Checks a submission's fields; fills out or says why not.
  Outcome validate(const Fields& form, Submission& out) const;
  /// Why a player's new count is not believable given their stored row
  /// (null: a new player); empty when it is.
  std::string implausible(const Submission& s, const StoredPlayer* stored) const;
  const ServiceConfig& config() const { return cfg_; }

 private:
  struct Waiter;
  /// Token buckets per address: a capacity refilled evenly over a minute.
  class Limiter {
   public:
    explicit Limiter(int perMinute) : perMinute_(perMinute) {}
    /// False when the address has no token left (always true without a limit).
    bool has(const std::string& address);
    /// Takes a token; false when there was none.
    bool take(const std::string& address);

   private:
    double refilled(const std::string& address, double now);  // mutex held; the tokens now
    const int perMinute_;
    std::mutex mutex_;
    struct Bucket {
      double tokens = 0;
      double last = 0;
    };
    std::map<std::string, Bucket> buckets_;
  };

  struct Verdict {
    bool stored = false;
    std::string refusal;  ///< why the store's rules refused it
  };
  bool allowed(int gameId) const;
  int64_t nowMs() const;
  void writerLoop();
  void watchLoop();
  /// Marks the store failing (writes get 503 from now on); mutex held.
  void fail(const std::string& why);
  void write(std::vector<Waiter*>& batch);
  bool refresh(int gameId, std::string& error);  // store mutex held
  std::shared_ptr<const std::string> cached(int gameId);

  std::unique_ptr<ScoreStore> store_;
  ServiceConfig cfg_;
  std::mutex storeMutex_;

  std::mutex cacheMutex_;
  std::map<int, std::shared_ptr<const std::string>> cache_;

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::vector<Waiter*> queue_;
  bool stopping_ = false;
  std::thread writer_;
  std::thread watcher_;
  std::condition_variable watchCv_;  // wakes the watcher to stop (queue mutex)
  int64_t mark_ = 0;                 // the store's change mark at the last reload; store mutex
  std::atomic<bool> failing_{false};  // the store no longer keeps what is written
  std::string failure_;              // why; store mutex

  Limiter submissions_;
  Limiter secretFailures_;

  std::atomic<uint64_t> fetches_{0}, accepted_{0}, rejected_{0}, limited_{0}, batches_{0}, storeErrors_{0},
      wrongSecrets_{0}, implausible_{0};
};

}  // namespace scores
