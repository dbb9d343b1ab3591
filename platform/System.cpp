/*
 * Adds every link to a process-wide list before deciding whether SDL should open it, and derives
 * the program's folder from SDL's base path.
 */
#include "platform/System.h"

#include <SDL.h>

#include "platform/Log.h"

namespace pf {
namespace {
std::vector<std::string> g_urls;
// Starts true, so no link is opened until setRecordOnly(false) is called.
bool g_recordOnly = true;
}  // namespace

void System::openURL(const std::string& url) {
  g_urls.push_back(url);
  if (g_recordOnly) {
    logInfo("open link (recorded): " + url);
    return;
  }
  if (SDL_OpenURL(url.c_str()) != 0) logWarn(std::string("could not open link: ") + SDL_GetError());
}

const std::vector<std::string>& System::openedURLs() { return g_urls; }
void System::setRecordOnly(bool r) { g_recordOnly = r; }
void System::clearRecord() { g_urls.clear(); }

std::string System::executableDir() {
  char* base = SDL_GetBasePath();
  if (!base) return "";
  std::string dir = base;
  SDL_free(base);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace pf
