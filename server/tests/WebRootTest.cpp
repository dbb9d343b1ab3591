// Serving the web build: types, pre-compressed files, validators, ranges,
// what may not be reached, the page's security headers, and the CORS
// headers of --allow-origin.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "ServerFixture.h"
#include "server/Options.h"
#include "server/WebRoot.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, so a test can name a nested path in one call. Binary mode
// writes the bytes as given, including the NUL that opens the wasm fixture.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The web root as the score server serves it, beside the table.
class WebRoot : public ServerFixture {
 protected:
  // The running test's own folder. Only its web subfolder is served, so whatever lies directly in
  // here counts as outside the root.
  fs::path dir;

  // Builds a fresh tree named after the running test. Removing the folder first clears what an
  // interrupted run may have left, such as a symlink whose creation would otherwise fail because
  // the name exists.
  void SetUp() override {
    ServerFixture::SetUp();
    dir = fs::path(::testing::TempDir()) /
          ("pd_webroot_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    write(dir / "web/pindrift.html", "<!doctype html>page");
    // The explicit length of 10 keeps the leading NUL. Built from the bare literal, the string
    // would end at that NUL and the file would be empty.
    write(dir / "web/pindrift.wasm", std::string("\0asm-plain", 10));
    write(dir / "web/pindrift.wasm.br", "brotli-bytes");
    write(dir / "web/pindrift.wasm.gz", "gzip-bytes");
    write(dir / "web/pindrift.js", "js-plain");
    write(dir / "web/pindrift.js.gz", "js-gzip");
    write(dir / "web/pindrift.webmanifest", "{}");
    write(dir / "web/sw.js", "worker");
    write(dir / "web/icon-192.png", "png");
    write(dir / "web/.hidden", "no");
    write(dir / "secret.txt", "outside");
    // A real folder, so that "/sub/../../secret.txt" climbs out through something that exists, and
    // so that "/sub" itself can be asked for as a directory.
    fs::create_directories(dir / "web/sub");
    fs::create_symlink(dir / "secret.txt", dir / "web/link.txt");
  }
  // The folder goes last, so the tree is still in place while the base fixture shuts down.
  void TearDown() override {
    ServerFixture::TearDown();
    fs::remove_all(dir);
  }
  // Fills in the configuration before launch(). Tests that need more files than SetUp() writes add
  // them before calling this. An empty origin is the default, and only the CORS test passes one.
  void start(const std::string& origin = "") {
    serverConfig.webRoot = (dir / "web").string();
    serverConfig.allowOrigin = origin;
    launch();
  }
  // Returns the body exactly as sent. Decompression is off because the .br and .gz fixtures hold
  // plain marker text, not real compressed data, and the tests compare that text to see which file
  // was chosen. A request that fails gives an empty Result.
  httplib::Result get(const std::string& path, httplib::Headers h = {}) {
    httplib::Client c("127.0.0.1", port);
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
  // The rows pin down the choice of form. Brotli wins even when gzip is listed first, "br;q=0"
  // rules brotli out and leaves gzip, and pindrift.js falls to gzip because it has no .br file
  // beside it. An empty encoding column means the plain file is expected.
  const Case cases[] = {
      {"/", "br", "<!doctype html>page", "text/html; charset=utf-8", ""},  // no .br beside it
      {"/pindrift.wasm", "gzip, deflate, br", "brotli-bytes", "application/wasm", "br"},
      {"/pindrift.wasm", "gzip", "gzip-bytes", "application/wasm", "gzip"},
      {"/pindrift.wasm", "br;q=0, gzip", "gzip-bytes", "application/wasm", "gzip"},
      {"/pindrift.wasm", "", "\0asm-plain", "application/wasm", ""},
      {"/pindrift.js", "br, gzip", "js-gzip", "text/javascript; charset=utf-8", "gzip"},
      // The installable app's manifest, its worker (asked for afresh each time) and icons.
      {"/pindrift.webmanifest", "br", "{}", "application/manifest+json", ""},
      {"/sw.js", "br", "worker", "text/javascript; charset=utf-8", ""},
      {"/icon-192.png", "br", "png", "image/png", ""},
  };
  for (const Case& c : cases) {
    httplib::Headers h;
    // An empty string in the table means that the test sets no Accept-Encoding header at all,
    // rather than one with an empty value.
    if (*c.acceptEncoding) h.emplace("Accept-Encoding", c.acceptEncoding);
    auto r = get(c.path, h);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    // The plain wasm body starts with a NUL, so strlen would give 0 and its length is spelled out
    // as 10. The other bodies are ordinary text, for example 12 bytes for "brotli-bytes".
    EXPECT_EQ(r->body,
              std::string(c.body, std::string(c.path) == "/pindrift.wasm" && !*c.encoding ? 10 : std::strlen(c.body)))
        << c.path << " " << c.acceptEncoding;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r->get_header_value("Content-Encoding"), c.encoding) << c.path << " " << c.acceptEncoding;
    // Expected even for files with a single form, so a cache never hands one browser's coding to
    // another that cannot read it.
    EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
    // no-cache lets a browser keep its copy but makes it ask again before each use, which is what
    // the ETag answers cheaply.
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
  }
  // The table's own routes come first.
  EXPECT_EQ(get("/health")->body, "ok");
}

TEST_F(WebRoot, AnUnchangedFileCostsA304) {
  start();
  auto first = get("/pindrift.wasm", {{"Accept-Encoding", "br"}});
  const std::string tag = first->get_header_value("ETag");
  // Without a tag the conditional requests below would prove nothing, so the test stops here.
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(get("/pindrift.wasm", {{"Accept-Encoding", "br"}, {"If-None-Match", tag}})->status, 304);
  // Another coding is another representation.
  EXPECT_EQ(get("/pindrift.wasm", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}})->status, 200);
}

// Tries parent steps written plainly, percent-encoded, through a real subfolder and with
// backslashes, then a dot file, a symlink, a directory with and without its slash, and an encoded
// NUL. All must get the same 404 as a missing name, so the status does not tell a refused file
// from an absent one.
TEST_F(WebRoot, NothingOutsideTheFolderOrHidden) {
  start();
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/../../secret.txt", "/.hidden", "/link.txt",
                           "/sub", "/sub/", "/missing.js", "/pindrift.html%00.js", "/a\\..\\secret.txt"}) {
    auto r = get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body.find("outside"), std::string::npos) << path;
  }
}

// The fixed seed gives the same bytes on each run. Varied content matters for the big file: a
// slice taken from the wrong offset would differ, while in a file of one repeated letter only the
// length could show a mistake.
std::string randomBytes(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(WebRoot, OneRangeIsAnsweredInsideTheFileAndNothingOutsideIt) {
  const std::string small(138, 'x'), big = randomBytes(1 << 20);
  write(dir / "web/small.bin", small);
  write(dir / "web/big.bin", big);
  start();
  // Builds one header with a hundred overlapping ranges. Answering each would send the 138-byte
  // file a hundred times, 13800 bytes, where the table expects 138.
  std::string hundred = "bytes=0-99999";
  for (int i = 0; i < 99; ++i) hundred += ",0-99999";
  struct Case {
    const char* path;
    std::string range;
    int status;
    const char* contentRange;
    size_t offset, length;  // of the body within the file
  };
  // Both ends of a range are inclusive, so 5-9 is 5 bytes and 65000-200000 is 135001. A suffix
  // counts from the end: -10 of 138 starts at 128. The last byte is 137, so a range starting at
  // 138 has nothing to give and gets 416.
  const Case cases[] = {
      {"/small.bin", "bytes=0-99999", 206, "bytes 0-137/138", 0, 138},  // past the end: up to the end
      {"/small.bin", "bytes=5-9", 206, "bytes 5-9/138", 5, 5},
      {"/small.bin", "bytes=-10", 206, "bytes 128-137/138", 128, 10},
      {"/small.bin", "bytes=-500", 206, "bytes 0-137/138", 0, 138},
      {"/small.bin", "bytes=130-", 206, "bytes 130-137/138", 130, 8},
      {"/small.bin", "bytes=138-", 416, "bytes */138", 0, 0},
      {"/small.bin", "bytes=99999-100000", 416, "bytes */138", 0, 0},
      {"/small.bin", "bytes=-0", 416, "bytes */138", 0, 0},
      {"/small.bin", hundred, 200, "", 0, 138},  // several ranges: the file once
      {"/small.bin", "bytes=0-1,5-6", 200, "", 0, 138},
      // Not byte ranges the HTTP library reads: refused before any file is opened.
      {"/small.bin", "bytes=9-5", 416, "", 0, 0},
      {"/small.bin", "items=0-5", 416, "", 0, 0},
      {"/big.bin", "bytes=65000-200000", 206, "bytes 65000-200000/1048576", 65000, 135001},  // across pieces
      {"/big.bin", "", 200, "", 0, big.size()},
  };
  for (const Case& c : cases) {
    httplib::Headers h;
    if (!c.range.empty()) h.emplace("Range", c.range);
    auto r = get(c.path, h);
    ASSERT_TRUE(r) << c.path << " " << c.range.substr(0, 40);
    EXPECT_EQ(r->status, c.status) << c.range.substr(0, 40);
    EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange) << c.range.substr(0, 40);
    // A 416 carries no part of the file, so the offset and length columns mean nothing for those
    // rows.
    if (c.status == 416) continue;
    const std::string& file = std::string(c.path) == "/big.bin" ? big : small;
    EXPECT_EQ(r->body.size(), c.length) << c.range.substr(0, 40);
    // Compared inside EXPECT_TRUE so that a mismatch does not print up to a megabyte of random
    // bytes.
    EXPECT_TRUE(r->body == file.substr(c.offset, c.length)) << c.range.substr(0, 40);
  }
  // A range of another version of the file is not spliced onto this one.
  auto changed = get("/small.bin", {{"Range", "bytes=5-9"}, {"If-Range", "\"old\""}});
  // The If-Range tag does not match, so the range is dropped: all 138 bytes with 200, not 5 bytes
  // with 206.
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body.size(), 138u);
  // The table's answers are whole whatever is asked.
  auto t = get("/games/highscores/get-scores.php?id=29", {{"Range", "bytes=0-99999"}});
  EXPECT_EQ(t->status, 200);
  EXPECT_EQ(t->body.substr(0, 6), "-,-,0\n");
}

TEST_F(WebRoot, PreCompressedFormsAndLinkedNamesPassTheSameChecks) {
  write(dir / "outside.gz", "outside");
  write(dir / "web/.private", "outside");
  write(dir / "web/app.js", "app-plain");
  // The three links have harmless names but lead outside the root or to a dot file inside it, so
  // checking only the requested name would let them through. The target has to be checked as well.
  fs::create_symlink(dir / "outside.gz", dir / "web/app.js.gz");
  fs::create_symlink(dir / "web/.private", dir / "web/app.js.br");
  fs::create_symlink(dir / "web/.private", dir / "web/name.txt");
  start();
  // Accepts both codings, so either linked form would be picked if it were not refused. The
  // refusal must fall back to the plain file, not turn into a 404.
  auto packed = get("/app.js", {{"Accept-Encoding", "br, gzip"}});
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->status, 200);
  EXPECT_EQ(packed->body, "app-plain") << "neither linked form is sent";
  EXPECT_EQ(packed->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(get("/name.txt")->status, 404) << "a name linked to a hidden file";
}

// Gives the form in which a Content-Security-Policy names a script by hash. The 32-byte digest
// becomes 44 base64 characters, well within the buffer, and EVP_EncodeBlock's count leaves out the
// NUL it appends.
std::string sha256Source(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  unsigned char b64[128];
  const int n = EVP_EncodeBlock(b64, md, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

TEST_F(WebRoot, ThePageAllowsOnlyItsOwnScripts) {
  // The line breaks are deliberate: a browser hashes the exact text between the tags, so a server
  // that trimmed it would produce a hash that blocks the script.
  const std::string inline1 = "\n  var a = 1;\n";
  write(dir / "web/pindrift.html", "<!doctype html><canvas oncontextmenu=\"event.preventDefault()\"></canvas><script>" +
                                       inline1 + "</script><script async src=\"pindrift.js\"></script>");
  start();
  auto page = get("/");
  ASSERT_TRUE(page);
  const std::string csp = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval' " + sha256Source(inline1)), std::string::npos) << csp;
  // A hash covers an inline event handler such as oncontextmenu only when 'unsafe-hashes' is
  // present too.
  EXPECT_NE(csp.find("'unsafe-hashes' " + sha256Source("event.preventDefault()")), std::string::npos) << csp;
  EXPECT_EQ(csp.find(sha256Source("")), std::string::npos) << "the script with a source is not hashed: " << csp;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  auto js = get("/pindrift.js");
  // The policy belongs to the page alone, while Referrer-Policy is expected on the script as well.
  EXPECT_EQ(js->get_header_value("Content-Security-Policy"), "");
  EXPECT_EQ(js->get_header_value("Referrer-Policy"), "no-referrer");
}

TEST_F(WebRoot, AllowOriginAddsCorsHeaders) {
  start("https://games.example");
  auto r = get("/health");
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
  // get() sends only GET requests, so the preflight needs a client of its own.
  httplib::Client c("127.0.0.1", port);
  auto pre = c.Options("/games/highscores/submit-score.php");
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->status, 204);
  EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
}

TEST(WebRootOptions, FolderAndOriginAreChecked) {
  setenv("PINDRIFT_SCORES_SECRET", "s", 1);
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const std::string here = ::testing::TempDir();
  // An origin needs its scheme, and one with a line break would add a header of its own to the
  // response. Address lists may have spaces or a trailing comma, but a prefix of 33 exceeds IPv4's
  // 32 bits and a host name is not an address.
  const Case cases[] = {
      {{"--web-root", here}, true},
      {{"--web-root", here + "/no-such-folder"}, false},
      {{"--allow-origin", "https://games.example"}, true},
      {{"--allow-origin", "games.example"}, false},
      {{"--allow-origin", "https://a.example\r\nSet-Cookie: x"}, false},
      {{"--trust-proxy", "127.0.0.1, 10.0.0.0/8,fd00::/8"}, true},
      {{"--trust-proxy", "10.0.0.0/33"}, false},
      {{"--trust-proxy", "10.0.0.0/8,"}, true},
      {{"--metrics-from", "proxy.example"}, false},
      {{"--metrics-from", "192.168.0.0/16"}, true},
  };
  for (const Case& c : cases) {
    // The first entry stands for the program name. The others point into the strings of c.args,
    // which outlive the call.
    std::vector<char*> argv{const_cast<char*>("pindrift-scores")};
    for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    scores::Options o;
    std::string error;
    EXPECT_EQ(scores::parseOptions(static_cast<int>(argv.size()), argv.data(), o, error), c.ok)
        << c.args[1] << ": " << error;
  }
  // Removed again so that tests run later in this process do not inherit it.
  unsetenv("PINDRIFT_SCORES_SECRET");
}

}  // namespace
