#pragma once
// Serves the game's web build (--web-root) beside the table, so the page and
// its score calls share one origin: the right types (application/wasm),
// the pre-compressed .br / .gz files when the browser takes them, and
// validators so a returning player downloads only what changed. An
// --allow-origin adds CORS headers for a page hosted elsewhere.
#include <string>

namespace httplib {
class Server;
}

namespace scores {

/// Answers GET and HEAD for the files under root ("/" is pindrift.html).
/// Register after every other route: it takes whatever they leave.
void serveWebRoot(httplib::Server& s, const std::string& root);
/// Lets pages from origin (e.g. "https://games.example") call the table.
void allowOrigin(httplib::Server& s, const std::string& origin);

/// The media type of a file name, by its extension.
const char* mediaTypeOf(const std::string& name);

}  // namespace scores
