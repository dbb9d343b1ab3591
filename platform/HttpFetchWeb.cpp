// The browser's transport of HttpRequest: the page's fetch (web/library.js),
// polled once per frame from the engine's input step like libcurl's is on the
// desktop. The browser keeps its own connections and cookies; the time limit
// is enforced in the page (an aborted fetch), the answer limit both there
// and in HttpRequest.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Engine.h"
#include "platform/http/Transport.h"

extern "C" {
int pindrift_http_start(const char* method, const char* url, const char* body, int bodyLen, int timeoutMs,
                        int maxBytes);
int pindrift_http_poll(int id, int* status, int* length);
void pindrift_http_read(int id, char* dst, int capacity);
void pindrift_http_drop(int id);
}

namespace pf {
namespace {

// pindrift_http_poll's answers.
enum { IN_FLIGHT = 0, ANSWERED = 1, FAILED = 2, TOO_LARGE = 3 };

int idOf(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

struct FetchClient : PolledTransport {

  static FetchClient& get() {
    static FetchClient* s = new FetchClient;  // never destroyed: requests may outlive statics
    return *s;
  }

  void onInput() override { poll(); }

  void start(const std::shared_ptr<HttpRequest>& r, double timeout) {
    attach();
    const std::string* post = HttpRequest::Impl::postData(*r);
    const int limit = static_cast<int>(std::min<size_t>(r->maxAnswerBytes(), INT32_MAX));
    const int id = pindrift_http_start(post ? "POST" : "GET", r->url().c_str(), post ? post->data() : nullptr,
                                       post ? static_cast<int>(post->size()) : -1,
                                       static_cast<int>(timeout * 1000.0), limit);
    HttpRequest::Impl::handle(*r) = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    active.push_back(r);
  }

  void poll() {
    // Ending a request drops it from the list, so walk a copy.
    const auto now = active;
    for (const auto& r : now) {
      void* h = HttpRequest::Impl::handle(*r);
      if (!h) continue;
      int status = 0, length = 0;
      const int state = pindrift_http_poll(idOf(h), &status, &length);
      if (state == IN_FLIGHT) continue;
      std::string bytes(static_cast<size_t>(std::max(0, length)), '\0');
      pindrift_http_read(idOf(h), bytes.data(), length);
      if (state == TOO_LARGE) {
        HttpRequest::Impl::tooLarge(*r);
        HttpRequest::Impl::ended(*r, status, "");
      } else if (state == FAILED) {
        HttpRequest::Impl::ended(*r, status, bytes.empty() ? "network error" : bytes);
      } else {
        HttpRequest::Impl::take(*r, bytes.data(), bytes.size());
        HttpRequest::Impl::ended(*r, status, "");
      }
    }
  }

  // Forgets the transfer (a fetch still in flight is aborted in the page).
  void release(HttpRequest& r) {
    if (void*& h = HttpRequest::Impl::handle(r)) {
      pindrift_http_drop(idOf(h));
      h = nullptr;
    }
    forget(r);
  }
};

}  // namespace

void HttpRequest::Impl::start(const std::shared_ptr<HttpRequest>& r, double timeoutSeconds) {
  FetchClient::get().start(r, timeoutSeconds);
}
void HttpRequest::Impl::release(HttpRequest& r) { FetchClient::get().release(r); }
void HttpRequest::Impl::poll() { FetchClient::get().poll(); }
// The main thread cannot wait on the browser; the next frame polls.
void HttpRequest::Impl::waitForActivity(int) { FetchClient::get().poll(); }
int HttpRequest::Impl::inFlight() { return static_cast<int>(FetchClient::get().active.size()); }

}  // namespace pf
