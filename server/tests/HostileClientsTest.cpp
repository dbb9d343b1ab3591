// Clients that try to hold the server's memory or threads: bodies without
// an honest length, endless headers, connections that dribble a byte at a
// time. Each is cut off at once or at the request deadline, and everyone
// else is still served meanwhile.
#include <atomic>
#include <thread>
#include <vector>

#include "RawConnection.h"
#include "ServerFixture.h"

namespace {

using HostileClients = ServerFixture;

const std::string SUBMIT_HEAD =
    "POST /games/highscores/submit-score.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n";

TEST_F(HostileClients, BodiesWithoutAnHonestLengthAreRefusedBeforeTheyAreRead) {
  launch();
  struct Case {
    const char* what;
    std::string request;  // never finished: the answer must come anyway
    int status;
  };
  const Case cases[] = {
      {"chunked body", SUBMIT_HEAD + "Transfer-Encoding: chunked\r\n\r\n400\r\n" + std::string(1024, 'a'), 411},
      {"chunked GET", "GET /health HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n", 411},
      {"no length", SUBMIT_HEAD + "\r\n" + std::string(1024, 'a'), 411},
      {"a gigabyte announced", SUBMIT_HEAD + "Content-Length: 1000000000\r\n\r\n" + std::string(1024, 'a'), 413},
      {"two lengths", SUBMIT_HEAD + "Content-Length: 5\r\nContent-Length: 500\r\n\r\nab", 400},
      {"length not a number", SUBMIT_HEAD + "Content-Length: 12abc\r\n\r\nab", 400},
      {"compressed body", SUBMIT_HEAD + "Content-Encoding: gzip\r\nContent-Length: 900\r\n\r\n" + std::string(100, 'x'),
       415},
      {"endless headers", SUBMIT_HEAD + [] {
         std::string h;
         for (int i = 0; i < 4000; ++i) h += "X-Pad-" + std::to_string(i) + ": 0123456789\r\n";
         return h;
       }(), 431},
      {"endless request line", "GET /" + std::string(200000, 'a'), 414},
  };
  for (const Case& c : cases) {
    RawConnection conn(port);
    ASSERT_TRUE(conn.ok());
    conn.send(c.request);
    conn.untilClosed();
    const std::string a = conn.answer(3000);
    EXPECT_EQ(RawConnection::status(a), c.status) << c.what << ": " << a.substr(0, 200);
    EXPECT_TRUE(conn.closedByPeer()) << c.what << ": the rest of the request is not read";
  }
  EXPECT_EQ(post(scoreForm("AAA", "Ann", "3")), 200);
  EXPECT_EQ(table().substr(0, 10), "AAA,Ann,3\n");
}

TEST_F(HostileClients, SlowConnectionsFromOneAddressLeaveTheOthersServed) {
  // More dribbling connections than threads, all from one address.
  serverConfig.threads = 8;
  serverConfig.maxConnectionsPerAddress = 3;
  serverConfig.requestTimeoutMs = 1000;
  launch();
  constexpr int SLOW = 20;
  std::atomic<bool> go{true};
  std::vector<int> outcome(SLOW, -1);  // status answered, 0 for closed without one
  std::vector<double> endedAfter(SLOW, 0);
  std::vector<std::thread> slow;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < SLOW; ++i)
    slow.emplace_back([&, i] {
      RawConnection c(port, "127.0.0.2");
      const std::string req = "GET /games/highscores/get-scores.php?id=29 HTTP/1.1\r\nHost: x\r\n";
      std::string got;
      for (size_t k = 0; go && got.empty() && k < 40; ++k) {
        if (!c.send(std::string(1, req[k % req.size()]))) break;
        got = c.answer(100);
        if (c.closedByPeer()) break;
      }
      outcome[static_cast<size_t>(i)] = RawConnection::status(got);
      endedAfter[static_cast<size_t>(i)] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Meanwhile players at other addresses fetch and submit as usual, well
  // within the time the slow ones are held to.
  httplib::Client player("127.0.0.1", port);
  player.set_read_timeout(0, 800000);
  for (int k = 0; k < 5; ++k) {
    auto f = player.Get("/games/highscores/get-scores.php?id=29");
    EXPECT_TRUE(f && f->status == 200) << "fetch " << k;
    auto s = player.Post("/games/highscores/submit-score.php", scoreForm("P" + std::to_string(k), "p", "1"));
    EXPECT_TRUE(s && s->status == 200) << "submission " << k;
  }
  for (auto& t : slow) t.join();
  go = false;
  int timedOut = 0, refused = 0;
  for (int i = 0; i < SLOW; ++i) {
    const int s = outcome[static_cast<size_t>(i)];
    timedOut += s == 408;
    refused += s == 429 || s == 0;
    EXPECT_TRUE(s == 408 || s == 429 || s == 0) << "connection " << i << " got " << s;
    EXPECT_LT(endedAfter[static_cast<size_t>(i)], 2.5) << "connection " << i << " was held past the deadline";
  }
  EXPECT_GE(timedOut, 1);
  EXPECT_GE(refused, SLOW - 3 * 2) << "only three at a time get a thread";
}

}  // namespace
