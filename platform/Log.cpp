/*
 * Passes each message to the sink, if one is set, and then to stderr when its level reaches the
 * threshold. Both settings are shared by the whole process.
 */
#include "platform/Log.h"

#include <cstdio>

namespace pf {
namespace {
LogLevel g_level = LogLevel::Info;
std::function<void(LogLevel, std::string_view)> g_sink;

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warn";
    case LogLevel::Error: return "error";
    default: return "";
  }
}
}  // namespace

void log(LogLevel level, std::string_view text) {
  if (g_sink) g_sink(level, text);
  if (level < g_level) return;
  // A string_view need not end in a zero byte, so its length bounds the print.
  std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
}

void setLogLevel(LogLevel level) { g_level = level; }
LogLevel logLevel() { return g_level; }
void setLogSink(std::function<void(LogLevel, std::string_view)> sink) { g_sink = std::move(sink); }

}  // namespace pf
