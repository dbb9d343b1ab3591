// pindrift-scores: the companion score server of the game.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "server/Options.h"
#include "server/ScoreServer.h"

namespace {
scores::ScoreServer* g_server = nullptr;
void onSignal(int) {
  if (g_server) g_server->stop();
}
}  // namespace

int main(int argc, char** argv) {
  scores::Options o;
  std::string error;
  if (!scores::parseOptions(argc, argv, o, error)) {
    std::fprintf(stderr, "pindrift-scores: %s\n%s", error.c_str(), scores::usageText());
    return 2;
  }
  if (o.help) {
    std::fputs(scores::usageText(), stdout);
    return 0;
  }
  auto store = scores::openStore(o.db, o.dataDir, error);
  if (!store) {
    std::fprintf(stderr, "pindrift-scores: %s\n", error.c_str());
    return 1;
  }
  const char* kind = store->kind();
  scores::ScoreService service(std::move(store), o.service);
  if (!service.start(error)) {
    std::fprintf(stderr, "pindrift-scores: cannot read the table: %s\n", error.c_str());
    return 1;
  }
  scores::ScoreServer server(service, o.server);
  const int port = server.bind();
  if (port < 0) {
    std::fprintf(stderr, "pindrift-scores: cannot listen on %s:%d\n", o.server.host.c_str(), o.server.port);
    return 1;
  }
  g_server = &server;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);
  std::printf("listening on http://%s:%d (%s)\n", o.server.host.c_str(), port, kind);
  std::fflush(stdout);
  std::thread watcher;
  if (o.watchPid > 0) {
    watcher = std::thread([&server, pid = o.watchPid] {
      while (kill(pid, 0) == 0 || errno == EPERM) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      server.stop();
    });
    watcher.detach();
  }
  server.run();
  g_server = nullptr;
  service.stop();
  return 0;
}
