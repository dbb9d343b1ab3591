// The native transport of HttpRequest: libcurl's multi interface, polled once
// per frame from the engine's input step, so nothing blocks the game.
#include <curl/curl.h>

#include <algorithm>
#include <vector>

#include "platform/Engine.h"
#include "platform/http/Transport.h"

namespace pf {
namespace {

// One multi handle for the whole program; the engine's frame polls it.
struct CurlClient : PolledTransport {
  CURLM* multi = nullptr;

  CurlClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
  }

  static CurlClient& get() {
    static CurlClient* s = new CurlClient;  // never destroyed: requests may outlive statics
    return *s;
  }

  void onInput() override { poll(); }

  static size_t onData(char* data, size_t size, size_t n, void* user) {
    // Returning less than was given stops the transfer with a write error.
    return HttpRequest::Impl::take(*static_cast<HttpRequest*>(user), data, size * n) ? size * n : 0;
  }

  void start(const std::shared_ptr<HttpRequest>& r, double timeout) {
    attach();
    CURL* c = curl_easy_init();
    if (!c || !multi) {
      if (c) curl_easy_cleanup(c);
      HttpRequest::Impl::ended(*r, 0, "could not start an HTTP transfer");
      return;
    }
    const long ms = static_cast<long>(timeout * 1000.0);
    curl_easy_setopt(c, CURLOPT_URL, r->url().c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms);
    // An announced length past the limit fails before any byte is kept.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r->maxAnswerBytes()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlClient::onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(c, CURLOPT_PRIVATE, r.get());
    if (const std::string* post = HttpRequest::Impl::postData(*r)) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(post->size()));
      curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, post->c_str());
    }
    if (curl_multi_add_handle(multi, c) != CURLM_OK) {
      curl_easy_cleanup(c);
      HttpRequest::Impl::ended(*r, 0, "could not start an HTTP transfer");
      return;
    }
    HttpRequest::Impl::handle(*r) = c;
    active.push_back(r);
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
      long status = 0;
      curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      if (code == CURLE_FILESIZE_EXCEEDED) HttpRequest::Impl::tooLarge(*r);
      std::string failure;
      if (code == CURLE_OPERATION_TIMEDOUT) failure = "timed out: " + std::string(curl_easy_strerror(code));
      else if (code != CURLE_OK) failure = curl_easy_strerror(code);
      HttpRequest::Impl::ended(*r, status, failure);
    }
  }

  // Detaches the transfer and drops our hold on the request.
  void release(HttpRequest& r) {
    if (void*& h = HttpRequest::Impl::handle(r)) {
      curl_multi_remove_handle(multi, static_cast<CURL*>(h));
      curl_easy_cleanup(static_cast<CURL*>(h));
      h = nullptr;
    }
    forget(r);
  }
};

}  // namespace

void HttpRequest::Impl::start(const std::shared_ptr<HttpRequest>& r, double timeoutSeconds) {
  CurlClient::get().start(r, timeoutSeconds);
}
void HttpRequest::Impl::release(HttpRequest& r) { CurlClient::get().release(r); }
void HttpRequest::Impl::poll() { CurlClient::get().poll(); }
void HttpRequest::Impl::waitForActivity(int ms) {
  CurlClient& c = CurlClient::get();
  if (c.active.empty()) return;
  curl_multi_poll(c.multi, nullptr, 0, ms, nullptr);
  c.poll();
}
int HttpRequest::Impl::inFlight() { return static_cast<int>(CurlClient::get().active.size()); }

}  // namespace pf
