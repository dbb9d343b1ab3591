// The HTTP client on its own: answers, failures, the form's encoding and
// order, the time limit and abort, against a loopback server.
#include <httplib.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Http.h"

namespace {

// Runs a small server on its own thread for each test. The handlers write lastBody and lastType on
// the server's side, so a test reads them only after finish() has seen the request end.
class Http : public ::testing::Test {
 protected:
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string lastBody, lastType;
  void SetUp() override {
    server.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("hello\n", "text/plain"); });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("nope", "text/plain");
    });
    // The 800 ms delay outlasts both the 0.2 s limit and the 700 ms bound that the time limit test
    // uses.
    server.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      r.set_content("late", "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& r) {
      r.status = 302;
      r.set_header("Location", "/ok");
      r.set_content("not the answer", "text/plain");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(std::string(100000, 'x'), "text/plain");
    });
    // A server that never stops sending, without announcing a length.
    server.Get("/endless", [](const httplib::Request&, httplib::Response& r) {
      // Up to 100000 chunks of 16384 bytes, about 1.6 GB in total. Once the client hangs up,
      // write() fails and the handler returns, so the server can stop.
      r.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        const std::string chunk(16384, 'y');
        for (int i = 0; i < 100000; ++i)
          if (!sink.write(chunk.data(), chunk.size())) return false;
        sink.done();
        return true;
      });
    });
    server.Post("/form", [this](const httplib::Request& q, httplib::Response& r) {
      lastBody = q.body;
      lastType = q.get_header_value("Content-Type");
      r.set_content("got it", "text/plain");
    });
    server.set_keep_alive_max_count(1);  // nothing lingers when the test ends
    // The port is taken before the thread starts, so url() is right as soon as SetUp() returns.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  // stop() must come before join(), since the thread sits in listen_after_bind() until then. The
  // default time limit is shared by the whole process and goes back to the 20 s that
  // AnswersAndFailures expects.
  void TearDown() override {
    server.stop();
    thread.join();
    pf::HttpRequest::setDefaultTimeout(20.0);
  }
  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // Also returns when its own 60 s are up, so callers still have to check the request afterwards.
  static void finish(const pf::HttpRequest& r) {
    // Generous: a loaded machine under the sanitizers; a request ends long before.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!r.isDone() && std::chrono::steady_clock::now() < until) pf::HttpRequest::waitForActivity(10);
  }
};

TEST_F(Http, AnswersAndFailures) {
  EXPECT_DOUBLE_EQ(pf::HttpRequest::defaultTimeout(), 20.0) << "every request has a limit";
  struct Case {
    std::string url;
    bool error;
    long status;
    std::string body;
    const char* errorPart;
    // Zero asks for DEFAULT_MAX_ANSWER, as the maxAnswerBytes() check below spells out.
    size_t maxBytes = 0;
  };
  // /big sends exactly 100000 bytes: a limit of 100000 lets it through and 99999 refuses it. An
  // answer that is too long keeps its status 200 but loses its body, whereas a 404 or 302 keeps
  // both.
  const Case cases[] = {
      {url("/ok"), false, 200, "hello\n", ""},
      {url("/missing"), true, 404, "nope", "HTTP 404"},
      {"http://127.0.0.1:1/ok", true, 0, "", "connect"},  // nothing listens there
      {"file:///etc/passwd", true, 0, "", "protocol"},    // only http and https
      // Only 2xx is success: a redirect's body was once taken as the answer.
      {url("/moved"), true, 302, "not the answer", "HTTP 302"},
      // Past the answer limit the request fails at once and keeps nothing.
      {url("/big"), false, 200, std::string(100000, 'x'), "", 100000},
      {url("/big"), true, 200, "", "answer larger than 99999 bytes", 99999},
      {url("/endless"), true, 200, "", "answer larger than 65536 bytes", 65536},
      {url("/endless"), true, 200, "", "answer larger than 1048576 bytes"},  // the default limit
  };
  for (const Case& c : cases) {
    auto r = pf::HttpRequest::get(c.url, 0.0, c.maxBytes);
    finish(*r);
    ASSERT_TRUE(r->isDone()) << c.url;
    EXPECT_EQ(r->error(), c.error) << c.url;
    EXPECT_EQ(r->status(), c.status) << c.url;
    EXPECT_EQ(r->body(), c.body) << c.url;
    EXPECT_EQ(r->maxAnswerBytes(), c.maxBytes ? c.maxBytes : pf::HttpRequest::DEFAULT_MAX_ANSWER) << c.url;
    // An empty errorPart is found in any text, so the rows that succeed pass this check whatever
    // errorText() holds.
    EXPECT_NE(r->errorText().find(c.errorPart), std::string::npos) << c.url << ": " << r->errorText();
  }
  EXPECT_EQ(pf::HttpRequest::inFlight(), 0);
}

TEST_F(Http, FormIsUrlEncodedInOrder) {
  // The values cover the awkward characters: a space becomes %20 and not a plus sign, "ë" becomes
  // its two UTF-8 bytes %C3%AB, and the comma and line break are escaped too.
  auto r = pf::HttpRequest::postForm(url("/form"), {{"secretKey", "a b&c=d"}, {"playerName", "Zoë,\n"}, {"pl", "2"}});
  finish(*r);
  ASSERT_FALSE(r->error()) << r->errorText();
  EXPECT_EQ(r->body(), "got it");
  EXPECT_EQ(lastBody, "secretKey=a%20b%26c%3Dd&playerName=Zo%C3%AB%2C%0A&pl=2");
  EXPECT_EQ(lastType, "application/x-www-form-urlencoded");
}

TEST_F(Http, TimeLimitAndAbortEndTheWait) {
  pf::HttpRequest::setDefaultTimeout(0.2);
  auto slow = pf::HttpRequest::get(url("/slow"));
  // This request has its own limit of 5 s, so the short default cannot be what ends it.
  auto aborted = pf::HttpRequest::get(url("/slow"), 5.0);
  aborted->abort();
  // Checked without waiting: abort() itself must leave the request done.
  EXPECT_TRUE(aborted->isDone());
  EXPECT_EQ(aborted->errorText(), "aborted");
  const auto t0 = std::chrono::steady_clock::now();
  finish(*slow);
  // The answer needs 800 ms, so ending within 700 ms shows that the limit stopped the wait and not
  // the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(700));
  EXPECT_TRUE(slow->error());
  EXPECT_NE(slow->errorText().find("timed out"), std::string::npos) << slow->errorText();
}

}  // namespace
