/*
 * Answers requests for score tables and takes in new scores, keeping the store behind one writer
 * thread and a text cache. A submission is checked on the caller's thread, queued, and held there
 * until the writer has committed it with whatever else was waiting. After a commit the changed
 * tables are formatted again into the cache, and fetches are answered from that cache without
 * touching the store. A watcher thread polls the store for damage and for writes by others.
 * storeMutex_ guards the store, queueMutex_ the queue and the stop flag, cacheMutex_ the texts;
 * start() must succeed before submissions are accepted, since it launches the writer that answers
 * them.
 */
#include "server/ScoreService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>

namespace scores {
namespace {

double nowSeconds() {
  // A steady clock, so that setting the system time neither fills nor drains the rate buckets.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Decimal digits only: no sign, no spaces, at most 9 digits (fits an int).
bool parseCount(const std::string& s, int64_t& out) {
  // The largest value let through is 999999999, below the int limit of 2147483647, so callers may
  // cast the result to int. Leading zeros pass: "007" gives 7.
  if (s.empty() || s.size() > 9) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

bool plainId(const std::string& s) {
  if (s.empty() || s.size() > ServiceConfig::MAX_UID) return false;
  for (unsigned char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Null when the field is absent, which callers tell apart from present but empty. The pointer
// leads into the map and is good only as long as the map is left alone.
const std::string* field(const Fields& f, const char* name) {
  auto it = f.find(name);
  return it == f.end() ? nullptr : &it->second;
}

}  // namespace

// Decodes one code point per round and refuses the text at the first bad one. For example C3 A9:
// the lead leaves 3, the next byte adds 0x29, giving (3 << 6) | 0x29 = 0xE9, which passes. An
// empty text passes, so callers that need content must check for it.
bool plainText(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
      cp = c & 0x1fu, len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      cp = c & 0x0fu, len = 3;
    } else if (c >= 0xf0 && c <= 0xf4) {
      cp = c & 0x07u, len = 4;
    } else {
      return false;  // a continuation byte first, an overlong lead, or beyond U+10FFFF
    }
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    if (s.size() - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0u) != 0x80u) return false;
      cp = (cp << 6) | (cc & 0x3fu);
    }
    // Two-byte forms need no test: the lowest lead allowed, C2, already gives at least 0x80. E0 80
    // 80 decodes to 0 with len 3 and is caught here.
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xd800 && cp <= 0xdfff;
    // The range 0x7f to 0x9f takes in controls that arrive as two bytes, such as C2 85, which a
    // test on single bytes would miss.
    const bool control = cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
    if (overlong || surrogate || cp > 0x10ffff || control) return false;
    i += len;
  }
  return true;
}

// Runs over the whole expected text without stopping at the first difference, so the time taken
// does not tell how many leading characters were right. A length difference is put into diff at
// the start, as the loop alone would pass a longer text that begins with the secret. An empty
// expected secret matches nothing, so a service without one refuses every submission.
bool secretMatches(std::string_view given, std::string_view expected) {
  unsigned diff = given.size() != expected.size() ? 1u : 0u;
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= g ^ static_cast<unsigned char>(expected[i]);
  }
  return diff == 0 && !expected.empty();
}

// Replaces byte for byte, so the length stays the same; bytes from 0x80 up are left alone and
// UTF-8 names come through whole.
std::string lineSafe(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ',' || u < 0x20 || u == 0x7f) c = ' ';
  }
  return out;
}

// Gives exactly TABLE_ROWS lines whatever the number of rows, with no line break after the last;
// rows beyond that are ignored.
std::string formatTable(const std::vector<ScoreRow>& rows) {
  std::string out;
  out.reserve(ServiceConfig::TABLE_ROWS * 40);
  for (int i = 0; i < ServiceConfig::TABLE_ROWS; ++i) {
    if (i) out += '\n';
    if (i < static_cast<int>(rows.size())) {
      const ScoreRow& r = rows[static_cast<size_t>(i)];
      out += lineSafe(r.uid) + ',' + lineSafe(r.name) + ',' + std::to_string(r.count);
    } else {
      out += "-,-,0";  // an empty place: no player ID can be "-"
    }
  }
  return out;
}

// Lives on the stack of the submit() call that waits for it; the queue holds only a pointer. It
// stays valid until its promise is fulfilled, so the writer must not use it after that.
struct ScoreService::Waiter {
  Submission s;
  std::promise<Verdict> done;
};

// The limiters read cfg_, as the cfg parameter has been moved from by then. Members are
// initialised in the order of their declaration, so cfg_ must stay declared ahead of them.
ScoreService::ScoreService(std::unique_ptr<ScoreStore> store, ServiceConfig cfg)
    : store_(std::move(store)),
      cfg_(std::move(cfg)),
      submissions_(cfg_.rateLimitPerMinute),
      secretFailures_(cfg_.secretFailuresPerMinute) {}

ScoreService::~ScoreService() { stop(); }

bool ScoreService::start(std::string& error) {
  {
    std::lock_guard<std::mutex> l(storeMutex_);
    // The mark is taken before the tables are read: a write by another server in between then
    // shows as a changed mark, and the watcher reads again. The other way round that write could
    // go unnoticed.
    if (!store_->changeMark(mark_, error)) return false;
    for (int g : cfg_.games)
      if (!refresh(g, error)) return false;
  }
  writer_ = std::thread([this] { writerLoop(); });
  watcher_ = std::thread([this] { watchLoop(); });
  return true;
}

// The flag is set under the mutex both threads wait with, so neither can test it, miss the
// notification and sleep on. Submissions already queued are still written before the writer ends.
// A later call finds nothing to join, so the destructor may follow an explicit stop().
void ScoreService::stop() {
  {
    std::lock_guard<std::mutex> l(queueMutex_);
    stopping_ = true;
  }
  queueCv_.notify_all();
  watchCv_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (watcher_.joinable()) watcher_.join();
}

// Logs only the first failure. Nothing here clears failing_, so from then on submissions and
// health checks are answered 503. Callers hold storeMutex_, which also guards failure_.
void ScoreService::fail(const std::string& why) {
  if (!failing_.exchange(true)) std::fprintf(stderr, "pindrift-scores: store failing: %s\n", why.c_str());
  failure_ = why;
}

void ScoreService::watchLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> l(queueMutex_);
      // True only when stopping; running out of time gives false and leads on to a check. The
      // floor of 10 ms keeps a zero or negative setting from turning this into a busy loop.
      if (watchCv_.wait_for(l, std::chrono::milliseconds(std::max(10, cfg_.watchMs)), [&] { return stopping_; }))
        return;
    }
    std::lock_guard<std::mutex> l(storeMutex_);
    std::string error;
    if (!store_->intact(error)) {
      fail(error);
      continue;
    }
    // Another server wrote: every table is read again (25 rows each).
    int64_t mark = 0;
    if (!store_->changeMark(mark, error) || mark == mark_) continue;
    bool all = true;
    // refresh() stands first so that it runs for each game even after one has failed.
    for (int g : cfg_.games) all = refresh(g, error) && all;
    // After a partial failure the old mark stays, so the next round sees a difference again and
    // retries.
    if (all) mark_ = mark;
  }
}

bool ScoreService::allowed(int gameId) const {
  for (int g : cfg_.games)
    if (g == gameId) return true;
  return false;
}

// Call with storeMutex_ held. The text is built before cacheMutex_ is taken, so fetches wait only
// for the swap of a pointer; a reader holding the old text keeps it alive through its shared_ptr.
// On failure the previous text stays in use.
bool ScoreService::refresh(int gameId, std::string& error) {
  std::vector<ScoreRow> rows;
  if (!store_->top(gameId, ServiceConfig::TABLE_ROWS, rows, error)) return false;
  auto text = std::make_shared<const std::string>(formatTable(rows));
  std::lock_guard<std::mutex> l(cacheMutex_);
  cache_[gameId] = std::move(text);
  return true;
}

std::shared_ptr<const std::string> ScoreService::cached(int gameId) {
  std::lock_guard<std::mutex> l(cacheMutex_);
  auto it = cache_.find(gameId);
  return it == cache_.end() ? nullptr : it->second;
}

Outcome ScoreService::getScores(const Fields& query) {
  fetches_.fetch_add(1, std::memory_order_relaxed);
  int64_t id = 0;
  const std::string* v = field(query, "id");
  if (!v || !parseCount(*v, id)) return {400, "bad game id"};
  if (!allowed(static_cast<int>(id))) return {404, "unknown game"};
  auto text = cached(static_cast<int>(id));
  if (!text) return {503, "table not ready"};
  return {200, *text};
}

// Wall-clock time, because it is compared with times kept in the store, which outlive this
// process; a steady clock's zero point would not carry over. cfg_.clockMs, when set, takes its
// place.
int64_t ScoreService::nowMs() const {
  if (cfg_.clockMs) return cfg_.clockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The secret is checked first, so a caller without it learns nothing about the other fields. out
// may be partly filled on a refusal and is only for use after a 200; atMs is left for submit() to
// set.
Outcome ScoreService::validate(const Fields& form, Submission& out) const {
  const std::string* secret = field(form, "secretKey");
  if (!secret || !secretMatches(*secret, cfg_.secret)) return {403, "wrong secret"};
  int64_t gameId = 0;
  const std::string* g = field(form, "gameId");
  if (!g || !parseCount(*g, gameId)) return {400, "bad game id"};
  if (!allowed(static_cast<int>(gameId))) return {404, "unknown game"};
  const std::string* score = field(form, "gameScore");
  if (!score || !parseCount(*score, out.count)) return {400, "bad score"};
  const std::string* uid = field(form, "uid");
  if (!uid || !plainId(*uid)) return {400, "bad player id"};
  const std::string* name = field(form, "playerName");
  if (!name || name->empty()) return {400, "missing name"};
  if (name->size() > ServiceConfig::MAX_NAME) return {400, "name too long"};
  // Text only: a stray byte would fail the write on a strict database, a NUL
  // would cut the name short, a line break would split a row of the answer.
  if (!plainText(*name)) return {400, "name must be UTF-8 text without control characters"};
  // Optional, and only its length is checked: the value is not kept.
  const std::string* pl = field(form, "pl");
  if (pl && pl->size() > 16) return {400, "bad platform"};
  out.gameId = static_cast<int>(gameId);
  out.uid = *uid;
  out.name = *name;
  if (out.count > cfg_.maxCount)
    return {422, "count above the most this table takes (" + std::to_string(cfg_.maxCount) + ")"};
  return {200, "OK"};
}

// Returns the reason for refusal, or an empty text to accept. A new player, a count no higher than
// the stored one and a missing stored time all pass. Example: 100 stored, 30 allowed per minute,
// 90000 ms later gives 1.5 * 30 = 45, so 145 is accepted and 146 refused.
std::string ScoreService::implausible(const Submission& s, const StoredPlayer* stored) const {
  if (!stored || cfg_.countPerMinute <= 0 || s.count <= stored->count || stored->confirmedMs <= 0) return {};
  // A stored time later than now was written while the clock ran ahead:
  // the time since is not known, and judging by it would hold the player
  // until the clock caught up. The rule takes up again from this one.
  if (stored->confirmedMs > s.atMs) return {};
  // The game sends the player's whole count each time, so at the last
  // accepted submission they had at least the stored count: since then it can
  // only have grown as fast as play allows.
  const double minutes = static_cast<double>(s.atMs - stored->confirmedMs) / 60000.0;
  // The ceiling keeps the product within int64_t, where converting a larger double would be
  // undefined; fractions are dropped.
  const auto most = static_cast<int64_t>(std::min(1e15, minutes * cfg_.countPerMinute));
  if (s.count - stored->count <= most) return {};
  return "count grew faster than play allows: at most " + std::to_string(stored->count + most) + " now";
}

// Brings the address's bucket up to now and returns its tokens; the caller must hold mutex_. At 30
// per minute half a token returns each second, so a bucket at 0.2 holds 2.2 four seconds later,
// never more than 30. An address not seen before starts full.
double ScoreService::Limiter::refilled(const std::string& address, double now) {
  const double cap = perMinute_;
  const double perSecond = cap / 60.0;
  if (buckets_.size() > 100000) {
    // Forget addresses whose bucket has refilled: they lose nothing.
    for (auto it = buckets_.begin(); it != buckets_.end();)
      it = it->second.tokens + (now - it->second.last) * perSecond >= cap ? buckets_.erase(it) : std::next(it);
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{cap, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(cap, b.tokens + (now - b.last) * perSecond);
    b.last = now;
  }
  return b.tokens;
}

// Looks without spending, so submit() can ask before the secret is checked and charge only for a
// wrong one. A limit of zero or less switches the limiter off.
bool ScoreService::Limiter::has(const std::string& address) {
  if (perMinute_ <= 0) return true;
  std::lock_guard<std::mutex> l(mutex_);
  return refilled(address, nowSeconds()) >= 1.0;
}

bool ScoreService::Limiter::take(const std::string& address) {
  if (perMinute_ <= 0) return true;
  std::lock_guard<std::mutex> l(mutex_);
  if (refilled(address, nowSeconds()) < 1.0) return false;
  // refilled() has just made or updated this entry, so the lookup finds it and at least one token
  // is there to take.
  buckets_[address].tokens -= 1.0;
  return true;
}

Outcome ScoreService::submit(const Fields& form, const std::string& address) {
  // An address that used up its wrong guesses gets no more checks for now.
  if (!secretFailures_.has(address)) {
    limited_.fetch_add(1, std::memory_order_relaxed);
    return {429, "too many wrong secrets; try again later"};
  }
  Submission s;
  Outcome o = validate(form, s);
  if (o.status != 200) {
    // Only a wrong secret costs a token here; other bad fields do not. It is counted twice, as a
    // wrong secret and below among the rejected.
    if (o.status == 403) {
      wrongSecrets_.fetch_add(1, std::memory_order_relaxed);
      secretFailures_.take(address);
    }
    (o.status == 422 ? implausible_ : rejected_).fetch_add(1, std::memory_order_relaxed);
    return o;
  }
  if (!submissions_.take(address)) {
    limited_.fetch_add(1, std::memory_order_relaxed);
    return {429, "too many submissions; try again later"};
  }
  if (failing_) return {503, "storage error; try again"};
  // Stamped before queueing, so time spent waiting for the writer does not count as time in which
  // the score could grow.
  s.atMs = nowMs();
  Waiter w;
  w.s = std::move(s);
  auto done = w.done.get_future();
  {
    std::lock_guard<std::mutex> l(queueMutex_);
    // Tested under the same lock as the push. The writer leaves only when it sees stopping_ and an
    // empty queue under this lock, so nothing can be queued after it has gone and wait forever.
    if (stopping_) return {503, "shutting down"};
    queue_.push_back(&w);
  }
  queueCv_.notify_one();
  // The writer always answers (it drains the queue before it stops).
  const Verdict v = done.get();
  // Must come before the test of stored: a refused submission has stored set too, since the store
  // call itself succeeded.
  if (!v.refusal.empty()) {
    implausible_.fetch_add(1, std::memory_order_relaxed);
    return {422, v.refusal};
  }
  if (!v.stored) return {503, "storage error; try again"};
  accepted_.fetch_add(1, std::memory_order_relaxed);
  return {200, "OK"};
}

void ScoreService::writerLoop() {
  std::vector<Waiter*> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> l(queueMutex_);
      queueCv_.wait(l, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty() && stopping_) return;
      // Takes the whole queue and leaves the emptied vector in its place, so the lock is held only
      // briefly and submitters can queue while the commit runs.
      batch.swap(queue_);
    }
    // Everything that queued while the last commit ran goes in one commit.
    write(batch);
    batch.clear();
  }
}

// Tries the batch as one store call, then row by row if that fails. With three queued and the
// second one unwritable, the first and third are still stored and only the second gets the 503.
// Each row needs its own entry in refusals, empty when accepted, as the answers are matched by
// position.
void ScoreService::write(std::vector<Waiter*>& batch) {
  std::vector<Submission> rows;
  for (Waiter* w : batch) rows.push_back(w->s);
  Judge judge;  // without a rate rule there is nothing to look up
  if (cfg_.countPerMinute > 0) judge = [this](const Submission& s, const StoredPlayer* p) { return implausible(s, p); };
  std::vector<std::string> refusals;
  std::vector<bool> stored(batch.size(), false);
  bool any = false;
  std::string error;
  {
    std::lock_guard<std::mutex> l(storeMutex_);
    if (store_->submit(rows, judge, refusals, error)) {
      stored.assign(batch.size(), true);
      any = true;
    } else {
      storeErrors_.fetch_add(1, std::memory_order_relaxed);
      std::fprintf(stderr, "pindrift-scores: write failed: %s\n", error.c_str());
      if (std::string why; !store_->intact(why)) fail(why);
      // Drops whatever the failed call left behind, so that no stale reason reaches a player.
      refusals.assign(batch.size(), std::string());
      // Whatever failed the batch must not fail its neighbours: each is
      // tried again on its own.
      if (batch.size() > 1) {
        for (size_t i = 0; i < batch.size(); ++i) {
          std::vector<std::string> one;
          std::string e;
          stored[i] = store_->submit({rows[i]}, judge, one, e);
          if (stored[i]) {
            refusals[i] = one.front();
            any = true;
          }
        }
      }
    }
    // Tables are refreshed before anyone is answered, so a player told "OK" finds the new score in
    // the next fetch. Refused rows changed nothing and cause no refresh. A failed refresh is only
    // logged, since the rows are already stored.
    if (any) {
      std::vector<int> touched;
      for (size_t i = 0; i < rows.size(); ++i)
        if (stored[i] && refusals[i].empty() &&
            std::find(touched.begin(), touched.end(), rows[i].gameId) == touched.end())
          touched.push_back(rows[i].gameId);
      for (int g : touched) {
        std::string e;
        if (!refresh(g, e)) std::fprintf(stderr, "pindrift-scores: table refresh failed: %s\n", e.c_str());
      }
    }
  }
  batches_.fetch_add(1, std::memory_order_relaxed);
  // Last of all, and outside storeMutex_: each woken submit() may return at once and take its
  // Waiter with it.
  for (size_t i = 0; i < batch.size(); ++i) batch[i]->done.set_value(Verdict{stored[i], refusals[i]});
}

// Asks the store itself rather than the cache, so it waits for a commit in progress. One row of
// the first game is enough to show that reads work; with no games configured the answer is 503.
Outcome ScoreService::health() {
  std::lock_guard<std::mutex> l(storeMutex_);
  std::vector<ScoreRow> rows;
  std::string error;
  if (!store_->intact(error)) fail(error);
  if (failing_) return {503, "store failing"};
  if (cfg_.games.empty() || !store_->top(cfg_.games.front(), 1, rows, error)) return {503, "store unavailable"};
  return {200, "ok"};
}

// The counters are read one by one without a common lock, so a submission under way may show in
// one and not yet in another. Only the player counts and the backend kind need the store's mutex.
std::string ScoreService::metrics() {
  std::string out;
  auto line = [&](const char* name, uint64_t v) { out += std::string(name) + ' ' + std::to_string(v) + '\n'; };
  line("pindrift_scores_fetches_total", fetches_.load());
  line("pindrift_scores_submissions_accepted_total", accepted_.load());
  line("pindrift_scores_submissions_rejected_total", rejected_.load());
  line("pindrift_scores_submissions_rate_limited_total", limited_.load());
  line("pindrift_scores_submissions_implausible_total", implausible_.load());
  line("pindrift_scores_secret_failures_total", wrongSecrets_.load());
  line("pindrift_scores_write_batches_total", batches_.load());
  line("pindrift_scores_write_errors_total", storeErrors_.load());
  std::lock_guard<std::mutex> l(storeMutex_);
  for (int g : cfg_.games)
    out += "pindrift_scores_players{game=\"" + std::to_string(g) + "\"} " + std::to_string(store_->playerCount(g)) + '\n';
  out += std::string("pindrift_scores_backend{kind=\"") + store_->kind() + "\"} 1\n";
  return out;
}

}  // namespace scores
