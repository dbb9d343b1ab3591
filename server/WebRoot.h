#pragma once
// Serves the game's web build (--web-root) beside the table, so the page and
// its score calls share one origin: the right types (application/wasm),
// the pre-compressed .br / .gz files when the browser takes them, and
// validators so a returning player downloads only what changed, one byte
// range of a file, and files streamed in pieces rather than held in memory.
// Pages carry a Content-Security-Policy. An --allow-origin adds CORS headers
// for a page hosted elsewhere.
#include <string>

namespace httplib {
class Server;
}

namespace scores {

/// Answers GET and HEAD for the files under root ("/" is pindrift.html).
/// Register after every other route: it takes whatever they leave. Ranges
/// are answered from the Range header here: the server must leave the
/// library's own range handling out (ScoreServer clears it).
void serveWebRoot(httplib::Server& s, const std::string& root);
/// Lets pages from origin (e.g. "https://games.example") call the table.
void allowOrigin(httplib::Server& s, const std::string& origin);

/// The Content-Security-Policy of a page: scripts from this origin, and the
/// page's inline scripts and handlers by their hashes.
std::string contentSecurityPolicy(const std::string& html);

/// The media type of a file name, by its extension.
const char* mediaTypeOf(const std::string& name);

}  // namespace scores
