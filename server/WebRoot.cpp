/*
 * Serves the web folder's files over HTTP and adds the headers that let another origin call the
 * server. A request's path is checked as text, resolved on disk and checked again against the
 * root, then swapped for a precompressed neighbour if the browser takes one. The entity tag is
 * built from the form chosen, and the file is read only if the browser does not already have it.
 * The handlers keep no changing state between requests, so a replaced file is picked up on the
 * next one.
 */
#include "server/WebRoot.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace scores {
namespace {

// Only plain names below the root: no "..", no hidden files, no back-slashes.
bool safeRelative(const std::string& path) {
  // A NUL would end the name early once it reaches the operating system, so the path checked would
  // not be the path opened.
  if (path.empty() || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
  std::stringstream ss(path);
  std::string part;
  // Checks each part: "a//b" fails on the empty one, "a/../b" on the leading dot.
  while (std::getline(ss, part, '/'))
    if (part.empty() || part[0] == '.') return false;
  return true;
}

// Does the request's Accept-Encoding take coding (and not with q=0)?
bool accepts(const std::string& header, const std::string& coding) {
  // The first entry naming the coding decides. For "gzip;q=0, br" gzip is refused and br accepted.
  // A "*" is not taken as a match, which merely means the plain file is sent.
  std::stringstream ss(header);
  std::string item;
  while (std::getline(ss, item, ',')) {
    const size_t b = item.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    item.erase(0, b);
    const size_t semi = item.find(';');
    std::string name = item.substr(0, semi);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name != coding) continue;
    if (semi == std::string::npos) return true;
    const size_t q = item.find("q=", semi);
    return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0.0;
  }
  return false;
}

bool regularFile(const fs::path& p, uintmax_t& size, long long& mtime) {
  // The error_code overloads do not throw for file errors, so a file that vanishes between these
  // calls counts as not found.
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  size = fs::file_size(p, ec);
  if (ec) return false;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return false;
  // Whole seconds: the compressors copy the file's time at that precision.
  mtime = static_cast<long long>(std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count());
  return true;
}

bool readAll(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  // An empty file makes the insertion fail on ss, not on in, so it still counts as read and gives
  // an empty body.
  return !in.bad();
}

}  // namespace

// Goes by the last extension, in lower case only. The handler passes the requested name, not that
// of the .br or .gz sent in its place, so the type stays that of the unpacked content.
const char* mediaTypeOf(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".json") return "application/json";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".ico") return "image/x-icon";
  return "application/octet-stream";
}

void serveWebRoot(httplib::Server& s, const std::string& rootDir) {
  std::error_code ec;
  // Resolved once, links included, because the handler compares it with resolved file paths.
  const fs::path root = fs::weakly_canonical(fs::absolute(rootDir, ec), ec);
  auto handler = [root](const httplib::Request& req, httplib::Response& res) {
    std::string rel = req.path.size() > 1 ? req.path.substr(1) : "pindrift.html";
    if (!safeRelative(rel)) {
      res.status = 404;
      return;
    }
    const fs::path file = root / rel;
    // A link inside the folder must not lead out of it.
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    const std::string rs = real.string(), ro = root.string();
    // A missing file sets ec. The slash test stops a sibling with the same beginning: for root
    // /srv/web, /srv/web/a.js passes but /srv/webold/a.js does not.
    if (ec || rs.compare(0, ro.size(), ro) != 0 || (rs.size() > ro.size() && rs[ro.size()] != '/')) {
      res.status = 404;
      return;
    }
    uintmax_t size = 0;
    long long mtime = 0;
    if (!regularFile(real, size, mtime)) {
      res.status = 404;
      return;
    }
    // The smallest form the browser takes, built beside the file by tools/build-web.
    const std::string enc = req.get_header_value("Accept-Encoding");
    fs::path send = real;
    std::string coding;
    // Tried in this order, so br wins when both are accepted and present.
    for (const char* c : {"br", "gzip"}) {
      const fs::path packed = real.string() + (std::string(c) == "br" ? ".br" : ".gz");
      uintmax_t psize = 0;
      long long pmtime = 0;
      // A packed file older than its source is passed over, as it may hold the previous content.
      // Equal times pass.
      if (accepts(enc, c) && regularFile(packed, psize, pmtime) && pmtime >= mtime) {
        send = packed;
        coding = c;
        size = psize;
        mtime = pmtime;
        break;
      }
    }
    std::ostringstream tag;
    // A br file of 4096 bytes with time 255 gets "1000-ff-br". The coding is part of the tag, so
    // the packed and plain forms of a file never share one.
    tag << '"' << std::hex << size << '-' << mtime << (coding.empty() ? "" : "-" + coding) << '"';
    const std::string etag = tag.str();
    res.set_header("ETag", etag);
    res.set_header("Vary", "Accept-Encoding");
    // File names carry no version, so every use asks whether they changed;
    // an unchanged file then costs one small 304.
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Compared before the file is read; the headers are already set, so the 304 carries them too.
    if (req.get_header_value("If-None-Match") == etag) {
      res.status = 304;
      return;
    }
    // Shared with the provider below, which the server calls after this handler has returned.
    auto body = std::make_shared<std::string>();
    if (!readAll(send, *body)) {
      res.status = 500;
      return;
    }
    // Set only once the read has worked, so the 500 above does not claim an encoding.
    if (!coding.empty()) res.set_header("Content-Encoding", coding);
    res.status = 200;
    // Sent as it lies on disk: the server library would otherwise compress
    // text types again on top of a .gz.
    res.set_content_provider(body->size(), mediaTypeOf(rel),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, length);
                             });
  };
  // Matches every GET path. The library tries handlers in the order they were added, so more
  // specific GET routes must be registered before this.
  s.Get(R"(/.*)", handler);
}

void allowOrigin(httplib::Server& s, const std::string& origin) {
  // Runs after routing for each response, errors included, so a page from the other origin can
  // read failures as well.
  s.set_post_routing_handler([origin](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", res.has_header("Vary") ? res.get_header_value("Vary") + ", Origin" : "Origin");
  });
  // Answers the browser's preflight request without a body; the origin header is added by the
  // handler above. Browsers may reuse the answer for up to 86400 seconds, one day.
  s.Options(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "86400");
  });
}

}  // namespace scores
