#pragma once
// HTTP requests on libcurl's multi interface, polled once per frame on the
// main thread (a module of the running engine), so nothing blocks the game.
// A request is something a task can wait for: co_await pf::request(*r).
// Every request has a time limit (20 s unless told otherwise); running out
// of it is reported as a failure, never as an endless wait. Every request
// also has an answer limit (1 MB unless told otherwise): a server sending
// more fails the request at once instead of filling the memory. Only a 2xx
// status is success. These rules live here, above the transport, so every
// back end (libcurl in HttpCurl.cpp, a browser's fetch) keeps them.
// Engine interface: game code may include this header.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Task.h"

namespace pf {

class HttpRequest : public Pending {
 public:
  using Form = std::vector<std::pair<std::string, std::string>>;

  /// Longest answer body a request accepts unless told otherwise, bytes.
  static constexpr size_t DEFAULT_MAX_ANSWER = size_t{1} << 20;

  /// Starts a GET of url. timeoutSeconds <= 0 takes the default time limit;
  /// maxAnswerBytes 0 takes DEFAULT_MAX_ANSWER.
  static std::shared_ptr<HttpRequest> get(const std::string& url, double timeoutSeconds = 0.0,
                                          size_t maxAnswerBytes = 0);
  /// Starts a POST of the fields URL-encoded in the given order.
  static std::shared_ptr<HttpRequest> postForm(const std::string& url, const Form& fields,
                                               double timeoutSeconds = 0.0, size_t maxAnswerBytes = 0);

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
  /// A network failure, time-out, refused connection, an answer over the
  /// request's limit, or an HTTP status outside 200 to 299.
  bool error() const { return error_; }
  /// What went wrong, empty when nothing did.
  const std::string& errorText() const { return errorText_; }
  /// HTTP status of the answer (0 when none came).
  long status() const { return status_; }
  const std::string& body() const { return body_; }
  const std::string& url() const { return url_; }
  /// Longest answer body this request accepts, bytes.
  size_t maxAnswerBytes() const { return maxAnswer_; }
  /// Stops the transfer; it finishes at once as an error "aborted".
  void abort();

  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  /// The transport back end (platform/http/Transport.h).
  struct Impl;

 private:
  HttpRequest() = default;
  static std::shared_ptr<HttpRequest> make(const std::string& url, size_t maxAnswerBytes);
  // The rules every back end applies: answer bytes go through takeAnswer
  // (false once past the limit: the transfer must stop), and the end of a
  // transfer through transferEnded (failure empty when the transfer itself
  // worked), which decides success.
  bool takeAnswer(const char* data, size_t n);
  void transferEnded(long status, const std::string& failure);
  void finish(bool error, std::string text);

  std::string url_;
  std::string postData_;
  std::string body_;
  std::string errorText_;
  long status_ = 0;
  size_t maxAnswer_ = DEFAULT_MAX_ANSWER;
  bool overLimit_ = false;
  bool error_ = false;
  bool done_ = false;
  bool post_ = false;
  void* transfer_ = nullptr;  // the back end's handle, owned while in flight
};

}  // namespace pf
