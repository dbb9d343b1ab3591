/*
 * Builds a store, a service and a server on top of each other, runs the server on a thread of its
 * own and takes it all down in reverse. SetUp() only picks and empties the folder, so a test calls
 * launch() itself, after any change to serverConfig. Requests then find the server through port,
 * and TearDown() ends it through shutdown().
 */
#pragma once
// A score server in the test process on a free loopback port, with its own
// SQLite file, and a client for it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "server/ScoreServer.h"
#include "server/ScoreService.h"
#include "server/ScoreStore.h"

inline const char* TEST_SECRET = "testSecret123456789";

/// A form with the game's six fields; override any by name.
inline httplib::Params scoreForm(const std::string& uid, const std::string& name, const std::string& score) {
  return {{"secretKey", TEST_SECRET}, {"playerName", name}, {"gameScore", score},
          {"gameId", "29"},           {"uid", uid},         {"pl", "2"}};
}

class ServerFixture : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<scores::ScoreService> service;
  std::unique_ptr<scores::ScoreServer> server;
  std::thread thread;
  int port = 0;
  scores::ServerConfig serverConfig = [] {
    scores::ServerConfig sc;
    sc.port = 0;
    sc.threads = 24;  // every test client comes from 127.0.0.1: room for a dozen at once
    return sc;
  }();

  void SetUp() override {
    dir = ::testing::TempDir() + "/pd_scores_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { shutdown(); }

  // A failed ASSERT leaves launch() only, not the test that called it.
  void launch(scores::ServiceConfig cfg = {}, std::string db = "sqlite") {
    if (cfg.secret.empty()) cfg.secret = TEST_SECRET;
    std::string error;
    auto store = scores::openStore(db, dir, error);
    ASSERT_TRUE(store) << error;
    service = std::make_unique<scores::ScoreService>(std::move(store), cfg);
    ASSERT_TRUE(service->start(error)) << error;
    server = std::make_unique<scores::ScoreServer>(*service, serverConfig);
    // Binding comes before the thread starts, so port is known when launch() returns.
    port = server->bind();
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server->run(); });
  }
  // The server was built on a reference to the service, so it is stopped, joined and destroyed
  // first. A second call finds nothing left to do, so a test may call this before TearDown() does.
  void shutdown() {
    if (server) server->stop();
    if (thread.joinable()) thread.join();
    server.reset();
    service.reset();
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(5);
    c.set_read_timeout(5);
    return c;
  }
  std::string table() {
    auto r = client().Get("/games/highscores/get-scores.php?id=29");
    return r && r->status == 200 ? r->body : "failed";
  }
  // -1 means that no response came at all, as opposed to an HTTP error status.
  int post(const httplib::Params& form) {
    auto r = client().Post("/games/highscores/submit-score.php", form);
    return r ? r->status : -1;
  }
};
