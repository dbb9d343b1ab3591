#pragma once
// Runs the real pindrift-scores program for a test: on a free loopback
// port, its own data folder and secret; stopped (or killed) on request.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

class ScoresProcess {
 public:
  ScoresProcess() = default;
  ScoresProcess(const ScoresProcess&) = delete;
  ScoresProcess& operator=(const ScoresProcess&) = delete;
  ~ScoresProcess() { stop(true); }

  /// Starts binary with args plus --host 127.0.0.1 --port 0 and the secret in
  /// its environment; waits for its "listening on" line. False on failure.
  bool start(const std::string& binary, const std::string& secret, std::vector<std::string> args) {
    if (!spawn(binary, secret, std::move(args))) return false;
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    const size_t colon = line.rfind(':', line.find(' ', line.find("http://") + 7));
    if (line.find("listening on http://") == std::string::npos || colon == std::string::npos) {
      stop();
      return false;
    }
    port_ = std::atoi(line.c_str() + colon + 1);
    return port_ > 0;
  }
  /// Starts it as start() does but returns at once, without waiting to hear.
  bool spawn(const std::string& binary, const std::string& secret, std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return false;
    args.insert(args.begin(), {binary, "--host", "127.0.0.1", "--port", "0"});
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // A test that dies must not leave its server behind.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("PINDRIFT_SCORES_SECRET", secret.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
    return true;
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  /// Sends SIGTERM and waits up to ms for the exit; its wait status, or -1
  /// when it had to be killed.
  int terminate(int ms) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int st = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        stop(true);
        return -1;
      }
      usleep(2000);
    }
    pid_ = -1;
    stop();
    return st;
  }
  /// SIGTERM (or SIGKILL) and wait for the exit.
  void stop(bool kill9 = false) {
    if (pid_ > 0) {
      ::kill(pid_, kill9 ? SIGKILL : SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
      pid_ = -1;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int port_ = 0;
};
