// HTTP in the browser: the same requests as the desktop's libcurl back end,
// made with the page's fetch (web/library.js) and polled once per frame on
// the main thread. The browser keeps its own connection limits and cookies;
// the time limit and the answer-size limit are ours.
#include <algorithm>
#include <cstdint>

#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Log.h"

extern "C" {
int pindrift_http_start(const char* method, const char* url, const char* body, int bodyLen, int timeoutMs,
                        int maxBytes);
int pindrift_http_poll(int id, int* status, int* length);
void pindrift_http_read(int id, char* dst, int capacity);
void pindrift_http_drop(int id);
}

namespace pf {
namespace {
// Score tables are a few kilobytes; anything near this is not ours.
constexpr int MAX_ANSWER_BYTES = 4 * 1024 * 1024;

int idOf(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// Form encoding as a browser's form submit does it, spaces as %20 (what
// libcurl's escape gives on the desktop, so both send the same bytes).
std::string formEscape(const std::string& s) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}
}  // namespace

struct HttpRequest::Impl : Module {
  std::vector<std::shared_ptr<HttpRequest>> active;
  double defaultTimeout = 20.0;
  Engine* engine = nullptr;
  std::weak_ptr<int> alive;

  static Impl& get() {
    static Impl* s = new Impl;  // never destroyed: requests may outlive statics
    return *s;
  }

  void attach() {
    if (!Engine::exists()) return;
    Engine& e = Engine::get();
    if (engine == &e && !alive.expired()) return;
    auto token = std::make_shared<int>(0);
    alive = token;
    e.addSceneLoadedListener(this, [token](const std::string&, LoadMode) {});
    e.addModule(this);
    engine = &e;
  }

  void onInput() override { poll(); }

  void start(const std::shared_ptr<HttpRequest>& r, double timeout) {
    attach();
    const int ms = static_cast<int>((timeout > 0.0 ? timeout : defaultTimeout) * 1000.0);
    const int id = pindrift_http_start(r->post_ ? "POST" : "GET", r->url_.c_str(), r->postData_.data(),
                                       r->post_ ? static_cast<int>(r->postData_.size()) : -1, ms, MAX_ANSWER_BYTES);
    r->easy_ = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    active.push_back(r);
  }

  void poll() {
    // finish() drops requests from the list, so walk a copy.
    auto now = active;
    for (auto& r : now) {
      if (!r->easy_) continue;
      const int id = idOf(r->easy_);
      int status = 0, length = 0;
      const int state = pindrift_http_poll(id, &status, &length);
      if (state == 0) continue;
      r->status_ = status;
      std::string text(static_cast<size_t>(std::max(0, length)), '\0');
      pindrift_http_read(id, text.data(), length);
      if (state == 2) {
        r->finish(true, text.empty() ? "network error" : text);
      } else if (status >= 400) {
        r->body_ = std::move(text);
        r->finish(true, "HTTP " + std::to_string(status));
      } else {
        r->body_ = std::move(text);
        r->finish(false, "");
      }
    }
  }

  void release(HttpRequest* r) {
    if (r->easy_) {
      pindrift_http_drop(idOf(r->easy_));
      r->easy_ = nullptr;
    }
    auto it = std::find_if(active.begin(), active.end(), [r](auto& p) { return p.get() == r; });
    if (it != active.end()) {
      auto keep = std::move(*it);  // the request must outlive this call
      active.erase(it);
    }
  }
};

std::shared_ptr<HttpRequest> HttpRequest::get(const std::string& url, double timeoutSeconds) {
  std::shared_ptr<HttpRequest> r(new HttpRequest);
  r->url_ = url;
  Impl::get().start(r, timeoutSeconds);
  return r;
}

std::shared_ptr<HttpRequest> HttpRequest::postForm(const std::string& url, const Form& fields,
                                                   double timeoutSeconds) {
  std::shared_ptr<HttpRequest> r(new HttpRequest);
  r->url_ = url;
  std::string data;
  for (auto& [k, v] : fields) {
    if (!data.empty()) data += '&';
    data += formEscape(k) + '=' + formEscape(v);
  }
  r->postData_ = std::move(data);
  r->post_ = true;
  Impl::get().start(r, timeoutSeconds);
  return r;
}

void HttpRequest::setDefaultTimeout(double seconds) {
  if (seconds > 0.0) Impl::get().defaultTimeout = seconds;
}
double HttpRequest::defaultTimeout() { return Impl::get().defaultTimeout; }
void HttpRequest::pollAll() { Impl::get().poll(); }
// The browser cannot be waited on from the main thread; the next frame polls.
void HttpRequest::waitForActivity(int) { Impl::get().poll(); }
int HttpRequest::inFlight() { return static_cast<int>(Impl::get().active.size()); }

void HttpRequest::abort() {
  if (!done_) finish(true, "aborted");
}

void HttpRequest::finish(bool error, std::string text) {
  error_ = error;
  errorText_ = std::move(text);
  done_ = true;
  Impl::get().release(this);
}

HttpRequest::~HttpRequest() {
  if (easy_) pindrift_http_drop(idOf(easy_));
}

}  // namespace pf
