#pragma once
// The score server's HTTP face: the two game endpoints, health and metrics,
// on cpp-httplib. Bodies are capped, answers are plain text.
#include <memory>
#include <string>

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
};

class ScoreServer {
 public:
  ScoreServer(ScoreService& service, ServerConfig cfg);
  ~ScoreServer();
  /// Binds the socket; the port listened on, or -1.
  int bind();
  /// Serves until stop() (call after bind()).
  void run();
  void stop();

 private:
  ScoreService& service_;
  ServerConfig cfg_;
  std::unique_ptr<httplib::Server> http_;
};

}  // namespace scores
