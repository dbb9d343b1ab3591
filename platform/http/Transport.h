#pragma once
// The transport under HttpRequest, one per platform (libcurl in
// platform/HttpCurl.cpp; a browser's fetch beside it). Engine-internal: game
// code uses platform/Http.h. A back end moves bytes and reports the end of a
// transfer; the answer limit, the 2xx rule and the error texts are
// HttpRequest's (platform/Http.cpp), so every back end behaves the same.
#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/Http.h"

namespace pf {

/// Base of a transport polled once a frame from the engine's input step. It
/// joins whichever engine runs when a request starts; a new engine may reuse
/// the old one's address, so a token held by the new engine's listener list
/// tells them apart.
class PolledTransport : public Module {
 public:
  /// Requests in flight; each is held here until its transfer is released.
  std::vector<std::shared_ptr<HttpRequest>> active;

 protected:
  void attach();
  /// Drops our hold on r (it must outlive the call that released it).
  void forget(HttpRequest& r);

 private:
  Engine* engine_ = nullptr;
  std::weak_ptr<int> alive_;  // expires with the engine we joined
};

struct HttpRequest::Impl {
  /// Starts the transfer of r (r->url(), postData(r)); on failure to start,
  /// ends it at once through ended().
  static void start(const std::shared_ptr<HttpRequest>& r, double timeoutSeconds);
  /// Stops and forgets r's transfer (finished or aborted); safe to call twice.
  static void release(HttpRequest& r);
  static void poll();
  static void waitForActivity(int ms);
  static int inFlight();

  // What a back end reads and reports.
  static const std::string* postData(const HttpRequest& r) { return r.post_ ? &r.postData_ : nullptr; }
  static void*& handle(HttpRequest& r) { return r.transfer_; }
  /// Answer bytes as they arrive; false once past the limit (stop the transfer).
  static bool take(HttpRequest& r, const char* data, size_t n) { return r.takeAnswer(data, n); }
  /// The server announced an answer past the limit before sending it.
  static void tooLarge(HttpRequest& r) { r.overLimit_ = true; }
  /// The transfer is over: status 0 when no answer came, failure empty when
  /// the transfer itself worked.
  static void ended(HttpRequest& r, long status, const std::string& failure) { r.transferEnded(status, failure); }
};

}  // namespace pf
