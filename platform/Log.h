#pragma once
// Platform log: one line per message, to stderr and an optional in-memory sink
// that tests read. Levels below the threshold are dropped cheaply.
// Engine interface: game code may include this header.
#include <functional>
#include <string>
#include <string_view>

namespace pf {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

/// Writes one line at the given level ("[warn] text").
void log(LogLevel level, std::string_view text);
inline void logDebug(std::string_view t) { log(LogLevel::Debug, t); }
inline void logInfo(std::string_view t) { log(LogLevel::Info, t); }
inline void logWarn(std::string_view t) { log(LogLevel::Warn, t); }
inline void logError(std::string_view t) { log(LogLevel::Error, t); }

/// Lines below this level are not written to stderr (the sink still sees them).
void setLogLevel(LogLevel level);
LogLevel logLevel();

/// Extra receiver of every line (tests capture the log with it); empty to remove.
void setLogSink(std::function<void(LogLevel, std::string_view)> sink);

}  // namespace pf
