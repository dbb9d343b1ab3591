// pindrift-scores: the companion score server of the game.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "pindrift/BuildInfo.h"
#include "server/Options.h"
#include "server/ScoreServer.h"

namespace {

std::mutex g_mutex;
scores::ScoreServer* g_server = nullptr;  // set while it serves
bool g_stopping = false;

// SIGINT and SIGTERM are taken by this one thread, never by a handler in
// the middle of some step. Before the server serves, a signal ends the
// process at once (nothing was acknowledged yet); while it serves, it stops
// the server, which finishes what it took on.
void takeSignals(sigset_t set) {
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    std::lock_guard<std::mutex> l(g_mutex);
    if (g_stopping) continue;
    g_stopping = true;
    if (!g_server) std::_Exit(0);
    g_server->stop();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that no signal finds the process without a plan.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // every later thread inherits the mask
  std::signal(SIGPIPE, SIG_IGN);
  std::thread(takeSignals, set).detach();

  // Every failure is one line on stderr: under systemd each start's lines
  // land in the journal.
  scores::Options o;
  std::string error;
  if (!scores::parseOptions(argc, argv, o, error)) {
    std::fprintf(stderr, "pindrift-scores: %s (--help lists the options)\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(scores::usageText(), stdout);
    return 0;
  }
  if (o.version) {
    if (*PINDRIFT_COMMIT) std::printf("pindrift-scores %s (commit %s)\n", PINDRIFT_VERSION, PINDRIFT_COMMIT);
    else std::printf("pindrift-scores %s\n", PINDRIFT_VERSION);
    return 0;
  }
  if (!scores::readSecret(o, error)) {
    std::fprintf(stderr, "pindrift-scores: %s\n", error.c_str());
    return 2;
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
    std::fprintf(stderr, "pindrift-scores: cannot listen on %s:%d: %s\n", o.server.host.c_str(), o.server.port,
                 server.bindError().c_str());
    return 1;
  }
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_server = &server;
  }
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
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_stopping = true;  // a second signal waits for the writes to finish
    g_server = nullptr;
  }
  service.stop();
  return 0;
}
