#include "server/ScoreServer.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>
#include <unordered_map>

#include "server/WebRoot.h"

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;

// The request line and headers of one request; the body has --max-body.
constexpr size_t HEADER_ALLOWANCE = 16 * 1024;

Fields firstValues(const httplib::Params& p) {
  Fields f;
  for (auto& [k, v] : p) f.emplace(k, v);  // emplace keeps the first of repeated keys
  return f;
}

// Why host:port cannot be bound, found by trying it the way the server does.
std::string whyNoBind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list); rc != 0)
    return gai_strerror(rc);
  std::string why = "cannot bind";
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const bool bound = ::bind(fd, a->ai_addr, a->ai_addrlen) == 0;
    const int err = errno;
    close(fd);
    if (bound) {
      why = "the port was busy for a moment";
      break;
    }
    why = err == EADDRINUSE ? "the port is already in use (another server?)" : std::strerror(err);
  }
  freeaddrinfo(list);
  return why;
}

void reply(httplib::Response& res, const Outcome& o) {
  res.status = o.status;
  res.set_content(o.text, "text/plain; charset=utf-8");
}

// What the connection's thread knows of the request it is reading, for the
// handlers that answer it (the library runs them on that same thread).
struct RequestState {
  bool timedOut = false;     // the request's deadline passed while it was read
  bool overLimit = false;    // it held more bytes than a request may
  bool headersDone = false;
  bool closeAfter = false;   // part of it is left unread: close once answered
};
thread_local RequestState* t_request = nullptr;

std::string numericName(const sockaddr_storage& a, socklen_t len, int* port) {
  char host[NI_MAXHOST] = "", serv[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "";
  if (port) *port = std::atoi(serv);
  return host;
}

std::string peerAddress(int sock, int* port = nullptr) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "";
  return numericName(a, len, port);
}

int waitFor(int fd, short events, Clock::time_point until) {
  for (;;) {
    // Rounded up, so a wait for a deadline never ends just before it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 60000)));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && left > 60000) continue;
    return r;
  }
}

// A connection's socket as the HTTP library reads it: buffered, and every
// read of a request held to that request's deadline and byte allowance.
// Running out of either reads as the end of the stream, so the library
// answers with what it has (the error handler then says which limit it was).
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(int sock, std::chrono::microseconds readTimeout, std::chrono::microseconds writeTimeout)
      : fd_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

  void begin(Clock::time_point deadline, RequestState* state) {
    deadline_ = deadline;
    state_ = state;
    left_ = HEADER_ALLOWANCE;
  }
  void allow(size_t bytes) { left_ = bytes; }
  /// Waits until a request's first byte is there; false when the time ran
  /// out or the peer closed.
  bool waitForRequest(Clock::time_point until) { return pos_ < len_ || fill(until) > 0; }

  bool is_readable() const override { return pos_ < len_ || waitFor(fd_, POLLIN, Clock::now()) > 0; }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, Clock::now() + writeTimeout_) > 0; }

  ssize_t read(char* ptr, size_t size) override {
    if (left_ == 0) {
      state_->overLimit = true;
      return 0;
    }
    if (pos_ == len_) {
      const ssize_t n = fill(std::min(deadline_, Clock::now() + readTimeout_));
      if (n <= 0) {
        if (Clock::now() < deadline_) return n < 0 ? -1 : 0;
        state_->timedOut = true;
        return 0;
      }
    }
    const size_t n = std::min({size, len_ - pos_, left_});
    std::copy_n(buf_ + pos_, n, ptr);
    pos_ += n;
    left_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (waitFor(fd_, POLLOUT, Clock::now() + writeTimeout_) <= 0) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = peerAddress(fd_, &port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ip = getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? numericName(a, len, &port) : "";
  }
  socket_t socket() const override { return fd_; }

 private:
  // Reads what the socket has into the buffer: the byte count, 0 when the
  // peer closed, -1 on an error or when until passed first.
  ssize_t fill(Clock::time_point until) {
    pos_ = len_ = 0;
    if (waitFor(fd_, POLLIN, until) <= 0) return -1;
    ssize_t n;
    do n = ::recv(fd_, buf_, sizeof buf_, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) len_ = static_cast<size_t>(n);
    return n;
  }

  int fd_;
  std::chrono::microseconds readTimeout_, writeTimeout_;
  Clock::time_point deadline_ = Clock::time_point::max();
  RequestState* state_ = nullptr;
  size_t left_ = HEADER_ALLOWANCE;
  char buf_[4096];
  size_t pos_ = 0, len_ = 0;
};

// Why a request's body will not be read, from its headers alone (status 0:
// it will). Only a body with one plain Content-Length within the limit is
// read: a chunked or compressed one could grow past any limit before the
// library checks it, and a body the library skips would be read as the
// next request.
Outcome bodyRefusal(const httplib::Request& req, size_t maxBody) {
  const bool takesBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                         req.method == "PRI" || req.method == "DELETE";
  if (req.has_header("Transfer-Encoding")) return {411, "length required: send the body with a Content-Length"};
  const size_t lengths = req.get_header_value_count("Content-Length");
  if (lengths > 1) return {400, "more than one Content-Length"};
  uint64_t length = 0;
  if (lengths == 1) {
    const std::string v = req.get_header_value("Content-Length");
    if (v.empty() || v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos)
      return {400, "bad Content-Length"};
    length = std::stoull(v);
  } else if (takesBody && req.method != "DELETE") {
    return {411, "length required: send the body with a Content-Length"};
  }
  if (length > maxBody) return {413, "body too long"};
  if (length > 0 && !takesBody) return {400, "this request takes no body"};
  if (req.has_header("Content-Encoding") && strcasecmp(req.get_header_value("Content-Encoding").c_str(), "identity"))
    return {415, "compressed bodies are not taken"};
  return {0, ""};
}

// The library's server with its connections handled here: an address
// holds at most a few of them at once (the others are refused at once, so a
// thread is kept free for everyone else), and each request is read through a
// GuardedStream.
class GuardedHttp : public httplib::Server {
 public:
  GuardedHttp(int maxPerAddress, std::chrono::milliseconds requestTimeout, size_t maxBody)
      : maxPerAddress_(maxPerAddress), requestTimeout_(requestTimeout), maxBody_(maxBody) {}

  /// The library listens with a backlog of 5: a burst of players connecting
  /// at once would see their connections dropped and retried a second
  /// later. Listening again on the bound socket widens the queue.
  void widenBacklog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    const std::string address = peerAddress(sock);
    if (!admit(address)) {
      // Refused without lingering: a flood of these must not hold threads.
      static const char refusal[] =
          "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 38\r\n"
          "Connection: close\r\n\r\ntoo many connections from this address";
      [[maybe_unused]] const ssize_t n = ::send(sock, refusal, sizeof refusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(sock);
      return false;
    }
    bool cutOff = false;
    const bool ret = serve(sock, cutOff);
    if (cutOff) lingeringClose(sock);
    else ::close(sock);
    release(address);
    return ret;
  }

  // Closing with unread bytes from the peer resets the connection, and the
  // reset can overtake the answer just sent (a 408 to a client still
  // sending): so after a request that was cut off, the answer is followed
  // by the end of the stream, and what the peer still sends is read for a
  // moment and dropped.
  static void lingeringClose(int sock) {
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    char buf[4096];
    for (size_t dropped = 0; dropped < 65536 && waitFor(sock, POLLIN, until) > 0;) {
      const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
      if (n <= 0) break;
      dropped += static_cast<size_t>(n);
    }
    ::close(sock);
  }

  // Serves the connection's requests; cutOff tells that the last one was
  // answered before it was read to its end.
  bool serve(int sock, bool& cutOff) {
    using std::chrono::seconds, std::chrono::microseconds;
    GuardedStream strm(sock, seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                       seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
    RequestState state;
    t_request = &state;
    bool ret = false;
    // The first request's time runs from the connection's start, later
    // ones' from their first byte; between requests a connection may idle
    // for the keep-alive time.
    auto deadline = Clock::now() + requestTimeout_;
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
      const bool first = left == keep_alive_max_count_;
      const auto idle = Clock::now() + seconds(keep_alive_timeout_sec_);
      if (!strm.waitForRequest(first ? std::min(deadline, idle) : idle)) break;
      if (!first) deadline = Clock::now() + requestTimeout_;
      state = {};
      strm.begin(deadline, &state);
      bool closed = false;
      ret = process_request(strm, left == 1, closed, [&](httplib::Request& req) {
        state.headersDone = true;
        strm.allow(maxBody_);
        // Ranges are the web root's to answer, within its files; the
        // library's own would slice answers unchecked.
        req.ranges.clear();
      });
      cutOff = state.closeAfter;
      if (!ret || closed || state.closeAfter) break;
    }
    t_request = nullptr;
    return ret;
  }

  bool admit(const std::string& address) {
    std::lock_guard<std::mutex> l(mutex_);
    int& n = open_[address];
    if (n >= maxPerAddress_) {
      if (n == 0) open_.erase(address);
      return false;
    }
    ++n;
    return true;
  }
  void release(const std::string& address) {
    std::lock_guard<std::mutex> l(mutex_);
    auto it = open_.find(address);
    if (it != open_.end() && --it->second <= 0) open_.erase(it);
  }

  const int maxPerAddress_;
  const std::chrono::milliseconds requestTimeout_;
  const size_t maxBody_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> open_;
};

const char* statusText(int status) {
  switch (status) {
    case 404: return "not found";
    case 408: return "request took too long";
    case 411: return "length required";
    case 413: return "body too long";
    case 414: return "request line too long";
    case 416: return "range not satisfiable";
    case 431: return "headers too long";
    default: return "bad request";
  }
}

}  // namespace

ScoreServer::ScoreServer(ScoreService& service, ServerConfig cfg) : service_(service), cfg_(std::move(cfg)) {
  const int threads =
      cfg_.threads > 0 ? cfg_.threads : std::max(64, 4 * static_cast<int>(std::thread::hardware_concurrency()));
  // One address never holds more than half the threads, so the others are
  // answered whatever it does.
  const int perAddress = std::clamp(cfg_.maxConnectionsPerAddress, 1, std::max(1, threads / 2));
  http_ = std::make_unique<GuardedHttp>(perAddress, std::chrono::milliseconds(std::max(1, cfg_.requestTimeoutMs)),
                                        cfg_.maxBody);
  httplib::Server& s = *http_;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_payload_max_length(cfg_.maxBody);
  // SO_REUSEADDR only: a restart may take the port from connections still in
  // TIME_WAIT, but a second server is refused (the library's default
  // SO_REUSEPORT would let it share the port and split the table in two).
  s.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Each kept-alive connection holds a thread while it is open, so there are
  // plenty of threads; small answers go out at once rather than waiting on
  // the peer's delayed acknowledgement.
  s.set_keep_alive_max_count(1000);
  s.set_tcp_nodelay(true);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const Outcome refused = bodyRefusal(req, cfg_.maxBody);
    if (refused.status == 0) return httplib::Server::HandlerResponse::Unhandled;
    reply(res, refused);
    res.set_header("Connection", "close");
    if (t_request) t_request->closeAfter = true;
    return httplib::Server::HandlerResponse::Handled;
  });
  s.Get("/games/highscores/get-scores.php", [this](const httplib::Request& req, httplib::Response& res) {
    reply(res, service_.getScores(firstValues(req.params)));
  });
  s.Post("/games/highscores/submit-score.php", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0) {
      reply(res, {415, "form expected"});
      return;
    }
    // httplib fills params from a URL-encoded body; query keys would mix in,
    // so the form is parsed from the body alone.
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    reply(res, service_.submit(firstValues(form), req.remote_addr));
  });
  s.Get("/health", [this](const httplib::Request&, httplib::Response& res) { reply(res, service_.health()); });
  s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(service_.metrics(), "text/plain; version=0.0.4");
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A request cut off by a limit is answered as such, and the connection
    // closed: the rest of it is still on the way.
    if (RequestState* st = t_request; st && (st->timedOut || st->overLimit)) {
      res.status = st->timedOut ? 408 : st->headersDone ? 413 : res.status == 414 ? 414 : 431;
      res.body.clear();
      res.set_header("Connection", "close");
      st->closeAfter = true;
    }
    if (res.body.empty()) res.set_content(statusText(res.status), "text/plain; charset=utf-8");
  });
  // Last: the web build's files take every path the table does not.
  if (!cfg_.allowOrigin.empty()) allowOrigin(s, cfg_.allowOrigin);
  if (!cfg_.webRoot.empty()) serveWebRoot(s, cfg_.webRoot);
}

ScoreServer::~ScoreServer() { stop(); }

int ScoreServer::bind() {
  const int port = cfg_.port == 0 ? http_->bind_to_any_port(cfg_.host)
                                  : (http_->bind_to_port(cfg_.host, cfg_.port) ? cfg_.port : -1);
  if (port > 0) static_cast<GuardedHttp&>(*http_).widenBacklog();
  bindError_ = port < 0 ? whyNoBind(cfg_.host, cfg_.port) : "";
  return port;
}

void ScoreServer::run() {
  runEntered_ = true;
  if (!stopRequested_) http_->listen_after_bind();
  runExited_ = true;
}

void ScoreServer::stop() {
  stopRequested_ = true;
  if (!http_ || !runEntered_ || runExited_) return;  // run() sees the request itself
  // The library's stop() does nothing until its accept loop runs: wait for
  // the loop, so a stop right after run() began is not lost.
  while (!http_->is_running() && !runExited_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  http_->stop();
}

}  // namespace scores
