#include "server/ScoreServer.h"

#include <httplib.h>

#include <algorithm>
#include <thread>

namespace scores {
namespace {

Fields firstValues(const httplib::Params& p) {
  Fields f;
  for (auto& [k, v] : p) f.emplace(k, v);  // emplace keeps the first of repeated keys
  return f;
}

void reply(httplib::Response& res, const Outcome& o) {
  res.status = o.status;
  res.set_content(o.text, "text/plain; charset=utf-8");
}

}  // namespace

ScoreServer::ScoreServer(ScoreService& service, ServerConfig cfg)
    : service_(service), cfg_(std::move(cfg)), http_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *http_;
  const int threads =
      cfg_.threads > 0 ? cfg_.threads : std::max(64, 4 * static_cast<int>(std::thread::hardware_concurrency()));
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_payload_max_length(cfg_.maxBody);
  // Each kept-alive connection holds a thread while it is open, so there are
  // plenty of threads; small answers go out at once rather than waiting on
  // the peer's delayed acknowledgement.
  s.set_keep_alive_max_count(1000);
  s.set_tcp_nodelay(true);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);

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
    if (res.body.empty()) {
      const char* why = res.status == 413 ? "body too long" : res.status == 404 ? "not found" : "bad request";
      res.set_content(why, "text/plain; charset=utf-8");
    }
  });
}

ScoreServer::~ScoreServer() { stop(); }

int ScoreServer::bind() {
  if (cfg_.port == 0) return http_->bind_to_any_port(cfg_.host);
  return http_->bind_to_port(cfg_.host, cfg_.port) ? cfg_.port : -1;
}

void ScoreServer::run() { http_->listen_after_bind(); }

void ScoreServer::stop() {
  if (http_) http_->stop();
}

}  // namespace scores
