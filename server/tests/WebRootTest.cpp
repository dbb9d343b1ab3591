// Serving the web build: types, pre-compressed files, validators, what may
// not be reached, and the CORS headers of --allow-origin.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "server/Options.h"
#include "server/WebRoot.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// SetUp() lays out a small web folder, start() serves it and get() fetches from it. The page has
// no compressed copy, the wasm has both a .br and a .gz, and the script just a .gz, so each
// fallback has a file to show it.
class WebRoot : public ::testing::Test {
 protected:
  fs::path dir;
  httplib::Server http;
  std::thread thread;
  int port = 0;

  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("pd_webroot_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    write(dir / "web/pindrift.html", "<!doctype html>page");
    // The length is given because the text starts with a NUL byte, where a plain string conversion
    // would stop: one NUL and nine characters make 10.
    write(dir / "web/pindrift.wasm", std::string("\0asm-plain", 10));
    write(dir / "web/pindrift.wasm.br", "brotli-bytes");
    write(dir / "web/pindrift.wasm.gz", "gzip-bytes");
    write(dir / "web/pindrift.js", "js-plain");
    write(dir / "web/pindrift.js.gz", "js-gzip");
    write(dir / "web/.hidden", "no");
    write(dir / "secret.txt", "outside");
    fs::create_directories(dir / "web/sub");
    // A link that sits inside the served folder but points out of it.
    fs::create_symlink(dir / "secret.txt", dir / "web/link.txt");
  }
  // The server thread reads from dir, so it is joined before the folder is removed.
  void TearDown() override {
    http.stop();
    if (thread.joinable()) thread.join();
    fs::remove_all(dir);
  }
  // Tests call this themselves, since the origin has to be set before the server listens. /health
  // is registered ahead of the web root so that it is matched first.
  void start(const std::string& origin = "") {
    http.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    if (!origin.empty()) scores::allowOrigin(http, origin);
    scores::serveWebRoot(http, (dir / "web").string());
    port = http.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { http.listen_after_bind(); });
  }
  httplib::Result get(const std::string& path, httplib::Headers h = {}) {
    httplib::Client c("127.0.0.1", port);
    // The "compressed" files hold plain words that no decoder would accept, and the tests compare
    // the body just as it was sent.
    c.set_decompress(false);
    return c.Get(path.c_str(), h);
  }
};

TEST_F(WebRoot, TypesAndTheSmallestFormTheBrowserTakes) {
  start();
  struct Case {
    const char* path;
    const char* acceptEncoding;
    const char* body;
    const char* type;
    const char* encoding;
  };
  // An empty acceptEncoding sends no such header, and an empty encoding expects none back.
  // "br;q=0, gzip" names br only to refuse it, so gzip wins; the script is asked for with br first
  // but has no .br, so it falls back to gzip too.
  const Case cases[] = {
      {"/", "br", "<!doctype html>page", "text/html; charset=utf-8", ""},  // no .br beside it
      {"/pindrift.wasm", "gzip, deflate, br", "brotli-bytes", "application/wasm", "br"},
      {"/pindrift.wasm", "gzip", "gzip-bytes", "application/wasm", "gzip"},
      {"/pindrift.wasm", "br;q=0, gzip", "gzip-bytes", "application/wasm", "gzip"},
      {"/pindrift.wasm", "", "\0asm-plain", "application/wasm", ""},
      {"/pindrift.js", "br, gzip", "js-gzip", "text/javascript; charset=utf-8", "gzip"},
  };
  for (const Case& c : cases) {
    httplib::Headers h;
    if (*c.acceptEncoding) h.emplace("Accept-Encoding", c.acceptEncoding);
    auto r = get(c.path, h);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    // strlen would give 0 for the plain wasm body because of its leading NUL, so that one case
    // uses its real length of 10.
    EXPECT_EQ(r->body, std::string(c.body, std::string(c.path) == "/pindrift.wasm" && !*c.encoding ? 10 : std::strlen(c.body)))
        << c.path << " " << c.acceptEncoding;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r->get_header_value("Content-Encoding"), c.encoding) << c.path << " " << c.acceptEncoding;
    // Expected on the uncompressed answers as well: a cache must not hand one client's form to
    // another that asked differently.
    EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
  }
  // The table's own routes come first.
  EXPECT_EQ(get("/health")->body, "ok");
}

TEST_F(WebRoot, AnUnchangedFileCostsA304) {
  start();
  auto first = get("/pindrift.wasm", {{"Accept-Encoding", "br"}});
  const std::string tag = first->get_header_value("ETag");
  // With an empty tag the conditional requests below would prove nothing.
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(get("/pindrift.wasm", {{"Accept-Encoding", "br"}, {"If-None-Match", tag}})->status, 304);
  // Another coding is another representation.
  EXPECT_EQ(get("/pindrift.wasm", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}})->status, 200);
}

TEST_F(WebRoot, NothingOutsideTheFolderOrHidden) {
  start();
  // Climbing out with plain, percent-encoded and backslash dots, a hidden file, the link to the
  // outside, a folder without an index page, an absent file and a NUL inside a name.
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/../../secret.txt", "/.hidden", "/link.txt",
                           "/sub", "/sub/", "/missing.js", "/pindrift.html%00.js", "/a\\..\\secret.txt"}) {
    auto r = get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    // "outside" is the content of secret.txt, so this catches a leak even in the body of a 404.
    EXPECT_EQ(r->body.find("outside"), std::string::npos) << path;
  }
}

TEST_F(WebRoot, AllowOriginAddsCorsHeaders) {
  start("https://games.example");
  auto r = get("/health");
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
  httplib::Client c("127.0.0.1", port);
  // start() registers no route for this path, so the preflight has to be answered without one.
  auto pre = c.Options("/games/highscores/submit-score.php");
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
}

TEST(WebRootOptions, FolderAndOriginAreChecked) {
  // Parsing also looks for a secret; with one set, the result depends on the option under test
  // alone.
  setenv("PINDRIFT_SCORES_SECRET", "s", 1);
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const std::string here = ::testing::TempDir();
  // The last origin holds a line break, which would end the CORS header and begin a second one in
  // each response.
  const Case cases[] = {
      {{"--web-root", here}, true},
      {{"--web-root", here + "/no-such-folder"}, false},
      {{"--allow-origin", "https://games.example"}, true},
      {{"--allow-origin", "games.example"}, false},
      {{"--allow-origin", "https://a.example\r\nSet-Cookie: x"}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("pindrift-scores")};
    for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    scores::Options o;
    std::string error;
    EXPECT_EQ(scores::parseOptions(static_cast<int>(argv.size()), argv.data(), o, error), c.ok) << c.args[1] << ": " << error;
  }
  // The environment is shared by the whole test process, so later tests must not inherit this
  // secret.
  unsetenv("PINDRIFT_SCORES_SECRET");
}

}  // namespace
