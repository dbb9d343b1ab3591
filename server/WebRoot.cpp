#include "server/WebRoot.h"

#include <httplib.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string_view>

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

// The real file behind a requested name: inside the root and, after every
// link is followed, still a plain name (a link may not lead to a hidden
// file either).
bool resolve(const fs::path& root, const fs::path& file, fs::path& real) {
  std::error_code ec;
  real = fs::canonical(file, ec);
  if (ec) return false;
  const std::string rs = real.string(), ro = root.string();
  if (rs.size() <= ro.size() + 1 || rs.compare(0, ro.size(), ro) != 0 || rs[ro.size()] != '/') return false;
  return safeRelative(rs.substr(ro.size() + 1));
}

// A regular file opened for reading, closed when the last answer using it
// is done.
struct OpenFile {
  int fd = -1;
  uintmax_t size = 0;
  long long mtime = 0;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::shared_ptr<OpenFile> openRegular(const fs::path& real) {
  auto f = std::make_shared<OpenFile>();
  f->fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st{};
  if (f->fd < 0 || ::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  f->size = static_cast<uintmax_t>(st.st_size);
  // Whole seconds: the compressors copy the file's time at that precision.
  f->mtime = static_cast<long long>(st.st_mtim.tv_sec);
  return f;
}

// The one byte range a Range header asks for. Several ranges, or a header
// that is not a plain byte range, are answered with the whole file, as a
// server may; a range that starts past the end cannot be satisfied.
enum class RangeAsk { WHOLE, PART, UNSATISFIABLE };
RangeAsk parseRange(const std::string& h, uintmax_t size, uintmax_t& first, uintmax_t& last) {
  if (h.rfind("bytes=", 0) != 0) return RangeAsk::WHOLE;
  std::string spec = h.substr(6);
  spec.erase(0, spec.find_first_not_of(" \t"));
  spec.erase(spec.find_last_not_of(" \t") + 1);
  const size_t dash = spec.find('-');
  if (dash == std::string::npos || spec.find_first_not_of("0123456789-") != std::string::npos ||
      spec.find('-', dash + 1) != std::string::npos)
    return RangeAsk::WHOLE;
  const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  if ((a.empty() && b.empty()) || a.size() > 18 || b.size() > 18) return RangeAsk::WHOLE;
  if (a.empty()) {  // the last b bytes
    const uintmax_t n = std::stoull(b);
    if (n == 0 || size == 0) return RangeAsk::UNSATISFIABLE;
    first = size - std::min(n, size);
    last = size - 1;
    return RangeAsk::PART;
  }
  first = std::stoull(a);
  last = b.empty() ? UINTMAX_MAX : std::stoull(b);
  if (last < first) return RangeAsk::WHOLE;
  if (first >= size) return RangeAsk::UNSATISFIABLE;
  last = std::min(last, size - 1);
  return RangeAsk::PART;
}

// SHA-256 of text in base64, as a Content-Security-Policy source names it.
std::string cspHash(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), md, static_cast<int>(len));
  b64.resize(static_cast<size_t>(n));
  return "'sha256-" + b64 + "'";
}

}  // namespace

std::string contentSecurityPolicy(const std::string& html) {
  // The page's own inline scripts and event-handler attributes are allowed by
  // their hashes; every other script must come from this origin. WebAssembly
  // needs its own permission to compile.
  std::string hashes;
  static const std::regex script(R"(<script\b([^>]*)>([\s\S]*?)</script\s*>)", std::regex::icase);
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it)
    if (!std::regex_search((*it)[1].str(), std::regex(R"(\bsrc\s*=)", std::regex::icase)))
      hashes += ' ' + cspHash((*it)[2].str());
  static const std::regex handler(R"re(\son[a-z]+\s*=\s*"([^"]*)")re", std::regex::icase);
  std::string handlers;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), handler); it != std::sregex_iterator(); ++it)
    handlers += ' ' + cspHash((*it)[1].str());
  return "script-src 'self' 'wasm-unsafe-eval'" + hashes + (handlers.empty() ? "" : " 'unsafe-hashes'" + handlers) +
         "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
}

namespace {

// The policy of each page, worked out once per version of the file.
class PolicyCache {
 public:
  std::string of(const OpenFile& f) {
    std::string html;
    if (f.size <= (1u << 20)) {
      html.resize(f.size);
      if (::pread(f.fd, html.data(), html.size(), 0) != static_cast<ssize_t>(html.size())) html.clear();
    }
    {
      std::lock_guard<std::mutex> l(mutex_);
      if (auto it = byText_.find(html); it != byText_.end()) return it->second;
    }
    std::string policy = contentSecurityPolicy(html);
    std::lock_guard<std::mutex> l(mutex_);
    if (byText_.size() > 64) byText_.clear();
    return byText_.emplace(std::move(html), policy).first->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> byText_;
};

}  // namespace

const char* mediaTypeOf(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".json") return "application/json";
  if (ext == ".webmanifest") return "application/manifest+json";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".ico") return "image/x-icon";
  return "application/octet-stream";
}

void serveWebRoot(httplib::Server& s, const std::string& rootDir) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(rootDir, ec), ec);
  auto policies = std::make_shared<PolicyCache>();
  auto handler = [root, policies](const httplib::Request& req, httplib::Response& res) {
    const std::string rel = req.path.size() > 1 ? req.path.substr(1) : "pindrift.html";
    fs::path real;
    std::shared_ptr<OpenFile> file;
    if (!safeRelative(rel) || !resolve(root, root / rel, real) || !(file = openRegular(real))) {
      res.status = 404;
      return;
    }
    // The smallest form the browser takes, built beside the file by
    // tools/build-web; it is checked as the file itself is.
    const std::string enc = req.get_header_value("Accept-Encoding");
    std::string coding;
    std::shared_ptr<OpenFile> packedFile;
    for (const char* c : {"br", "gzip"}) {
      if (!accepts(enc, c)) continue;
      fs::path packedReal;
      std::shared_ptr<OpenFile> packed;
      if (resolve(root, root / (rel + (std::string(c) == "br" ? ".br" : ".gz")), packedReal) &&
          (packed = openRegular(packedReal)) && packed->mtime >= file->mtime) {
        coding = c;
        packedFile = std::move(packed);
        break;
      }
    }
    // A page's policy comes from the page as written, whichever form is sent.
    const char* type = mediaTypeOf(rel);
    if (std::string(type).rfind("text/html", 0) == 0) res.set_header("Content-Security-Policy", policies->of(*file));
    if (packedFile) file = std::move(packedFile);
    std::ostringstream tag;
    tag << '"' << std::hex << file->size << '-' << file->mtime << (coding.empty() ? "" : "-" + coding) << '"';
    const std::string etag = tag.str();
    res.set_header("ETag", etag);
    res.set_header("Vary", "Accept-Encoding");
    // File names carry no version, so every use asks whether they changed;
    // an unchanged file then costs one small 304. The service worker (sw.js)
    // must be asked for each time too, or a new build would wait for it.
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Accept-Ranges", "bytes");
    if (req.get_header_value("If-None-Match") == etag) {
      res.status = 304;
      return;
    }
    if (!coding.empty()) res.set_header("Content-Encoding", coding);
    uintmax_t first = 0, last = file->size ? file->size - 1 : 0;
    RangeAsk ask = RangeAsk::WHOLE;
    // A range of another version of the file would splice two versions.
    if (req.has_header("Range") && (!req.has_header("If-Range") || req.get_header_value("If-Range") == etag))
      ask = parseRange(req.get_header_value("Range"), file->size, first, last);
    if (ask == RangeAsk::UNSATISFIABLE) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(file->size));
      res.set_content("range not satisfiable", "text/plain; charset=utf-8");
      return;
    }
    const uintmax_t length = file->size == 0 ? 0 : last - first + 1;
    res.status = 200;
    if (ask == RangeAsk::PART) {
      res.status = 206;
      res.set_header("Content-Range",
                     "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(file->size));
    }
    if (length == 0) {
      res.set_content("", type);
      return;
    }
    // Streamed from the file in pieces, so a slow reader holds one piece of
    // memory, not the file; sent as it lies on disk (the library would
    // otherwise compress text types again on top of a .gz).
    res.set_content_provider(
        static_cast<size_t>(length), type, [file, first, length](size_t offset, size_t want, httplib::DataSink& sink) {
          if (offset >= length || want > length - offset) return false;
          thread_local std::array<char, 64 * 1024> piece;
          const size_t n = std::min(want, piece.size());
          const ssize_t got = ::pread(file->fd, piece.data(), n, static_cast<off_t>(first + offset));
          // A file cut short while it is sent ends the answer early.
          return got > 0 && sink.write(piece.data(), static_cast<size_t>(got));
        });
  };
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
