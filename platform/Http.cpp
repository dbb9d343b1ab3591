#include "platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace pf {

// One multi handle for the whole program; the engine's frame polls it.
struct HttpRequest::Impl : Module {
  CURLM* multi = nullptr;
  std::vector<std::shared_ptr<HttpRequest>> active;
  double defaultTimeout = 20.0;
  Engine* engine = nullptr;
  std::weak_ptr<int> alive;  // expires with the engine we registered with

  Impl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
  }

  static Impl& get() {
    static Impl* s = new Impl;  // never destroyed: requests may outlive statics
    return *s;
  }

  // Registers with the running engine (a new engine may reuse the old one's
  // address, so a token held by its listener list tells them apart).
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
    CURL* c = curl_easy_init();
    if (!c || !multi) {
      r->finish(true, "could not start an HTTP transfer");
      return;
    }
    const long ms = static_cast<long>((timeout > 0.0 ? timeout : defaultTimeout) * 1000.0);
    curl_easy_setopt(c, CURLOPT_URL, r->url_.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(c, CURLOPT_PRIVATE, r.get());
    if (r->post_) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->postData_.size()));
      curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, r->postData_.c_str());
    }
    if (curl_multi_add_handle(multi, c) != CURLM_OK) {
      curl_easy_cleanup(c);
      r->finish(true, "could not start an HTTP transfer");
      return;
    }
    r->easy_ = c;
    active.push_back(r);
  }

  static size_t onData(char* data, size_t size, size_t n, void* user) {
    static_cast<HttpRequest*>(user)->body_.append(data, size * n);
    return size * n;
  }

  void poll() {
    if (active.empty()) return;
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      HttpRequest* r = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
      if (!r) continue;
      const CURLcode code = m->data.result;
      curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &r->status_);
      if (code == CURLE_OPERATION_TIMEDOUT) {
        r->finish(true, "timed out: " + std::string(curl_easy_strerror(code)));
      } else if (code != CURLE_OK) {
        r->finish(true, curl_easy_strerror(code));
      } else if (r->status_ >= 400) {
        r->finish(true, "HTTP " + std::to_string(r->status_));
      } else {
        r->finish(false, "");
      }
    }
  }

  // Detaches the transfer and drops our hold on the request.
  void release(HttpRequest* r) {
    if (r->easy_) {
      curl_multi_remove_handle(multi, static_cast<CURL*>(r->easy_));
      curl_easy_cleanup(static_cast<CURL*>(r->easy_));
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
    char* ek = curl_easy_escape(nullptr, k.c_str(), static_cast<int>(k.size()));
    char* ev = curl_easy_escape(nullptr, v.c_str(), static_cast<int>(v.size()));
    if (!data.empty()) data += '&';
    data += ek ? ek : "";
    data += '=';
    data += ev ? ev : "";
    curl_free(ek);
    curl_free(ev);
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

void HttpRequest::waitForActivity(int ms) {
  Impl& impl = Impl::get();
  if (impl.active.empty()) return;
  curl_multi_poll(impl.multi, nullptr, 0, ms, nullptr);
  impl.poll();
}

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
  if (easy_) {
    // Only reached at exit with transfers still open.
    curl_multi_remove_handle(Impl::get().multi, static_cast<CURL*>(easy_));
    curl_easy_cleanup(static_cast<CURL*>(easy_));
  }
}

}  // namespace pf
