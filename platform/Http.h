#pragma once
// HTTP requests on libcurl's multi interface, polled once per frame on the
// main thread (a module of the running engine), so nothing blocks the game.
// A request is something a task can wait for: co_await pf::request(*r).
// Every request has a time limit (20 s unless told otherwise); running out
// of it is reported as a failure, never as an endless wait.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Task.h"

namespace pf {

class HttpRequest : public Pending {
 public:
  using Form = std::vector<std::pair<std::string, std::string>>;

  /// Starts a GET of url. timeoutSeconds <= 0 takes the default time limit.
  static std::shared_ptr<HttpRequest> get(const std::string& url, double timeoutSeconds = 0.0);
  /// Starts a POST of the fields URL-encoded in the given order.
  static std::shared_ptr<HttpRequest> postForm(const std::string& url, const Form& fields,
                                               double timeoutSeconds = 0.0);

  /// Time limit of requests started without one, seconds (20 by default).
  static void setDefaultTimeout(double seconds);
  static double defaultTimeout();
  /// Polls the transfers now (the engine also does it once per frame).
  static void pollAll();
  /// Waits up to ms milliseconds for network activity, then polls; for
  /// loops that have nothing else to do but wait (tests, tools).
  static void waitForActivity(int ms);
  /// Transfers not yet finished.
  static int inFlight();

  bool isDone() const override { return done_; }
  /// A network failure, time-out, refused connection or HTTP status >= 400.
  bool error() const { return error_; }
  /// What went wrong, empty when nothing did.
  const std::string& errorText() const { return errorText_; }
  /// HTTP status of the answer (0 when none came).
  long status() const { return status_; }
  const std::string& body() const { return body_; }
  const std::string& url() const { return url_; }
  /// Stops the transfer; it finishes at once as an error "aborted".
  void abort();

  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  struct Impl;

 private:
  HttpRequest() = default;
  friend struct Impl;
  void finish(bool error, std::string text);

  std::string url_;
  std::string postData_;
  std::string body_;
  std::string errorText_;
  long status_ = 0;
  bool error_ = false;
  bool done_ = false;
  bool post_ = false;
  void* easy_ = nullptr;  // CURL*, owned while in flight
};

}  // namespace pf
