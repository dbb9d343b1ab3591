#include "server/ScoreService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>

namespace scores {
namespace {

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Decimal digits only: no sign, no spaces, at most 9 digits (fits an int).
bool parseCount(const std::string& s, int64_t& out) {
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

const std::string* field(const Fields& f, const char* name) {
  auto it = f.find(name);
  return it == f.end() ? nullptr : &it->second;
}

}  // namespace

bool secretMatches(std::string_view given, std::string_view expected) {
  unsigned diff = given.size() != expected.size() ? 1u : 0u;
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= g ^ static_cast<unsigned char>(expected[i]);
  }
  return diff == 0 && !expected.empty();
}

std::string lineSafe(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ',' || u < 0x20 || u == 0x7f) c = ' ';
  }
  return out;
}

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

struct ScoreService::Waiter {
  Submission s;
  std::promise<bool> done;
};

ScoreService::ScoreService(std::unique_ptr<ScoreStore> store, ServiceConfig cfg)
    : store_(std::move(store)), cfg_(std::move(cfg)) {}

ScoreService::~ScoreService() { stop(); }

bool ScoreService::start(std::string& error) {
  {
    std::lock_guard<std::mutex> l(storeMutex_);
    for (int g : cfg_.games)
      if (!refresh(g, error)) return false;
  }
  writer_ = std::thread([this] { writerLoop(); });
  return true;
}

void ScoreService::stop() {
  {
    std::lock_guard<std::mutex> l(queueMutex_);
    stopping_ = true;
  }
  queueCv_.notify_all();
  if (writer_.joinable()) writer_.join();
}

bool ScoreService::allowed(int gameId) const {
  for (int g : cfg_.games)
    if (g == gameId) return true;
  return false;
}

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
  const std::string* pl = field(form, "pl");
  if (pl && pl->size() > 16) return {400, "bad platform"};
  out.gameId = static_cast<int>(gameId);
  out.uid = *uid;
  out.name = *name;
  return {200, "OK"};
}

bool ScoreService::takeToken(const std::string& address) {
  if (cfg_.rateLimitPerMinute <= 0) return true;
  const double cap = cfg_.rateLimitPerMinute;
  const double perSecond = cap / 60.0;
  const double now = nowSeconds();
  std::lock_guard<std::mutex> l(rateMutex_);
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
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

Outcome ScoreService::submit(const Fields& form, const std::string& address) {
  Submission s;
  Outcome o = validate(form, s);
  if (o.status != 200) {
    rejected_.fetch_add(1, std::memory_order_relaxed);
    return o;
  }
  if (!takeToken(address)) {
    limited_.fetch_add(1, std::memory_order_relaxed);
    return {429, "too many submissions; try again later"};
  }
  Waiter w;
  w.s = std::move(s);
  auto done = w.done.get_future();
  {
    std::lock_guard<std::mutex> l(queueMutex_);
    if (stopping_) return {503, "shutting down"};
    queue_.push_back(&w);
  }
  queueCv_.notify_one();
  // The writer always answers (it drains the queue before it stops).
  if (!done.get()) return {503, "storage error; try again"};
  accepted_.fetch_add(1, std::memory_order_relaxed);
  return {200, "OK"};
}

void ScoreService::writerLoop() {
  std::vector<Waiter*> batch;
  std::vector<Submission> rows;
  for (;;) {
    {
      std::unique_lock<std::mutex> l(queueMutex_);
      queueCv_.wait(l, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty() && stopping_) return;
      batch.swap(queue_);
    }
    // Everything that queued while the last commit ran goes in one commit.
    rows.clear();
    for (Waiter* w : batch) rows.push_back(w->s);
    bool ok;
    std::string error;
    {
      std::lock_guard<std::mutex> l(storeMutex_);
      ok = store_->submit(rows, error);
      if (ok) {
        std::vector<int> touched;
        for (auto& r : rows)
          if (std::find(touched.begin(), touched.end(), r.gameId) == touched.end()) touched.push_back(r.gameId);
        for (int g : touched) {
          std::string e;
          if (!refresh(g, e)) std::fprintf(stderr, "pindrift-scores: table refresh failed: %s\n", e.c_str());
        }
      }
    }
    batches_.fetch_add(1, std::memory_order_relaxed);
    if (!ok) {
      storeErrors_.fetch_add(1, std::memory_order_relaxed);
      std::fprintf(stderr, "pindrift-scores: write failed: %s\n", error.c_str());
    }
    for (Waiter* w : batch) w->done.set_value(ok);
    batch.clear();
  }
}

Outcome ScoreService::health() {
  std::lock_guard<std::mutex> l(storeMutex_);
  std::vector<ScoreRow> rows;
  std::string error;
  if (cfg_.games.empty() || !store_->top(cfg_.games.front(), 1, rows, error)) return {503, "store unavailable"};
  return {200, "ok"};
}

std::string ScoreService::metrics() {
  std::string out;
  auto line = [&](const char* name, uint64_t v) { out += std::string(name) + ' ' + std::to_string(v) + '\n'; };
  line("pindrift_scores_fetches_total", fetches_.load());
  line("pindrift_scores_submissions_accepted_total", accepted_.load());
  line("pindrift_scores_submissions_rejected_total", rejected_.load());
  line("pindrift_scores_submissions_rate_limited_total", limited_.load());
  line("pindrift_scores_write_batches_total", batches_.load());
  line("pindrift_scores_write_errors_total", storeErrors_.load());
  std::lock_guard<std::mutex> l(storeMutex_);
  for (int g : cfg_.games)
    out += "pindrift_scores_players{game=\"" + std::to_string(g) + "\"} " + std::to_string(store_->playerCount(g)) + '\n';
  out += std::string("pindrift_scores_backend{kind=\"") + store_->kind() + "\"} 1\n";
  return out;
}

}  // namespace scores
