#pragma once
// The game against score servers on loopback: the real pindrift-scores
// program, or a fake one that answers whatever a test tells it to.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GameFixture.h"
#include "online/vgHighScoresScript.h"
#include "platform/Http.h"
#include "server/tests/ScoresProcess.h"

inline const char* GAME_TEST_SECRET = "localTestSecret4242";

inline std::string scoresBinary() {
  return (std::filesystem::path(PINDRIFT_BINARY).parent_path() / "pindrift-scores").string();
}

/// A server that answers the fetch with a set status, body and delay and
/// keeps every submission's body.
class FakeScores {
 public:
  FakeScores() {
    http_.Get("/games/highscores/get-scores.php", [this](const httplib::Request&, httplib::Response& res) {
      int delay;
      {
        std::lock_guard<std::mutex> l(m_);
        res.status = status_;
        res.set_content(body_, "text/plain");
        delay = delayMs_;
      }
      if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    });
    http_.Post("/games/highscores/submit-score.php", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> l(m_);
      posts_.push_back(req.body);
      res.set_content("OK", "text/plain");
    });
    http_.set_keep_alive_max_count(1);  // nothing lingers when the test ends
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
  }
  ~FakeScores() {
    http_.stop();
    thread_.join();
  }
  void answer(std::string body, int status = 200, int delayMs = 0) {
    std::lock_guard<std::mutex> l(m_);
    body_ = std::move(body);
    status_ = status;
    delayMs_ = delayMs;
  }
  std::vector<std::string> posts() {
    std::lock_guard<std::mutex> l(m_);
    return posts_;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server http_;
  std::thread thread_;
  std::mutex m_;
  std::string body_;
  int status_ = 200;
  int delayMs_ = 0;
  std::vector<std::string> posts_;
  int port_ = 0;
};

/// n lines "id,name,count" with the given counts, best first.
inline std::string tableOf(const std::vector<int>& counts) {
  std::string s;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (i) s += '\n';
    s += "ID" + std::to_string(i) + ",Name " + std::to_string(i) + "," + std::to_string(counts[i]);
  }
  return s;
}

class OnlineFixture : public GameFixture {
 protected:
  void TearDown() override {
    GameFixture::TearDown();
    unsetenv("PINDRIFT_scoreServerUrl");
    unsetenv("PINDRIFT_SCORES_SECRET");
    pf::HttpRequest::setDefaultTimeout(20.0);
  }
  /// Points the game at url before it boots.
  void useServer(const std::string& url, const std::string& secret = GAME_TEST_SECRET) {
    setenv("PINDRIFT_scoreServerUrl", url.c_str(), 1);
    setenv("PINDRIFT_SCORES_SECRET", secret.c_str(), 1);
  }
  vgHighScoresScript& hs() { return *game().vgHighScoresComp; }
  /// Runs frames until done() holds (the network runs in real time; the
  /// bound is generous for a loaded machine under the sanitizers).
  bool settle(const std::function<bool()>& done, double realSeconds = 60.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      engine->frame();
      pf::HttpRequest::waitForActivity(2);
    }
    return true;
  }
  /// Frames until no request is open and the table is drawn.
  bool settleNetwork() {
    return settle([] { return pf::HttpRequest::inFlight() == 0; }) && (engine->frame(), true);
  }
  void openHighScores() {
    runOk("tap Canvas/AllParent/MainMenu/HighScoresBtn\n");
    ASSERT_TRUE(settleNetwork());
    runOk("wait 1\n");
  }
  pf::Node* node(const std::string& path) { return engine->find(path); }
  bool shown(const std::string& path) {
    pf::Node* n = node(path);
    return n && n->activeInHierarchy();
  }
};
