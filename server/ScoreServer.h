#pragma once
// The score server's HTTP face: the two game endpoints, health and metrics,
// on cpp-httplib. Each request must arrive whole, with an honest length and
// within a deadline; one address holds only so many connections, and all
// of them together only so many; a connection between requests waits
// without a thread; answers are plain text.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "server/AddressBlock.h"
#include "server/ScoreService.h"

namespace httplib {
class Server;
}

namespace scores {

struct ServerConfig {
  std::string host = "127.0.0.1";  ///< address to listen on
  int port = 8088;                 ///< 0 picks a free port
  int threads = 0;                 ///< request threads; 0: four per core (at least 64)
  size_t maxBody = 2048;           ///< longest request body accepted, bytes
  int maxConnectionsPerAddress = 16;  ///< open connections one address may hold (at most half the threads)
  int requestTimeoutMs = 10000;       ///< time a client has to send one whole request, headers and body
  std::string webRoot;             ///< folder of the game's web build to serve ("": none)
  std::string allowOrigin;         ///< an origin allowed to call from elsewhere ("": same origin only)
  int maxConnections = 0;          ///< open connections in all; 0: from the process's file limit (at most 20000)
  int keepAliveMs = 5000;          ///< longest wait for a connection's next request, while the server is not crowded
  /// Proxies whose X-Forwarded-For names the client (for limits and caps).
  std::vector<AddressBlock> trustProxy;
  /// Clients that may read /metrics (empty: loopback only).
  std::vector<AddressBlock> metricsFrom;
};

class ScoreServer {
 public:
  ScoreServer(ScoreService& service, ServerConfig cfg);
  ~ScoreServer();
  /// Binds the socket; the port listened on, or -1 (see bindError()).
  /// A port another program listens on is refused, never shared.
  int bind();
  /// Why the last bind() failed, e.g. "the port is already in use".
  const std::string& bindError() const { return bindError_; }
  /// Serves until stop() (call after bind()); at once when stop() came first.
  void run();
  /// Ends run() from any thread, at any moment, even before run() began.
  void stop();

 private:
  ScoreService& service_;
  ServerConfig cfg_;
  std::unique_ptr<httplib::Server> http_;
  std::atomic<bool> stopRequested_{false}, runEntered_{false}, runExited_{false};
  std::string bindError_;
};

}  // namespace scores
