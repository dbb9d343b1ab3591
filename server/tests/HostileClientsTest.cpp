// Clients that try to hold the server's memory or threads: bodies without
// an honest length, endless headers, connections that dribble a byte at a
// time. Each is cut off at once or at the request deadline, and everyone
// else is still served meanwhile.
#include <atomic>
#include <memory>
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

int countAnswers(const std::string& a) {
  int n = 0;
  for (size_t at = a.find("HTTP/1.1 "); at != std::string::npos; at = a.find("HTTP/1.1 ", at + 1)) ++n;
  return n;
}

TEST_F(HostileClients, HeadsTheLibraryWouldReadLooselyAreRefusedAndTheConnectionClosed) {
  launch();
  const std::string next = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";  // must never be answered
  static const char nul[] = "GET /health HTTP/1.1\r\nX-A: a\0b\r\n\r\n";
  struct Case {
    const char* what;
    std::string head;
  };
  const Case cases[] = {
      {"space before the colon", "GET /health HTTP/1.1\r\nHost: x\r\nContent-Length : 34\r\n\r\n"},
      {"tab in a name", "GET /health HTTP/1.1\r\nX\tA: 1\r\n\r\n"},
      {"a line without a colon", "GET /health HTTP/1.1\r\nNoColonHere\r\n\r\n"},
      {"a folded line", "GET /health HTTP/1.1\r\nX-A: 1\r\n  more\r\n\r\n"},
      {"a bare line feed", "GET /health HTTP/1.1\r\nX-A: 1\nContent-Length: 5\r\n\r\n"},
      {"NUL in a value", std::string(nul, sizeof nul - 1)},
      {"an escaped line break in a value", "GET /health HTTP/1.1\r\nX-A: a%0d%0aSet-Cookie: b\r\n\r\n"},
      {"a bad request line", "GARBAGE\r\nHost: x\r\n\r\n"},
      {"a request line with a control", "GET /he\x01alth HTTP/1.1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    RawConnection conn(port);
    ASSERT_TRUE(conn.ok());
    conn.send(c.head + next);
    conn.untilClosed();
    const std::string a = conn.answer(3000);
    EXPECT_EQ(RawConnection::status(a), 400) << c.what << ": " << a.substr(0, 120);
    EXPECT_EQ(countAnswers(a), 1) << c.what << ": nothing after the bad head is taken for a request";
    EXPECT_TRUE(conn.closedByPeer()) << c.what;
  }
  // A tab inside a value is allowed.
  RawConnection ok(port);
  ok.send("GET /health HTTP/1.1\r\nHost: x\r\nUser-Agent: a\tb\r\n\r\n");
  EXPECT_EQ(RawConnection::status(ok.answer(3000)), 200);
}

TEST_F(HostileClients, IdleConnectionsLeaveRoomForANewcomer) {
  // Far more idle connections than threads, from many addresses (each
  // within its own cap), and more than the total allows.
  serverConfig.threads = 24;
  serverConfig.maxConnections = 128;
  launch();
  constexpr int IDLE = 300;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < IDLE; ++i) {
    const std::string from = "127.0.1." + std::to_string(i % 32 + 1);
    idle.push_back(std::make_unique<RawConnection>(port, from.c_str()));
    // Half of them asked once and keep the connection open.
    if (i % 2) idle.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  RawConnection newcomer(port, "127.0.2.1");
  const auto t0 = std::chrono::steady_clock::now();
  newcomer.send("GET /games/highscores/get-scores.php?id=29 HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(RawConnection::status(newcomer.answer(3000)), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // The total held: the longest waiting made room, and a crowded server
  // gives the rest little time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int closed = 0;
  for (auto& c : idle) {
    c->untilClosed();
    c->answer(3);
    closed += c->closedByPeer();
  }
  EXPECT_GE(closed, IDLE - 128);
}

}  // namespace
