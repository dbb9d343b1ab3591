// What every HTTP back end shares: building requests, the form encoding, the
// time and answer limits, and what counts as success.
#include "platform/Http.h"

#include <algorithm>

#include "platform/http/Transport.h"

namespace pf {
namespace {

// Read when a request starts, so a change leaves transfers already running with their old limit.
double g_defaultTimeout = 20.0;

// RFC 3986 percent-encoding: letters, digits and -._~ stay, every other byte
// becomes %XX (what servers decode from application/x-www-form-urlencoded).
std::string urlEncode(const std::string& s) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Unsigned, because a negative char would make c >> 4 index outside HEX. A space (0x20) becomes
  // %20, and the UTF-8 bytes C3 A9 become %C3%A9.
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

double timeoutOrDefault(double t) { return t > 0.0 ? t : g_defaultTimeout; }

}  // namespace

std::shared_ptr<HttpRequest> HttpRequest::make(const std::string& url, size_t maxAnswerBytes) {
  std::shared_ptr<HttpRequest> r(new HttpRequest);
  r->url_ = url;
  r->maxAnswer_ = maxAnswerBytes > 0 ? maxAnswerBytes : DEFAULT_MAX_ANSWER;
  return r;
}

std::shared_ptr<HttpRequest> HttpRequest::get(const std::string& url, double timeoutSeconds, size_t maxAnswerBytes) {
  auto r = make(url, maxAnswerBytes);
  Impl::start(r, timeoutOrDefault(timeoutSeconds));
  return r;
}

std::shared_ptr<HttpRequest> HttpRequest::postForm(const std::string& url, const Form& fields, double timeoutSeconds,
                                                   size_t maxAnswerBytes) {
  auto r = make(url, maxAnswerBytes);
  std::string data;
  for (auto& [k, v] : fields) {
    // Every field adds at least "=", so data is empty only before the first one. {a, "1 2"}, {b,
    // "x"} gives a=1%202&b=x.
    if (!data.empty()) data += '&';
    data += urlEncode(k);
    data += '=';
    data += urlEncode(v);
  }
  // The body and the flag must be in place before Impl::start, which picks the method and hands
  // over the body.
  r->postData_ = std::move(data);
  r->post_ = true;
  Impl::start(r, timeoutOrDefault(timeoutSeconds));
  return r;
}

void HttpRequest::setDefaultTimeout(double seconds) {
  if (seconds > 0.0) g_defaultTimeout = seconds;
}
double HttpRequest::defaultTimeout() { return g_defaultTimeout; }
void HttpRequest::pollAll() { Impl::poll(); }
void HttpRequest::waitForActivity(int ms) { Impl::waitForActivity(ms); }
int HttpRequest::inFlight() { return Impl::inFlight(); }

bool HttpRequest::takeAnswer(const char* data, size_t n) {
  // body_ never exceeds maxAnswer_, so the subtraction cannot wrap, whereas adding n could
  // overflow. With a limit of 100 and 90 held, 10 more bytes fit and 11 do not. The flag sticks,
  // so a smaller later piece is refused too.
  if (overLimit_ || n > maxAnswer_ - body_.size()) {
    overLimit_ = true;
    return false;
  }
  body_.append(data, n);
  return true;
}

void HttpRequest::transferEnded(long status, const std::string& failure) {
  // The first ending stands; one reported after abort() changes nothing.
  if (done_) return;
  status_ = status;
  // Tested before failure, since stopping an oversized transfer makes libcurl report a write error
  // that would hide the real reason. The partial body is freed.
  if (overLimit_) {
    body_.clear();
    body_.shrink_to_fit();
    finish(true, "answer larger than " + std::to_string(maxAnswer_) + " bytes");
  } else if (!failure.empty()) {
    finish(true, failure);
  } else if (status < 200 || status > 299) {
    // A redirect's or an error page's body is not the answer asked for.
    finish(true, "HTTP " + std::to_string(status));
  } else {
    finish(false, "");
  }
}

void HttpRequest::abort() {
  if (!done_) finish(true, "aborted");
}

void HttpRequest::finish(bool error, std::string text) {
  error_ = error;
  errorText_ = std::move(text);
  done_ = true;
  // Must stay last: release may drop the final reference and destroy this request, so no member
  // may be touched afterwards.
  Impl::release(*this);
}

HttpRequest::~HttpRequest() {
  // Only reached at exit with transfers still open.
  if (transfer_) Impl::release(*this);
}

// Registers the transport once per engine. The listener does nothing but hold the token, so alive_
// expires when the engine drops its listeners; that reveals a new engine even at the old one's
// address. With no engine running, transfers advance only through pollAll() or waitForActivity().
void PolledTransport::attach() {
  if (!Engine::exists()) return;
  Engine& e = Engine::get();
  if (engine_ == &e && !alive_.expired()) return;
  auto token = std::make_shared<int>(0);
  alive_ = token;
  e.addSceneLoadedListener(this, [token](const std::string&, LoadMode) {});
  e.addModule(this);
  engine_ = &e;
}

// The request may be destroyed when this returns, after the erase has finished with the list. One
// that was never listed, such as a failed start, is ignored.
void PolledTransport::forget(HttpRequest& r) {
  auto it = std::find_if(active.begin(), active.end(), [&r](auto& p) { return p.get() == &r; });
  if (it == active.end()) return;
  auto keep = std::move(*it);  // r may be owned only by this entry
  active.erase(it);
}

}  // namespace pf
