#include "server/ScoreServer.h"

#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <sstream>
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
  bool malformed = false;    // its head is not one the library reads as sent
  std::string head;          // the request line and headers as they came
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
  /// Bytes read from the socket that no request has taken yet.
  size_t buffered() const { return len_ - pos_; }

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
    if (!state_->headersDone) state_->head.append(buf_ + pos_, n);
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

bool tokenChar(unsigned char c) {
  return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool controlIn(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  return false;
}

// A head the library would read loosely is refused: a header name with white
// space (it would take "Content-Length : 5" for some other header and the
// body for the next request), a line without a colon or folded onto the
// last one, a line ending in a bare line feed, control characters.
bool wellFormedHead(std::string_view head) {
  size_t eol = head.find("\r\n");
  if (eol == std::string_view::npos || controlIn(head.substr(0, eol))) return false;
  for (size_t pos = eol + 2; pos < head.size();) {
    eol = head.find("\r\n", pos);
    if (eol == std::string_view::npos) return false;
    if (eol == pos) return true;  // the blank line that ends the head
    const std::string_view line = head.substr(pos, eol - pos);
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || controlIn(line.substr(colon + 1))) return false;
    for (unsigned char c : line.substr(0, colon))
      if (!tokenChar(c)) return false;
    pos = eol + 2;
  }
  return false;
}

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

// The library's server with its connections handled here. The library's
// accept loop hands each new socket over at once (its task queue runs
// nothing else); from then on a connection waiting for a request waits in
// one epoll set and holds no thread, and only a connection with bytes to
// read is given one of the workers. Every address holds at most a few
// connections, all of them together at most a total; near that total a
// waiting connection is given less and less time, and at it the one that
// waited longest makes room for the newcomer.
class GuardedHttp : public httplib::Server {
 public:
  struct Limits {
    int workers;
    int maxPerAddress;
    int maxTotal;
    std::chrono::milliseconds keepAlive, requestTimeout;
    size_t maxBody;
    std::vector<AddressBlock> trustProxy;
  };
  explicit GuardedHttp(Limits l) : limits_(std::move(l)) {
    new_task_queue = [this] { return new Handover(*this); };
  }

  /// The library listens with a backlog of 5: a burst of players connecting
  /// at once would see their connections dropped and retried a second
  /// later. Listening again on the bound socket widens the queue.
  void widenBacklog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
  }

 private:
  struct Conn {
    int fd = -1;
    std::string address;  // the per-address count it is in ("": none, a trusted proxy)
    Clock::time_point accepted, parkedAt;
    bool fresh = true;    // no request read yet
    bool parked = false;  // in the epoll set, waiting
    size_t served = 0;
    std::list<Conn*>::iterator slot;
  };

  // The library's task queue: runs the handover in the accept loop, and its
  // shutdown (when the loop ends) stops the workers.
  class Handover : public httplib::TaskQueue {
   public:
    explicit Handover(GuardedHttp& h) : h_(h) { h_.startHub(); }
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { h_.stopHub(); }

   private:
    GuardedHttp& h_;
  };

  static void refuse(int sock, const char* answer) {
    [[maybe_unused]] const ssize_t n = ::send(sock, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(sock);
  }

  // Runs in the accept loop: must never wait on a peer.
  bool process_and_close_socket(socket_t sock) override {
    // Refused without lingering: a flood of these must not hold anything.
    static const char tooMany[] =
        "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 38\r\n"
        "Connection: close\r\n\r\ntoo many connections from this address";
    static const char full[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 11\r\n"
        "Connection: close\r\n\r\nserver busy";
    std::string address = peerAddress(sock);
    // A proxy carries many players' connections: only the total holds it.
    if (inAny(limits_.trustProxy, address)) address.clear();
    std::unique_lock<std::mutex> l(mutex_);
    if (stopping_) {
      l.unlock();
      ::close(sock);
      return false;
    }
    // An address at its cap may wait a moment for one of its connections
    // to close: a client that opens a new connection per request often
    // connects again before the server has closed the last one.
    bool queued = false;
    if (!address.empty()) {
      auto it = perAddress_.find(address);
      if (it != perAddress_.end() && it->second >= limits_.maxPerAddress) {
        auto q = pending_.find(address);
        if (q != pending_.end() && q->second.size() >= static_cast<size_t>(limits_.maxPerAddress)) {
          l.unlock();
          refuse(sock, tooMany);
          return false;
        }
        queued = true;
      }
    }
    if (total_ >= limits_.maxTotal) {
      // Room for the newcomer: the longest idle connection goes, else one
      // that waits for its own address's turn (it would get a 429 soon);
      // only a server whose every connection is being answered is full.
      if (!waiting_.empty()) {
        dropLocked(waiting_.front());
      } else if (!dropOldestPendingLocked(tooMany)) {
        l.unlock();
        refuse(sock, full);
        return false;
      }
    }
    ++total_;
    if (queued) {
      pending_[address].push_back({sock, Clock::now()});
      wakeLocked();
      return true;
    }
    admitLocked(sock, std::move(address), Clock::now());
    return true;
  }

  // A counted connection (in total_) starts waiting for its first request.
  void admitLocked(int sock, std::string address, Clock::time_point accepted) {
    auto* c = new Conn;
    c->fd = sock;
    c->address = std::move(address);
    c->accepted = accepted;
    if (!c->address.empty()) ++perAddress_[c->address];
    if (!parkLocked(c, EPOLL_CTL_ADD)) closeLocked(c);
  }

  void wakeLocked() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
  }

  // The connection that has waited longest for its address's turn is refused;
  // false when none waits.
  bool dropOldestPendingLocked(const char* answer) {
    auto oldest = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
      if (oldest == pending_.end() || it->second.front().accepted < oldest->second.front().accepted) oldest = it;
    if (oldest == pending_.end()) return false;
    refuse(oldest->second.front().fd, answer);
    oldest->second.pop_front();
    if (oldest->second.empty()) pending_.erase(oldest);
    --total_;
    return true;
  }

  // Connections that waited for their address's turn too long are refused.
  void expirePendingLocked(Clock::time_point now) {
    static const char tooMany[] =
        "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 38\r\n"
        "Connection: close\r\n\r\ntoo many connections from this address";
    for (auto it = pending_.begin(); it != pending_.end();) {
      auto& q = it->second;
      while (!q.empty() && (stopping_ || q.front().accepted + PENDING_WAIT <= now)) {
        refuse(q.front().fd, tooMany);
        q.pop_front();
        --total_;
      }
      it = q.empty() ? pending_.erase(it) : std::next(it);
    }
  }

  // The wait a connection is allowed between requests: the keep-alive time
  // while under half the total is open, then shrinking to a tenth of a
  // second as the total nears.
  Clock::duration idleLimitLocked() const {
    const double load = static_cast<double>(total_) / limits_.maxTotal;
    const auto least = std::chrono::milliseconds(100);
    if (load <= 0.5) return limits_.keepAlive;
    const double k = std::clamp((1.0 - load) * 2.0, 0.0, 1.0);
    return std::max<Clock::duration>(least, std::chrono::duration_cast<Clock::duration>(limits_.keepAlive * k));
  }

  bool parkLocked(Conn* c, int op) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = c;
    if (::epoll_ctl(epoll_, op, c->fd, &ev) != 0) return false;
    c->parkedAt = Clock::now();
    c->parked = true;
    c->slot = waiting_.insert(waiting_.end(), c);
    return true;
  }
  void unparkLocked(Conn* c) {
    waiting_.erase(c->slot);
    c->parked = false;
  }
  void releaseLocked(Conn& c) {
    --total_;
    if (!c.address.empty()) {
      auto it = perAddress_.find(c.address);
      if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
      // The address's next waiting connection takes the place.
      auto q = pending_.find(c.address);
      if (q != pending_.end() && !stopping_) {
        const PendingConn next = q->second.front();
        q->second.pop_front();
        if (q->second.empty()) pending_.erase(q);
        admitLocked(next.fd, c.address, next.accepted);
      }
    }
    c.address.clear();
  }
  void closeLocked(Conn* c) {
    ::close(c->fd);
    releaseLocked(*c);
    delete c;
  }
  // A waiting connection closed from outside the epoll thread, which may
  // still hold its pointer from the last wait: it is freed there.
  void dropLocked(Conn* c) {
    unparkLocked(c);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
    ::close(c->fd);
    c->fd = -1;
    releaseLocked(*c);
    dropped_.push_back(c);
  }

  void startHub() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    stopping_ = false;
    waiter_ = std::thread([this] { waitLoop(); });
    for (int i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { workLoop(); });
  }

  void stopHub() {
    {
      std::lock_guard<std::mutex> l(mutex_);
      stopping_ = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    ready_cv_.notify_all();
    if (waiter_.joinable()) waiter_.join();
    for (auto& w : workers_) w.join();
    workers_.clear();
    std::lock_guard<std::mutex> l(mutex_);
    while (!waiting_.empty()) {
      Conn* c = waiting_.front();
      unparkLocked(c);
      closeLocked(c);
    }
    for (Conn* c : ready_) closeLocked(c);
    ready_.clear();
    for (auto& [address, q] : pending_)
      for (const PendingConn& p : q) ::close(p.fd);
    pending_.clear();
    for (Conn* c : dropped_) delete c;
    dropped_.clear();
    ::close(epoll_);
    ::close(wake_);
  }

  // The epoll thread: hands connections with bytes to read to the workers,
  // and closes those that waited too long.
  void waitLoop() {
    std::vector<epoll_event> events(256);
    for (;;) {
      int timeoutMs = 250;
      {
        std::lock_guard<std::mutex> l(mutex_);
        for (Conn* c : dropped_) delete c;
        dropped_.clear();
        if (stopping_) return;
        if (!waiting_.empty()) {
          const auto due = waiting_.front()->parkedAt + idleLimitLocked() - Clock::now();
          timeoutMs = static_cast<int>(std::clamp<long long>(
              std::chrono::ceil<std::chrono::milliseconds>(due).count(), 1, timeoutMs));
        }
        if (!pending_.empty()) timeoutMs = std::min(timeoutMs, 20);
      }
      const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeoutMs);
      std::lock_guard<std::mutex> l(mutex_);
      if (stopping_) return;
      size_t handed = 0;
      for (int i = 0; i < n; ++i) {
        auto* c = static_cast<Conn*>(events[static_cast<size_t>(i)].data.ptr);
        if (!c) {
          uint64_t v;
          [[maybe_unused]] const ssize_t r = ::read(wake_, &v, sizeof v);
          continue;
        }
        if (!c->parked) continue;  // dropped since the wait began
        unparkLocked(c);
        ready_.push_back(c);
        ++handed;
      }
      // One worker for each: waking them all would have most go back to
      // sleep empty-handed.
      for (size_t i = 0; i < std::min(handed, static_cast<size_t>(limits_.workers)); ++i) ready_cv_.notify_one();
      // Everyone waits the same time, so the longest waiting is first.
      const auto now = Clock::now();
      expirePendingLocked(now);
      const auto limit = idleLimitLocked();
      while (!waiting_.empty() && waiting_.front()->parkedAt + limit <= now) {
        Conn* c = waiting_.front();
        unparkLocked(c);
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
        closeLocked(c);
      }
    }
  }

  void workLoop() {
    for (;;) {
      Conn* c = nullptr;
      {
        std::unique_lock<std::mutex> l(mutex_);
        ready_cv_.wait(l, [&] { return stopping_ || !ready_.empty(); });
        if (stopping_) return;  // the rest are closed by stopHub
        c = ready_.front();
        ready_.pop_front();
      }
      bool cutOff = false;
      busy_.fetch_add(1, std::memory_order_relaxed);
      const bool keep = serve(*c, cutOff);
      busy_.fetch_sub(1, std::memory_order_relaxed);
      if (cutOff) {
        lingeringClose(c->fd);
        c->fd = -1;
      }
      std::lock_guard<std::mutex> l(mutex_);
      if (c->fd < 0) {  // closed by lingeringClose
        releaseLocked(*c);
        delete c;
      } else if (!keep || stopping_ || !parkLocked(c, EPOLL_CTL_MOD)) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
        closeLocked(c);
      }
    }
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

  // Serves the requests that are there to read; true when the connection
  // is kept to wait for another (cutOff: the last one was answered before
  // it was read to its end, and the connection must close).
  bool serve(Conn& c, bool& cutOff) {
    using std::chrono::seconds, std::chrono::microseconds;
    GuardedStream strm(c.fd, seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                       seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
    RequestState state;
    t_request = &state;
    bool keep = false;
    // The first request's time runs from the connection's start, later
    // ones' from their first byte.
    auto deadline = c.fresh ? c.accepted + limits_.requestTimeout : Clock::now() + limits_.requestTimeout;
    for (bool first = true;; first = false) {
      if (c.served >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET) break;
      // The next request on a busy connection is often on its way already:
      // waiting a moment for it is cheaper than a round through the epoll
      // thread, and while most workers are free the moment can be longer.
      const auto moment = busy_.load(std::memory_order_relaxed) * 2 < limits_.workers ? std::chrono::milliseconds(20)
                                                                                         : std::chrono::milliseconds(1);
      if (!first && strm.buffered() == 0 && !strm.waitForRequest(Clock::now() + moment)) {
        keep = true;
        break;
      }
      if (first && !strm.waitForRequest(deadline)) break;
      if (!first || !c.fresh) deadline = Clock::now() + limits_.requestTimeout;
      c.fresh = false;
      state = {};
      strm.begin(deadline, &state);
      bool closed = false;
      const bool last = ++c.served >= keep_alive_max_count_;
      const bool ok = process_request(strm, last, closed, [&](httplib::Request& req) {
        state.headersDone = true;
        strm.allow(limits_.maxBody);
        state.malformed = !wellFormedHead(state.head);
        for (const auto& [k, v] : req.headers) state.malformed = state.malformed || controlIn(v);
        // Ranges are the web root's to answer, within its files; the
        // library's own would slice answers unchecked.
        req.ranges.clear();
      });
      cutOff = state.closeAfter;
      if (!ok || closed || state.closeAfter || last) {
        keep = false;
        break;
      }
      if (strm.buffered() > 0) continue;  // pipelined: the next one is here
    }
    t_request = nullptr;
    // Bytes read ahead would be lost in the epoll set: only an empty
    // buffer waits there.
    return keep && strm.buffered() == 0;
  }

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool stopping_ = false;
  int epoll_ = -1, wake_ = -1;
  int total_ = 0;
  std::unordered_map<std::string, int> perAddress_;
  std::list<Conn*> waiting_;   // parked, longest waiting first
  std::deque<Conn*> ready_;    // bytes to read, for the workers
  std::vector<Conn*> dropped_; // closed while parked, freed by the epoll thread
  struct PendingConn {
    int fd;
    Clock::time_point accepted;
  };
  static constexpr auto PENDING_WAIT = std::chrono::milliseconds(200);
  // Connections of addresses at their cap, waiting for one of theirs to
  // close (counted in total_).
  std::unordered_map<std::string, std::deque<PendingConn>> pending_;
  std::thread waiter_;
  std::vector<std::thread> workers_;
  std::atomic<int> busy_{0};  // workers serving a connection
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

// The client a request is from: the peer, or for a trusted proxy the
// nearest address in X-Forwarded-For that is not one of the trusted ones.
std::string clientOf(const httplib::Request& req, const std::vector<AddressBlock>& trusted) {
  if (trusted.empty() || !inAny(trusted, req.remote_addr)) return req.remote_addr;
  std::vector<std::string> hops;
  const size_t headers = req.get_header_value_count("X-Forwarded-For");
  for (size_t i = 0; i < headers; ++i) {
    std::stringstream ss(req.get_header_value("X-Forwarded-For", i));
    std::string hop;
    while (std::getline(ss, hop, ',')) {
      hop.erase(0, hop.find_first_not_of(" \t"));
      hop.erase(hop.find_last_not_of(" \t") + 1);
      hops.push_back(hop);
    }
  }
  std::string client = req.remote_addr;
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    if (!isAddress(*it)) break;  // what a proxy did not write is not believed
    client = *it;
    if (!inAny(trusted, *it)) break;
  }
  return client;
}

// How many sockets the process may hold, raised to the hard limit.
int fileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    getrlimit(RLIMIT_NOFILE, &r);
  }
  return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 1 << 20));
}

}  // namespace

ScoreServer::ScoreServer(ScoreService& service, ServerConfig cfg) : service_(service), cfg_(std::move(cfg)) {
  const int threads =
      cfg_.threads > 0 ? cfg_.threads : std::max(64, 4 * static_cast<int>(std::thread::hardware_concurrency()));
  // Room is kept for the database, the files served and the log.
  const int total = cfg_.maxConnections > 0 ? cfg_.maxConnections : std::clamp(fileLimit() - 128, 64, 20000);
  if (cfg_.metricsFrom.empty())
    for (const char* loopback : {"127.0.0.0/8", "::1"}) {
      AddressBlock b;
      b.parse(loopback);
      cfg_.metricsFrom.push_back(b);
    }
  // One address never holds more than half the workers with requests that
  // dribble in, so the others are answered whatever it does.
  GuardedHttp::Limits limits{threads,
                             std::clamp(cfg_.maxConnectionsPerAddress, 1, std::max(1, threads / 2)),
                             total,
                             std::chrono::milliseconds(std::max(100, cfg_.keepAliveMs)),
                             std::chrono::milliseconds(std::max(1, cfg_.requestTimeoutMs)),
                             cfg_.maxBody,
                             cfg_.trustProxy};
  http_ = std::make_unique<GuardedHttp>(std::move(limits));
  httplib::Server& s = *http_;
  s.set_payload_max_length(cfg_.maxBody);
  // SO_REUSEADDR only: a restart may take the port from connections still in
  // TIME_WAIT, but a second server is refused (the library's default
  // SO_REUSEPORT would let it share the port and split the table in two).
  s.set_socket_options([](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Small answers go out at once rather than waiting on the peer's delayed
  // acknowledgement.
  s.set_keep_alive_max_count(1000);
  s.set_tcp_nodelay(true);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const Outcome refused =
        t_request && t_request->malformed ? Outcome{400, "malformed request head"} : bodyRefusal(req, cfg_.maxBody);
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
    reply(res, service_.submit(firstValues(form), clientOf(req, cfg_.trustProxy)));
  });
  s.Get("/health", [this](const httplib::Request&, httplib::Response& res) { reply(res, service_.health()); });
  s.Get("/metrics", [this](const httplib::Request& req, httplib::Response& res) {
    if (!inAny(cfg_.metricsFrom, clientOf(req, cfg_.trustProxy))) {
      reply(res, {403, "metrics are not served to this address"});
      return;
    }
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
    // A request the library could not read leaves no telling where the
    // next one would begin.
    if (RequestState* st = t_request; st && res.status == 400 && !st->headersDone) {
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
