/*
 * Chooses the folder the game reads its JSON from and decides whether the files in it are usable.
 * findContentDir settles on one folder and hands it to checkContentDir, whose message becomes the
 * result's error, so an empty error means the folder passed. That check only reads the required
 * files as JSON; firstSceneFault goes further and puts the scene files through an engine's own
 * scene parser. Both walk the list from requiredContentFiles, so a file added there is covered by
 * both.
 */
#include "game/content.h"

#include <cstdlib>
#include <filesystem>

#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/JsonReader.h"
#include "platform/System.h"

// The source tree's content and the build folder, for runs from the build
// folder only (an installed copy never reaches back into the source tree).
#ifndef PINDRIFT_CONTENT_DIR
#define PINDRIFT_CONTENT_DIR ""
#endif
#ifndef PINDRIFT_BUILD_DIR
#define PINDRIFT_BUILD_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

bool isDir(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A tidy absolute form for messages: "/usr/share/pindrift/content", not
// "/usr/bin/../share/pindrift/content".
std::string tidy(const fs::path& p) {
  // With an error_code the filesystem calls report failure through it instead of throwing; a path
  // that cannot be resolved on disk is then only normalised as text.
  std::error_code ec;
  fs::path n = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : n).string();
}

bool insideFolder(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  const std::string f = tidy(folder);
  const std::string p = tidy(path);
  // The character after the prefix must be a slash: for the folder "/a/build", "/a/build2/x"
  // shares all 8 characters but has '2' at index 8, so it is refused.
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

}  // namespace

const std::vector<std::string>& requiredContentFiles() {
  static const std::vector<std::string> files = {"settings.json", "scenes/logo.json", "scenes/main.json",
                                                 "scenes/pindrift.json"};
  return files;
}

std::string checkContentDir(const std::string& dir) {
  if (!isDir(dir)) return "content folder " + dir + " is missing";
  for (const std::string& f : requiredContentFiles()) {
    std::string why;
    bool missing = false;
    // The scene loader's own limits: a file it would refuse is damaged here.
    if (!pf::readJsonFile(dir + "/" + f, why, missing, pf::JsonLimits{size_t{16} << 20, 64}))
      return "content folder " + dir + ": " + f + (missing ? " is missing" : " is damaged (" + why + ")");
  }
  return "";
}

ContentLookup findContentDir(const std::string& given) {
  // Tests boot the game many times in one process: look once per choice.
  static std::string lastKey;
  static ContentLookup last;
  const char* env = std::getenv("PINDRIFT_CONTENT_DIR");
  // An unset and an empty variable give the same key, which fits the search below: it treats both
  // as not given.
  const std::string key = given + '\n' + (env ? env : "");
  // A chosen folder is reused together with its error, while a search that found no folder is run
  // again.
  if (!last.dir.empty() && key == lastKey) return last;

  ContentLookup r;
  if (!given.empty()) {
    r.dir = given;
  } else if (env && *env) {
    r.dir = env;
  } else {
    std::vector<std::string> tried;
    const std::string exe = pf::System::executableDir();
    if (!exe.empty()) {
      for (const char* rel : {"../share/pindrift/content", "content"}) {
        const std::string cand = tidy(fs::path(exe) / rel);
        tried.push_back(cand);
        // The first candidate that exists wins even if its files are damaged; the contents are
        // checked only after the choice, with no return to the next candidate.
        if (isDir(cand)) {
          r.dir = cand;
          break;
        }
      }
    }
    if (r.dir.empty() && insideFolder(exe, PINDRIFT_BUILD_DIR)) r.dir = PINDRIFT_CONTENT_DIR;
    if (r.dir.empty()) {
      std::string list;
      for (const auto& t : tried) list += (list.empty() ? "" : ", ") + t;
      r.error = "no content folder: looked in " + (list.empty() ? std::string("nothing (no executable path)") : list) +
                "; give --content-dir DIR or set PINDRIFT_CONTENT_DIR";
    }
  }
  // An error already set here means no folder was found, and that fuller message must not be
  // replaced by a check of an empty path.
  if (r.error.empty()) r.error = checkContentDir(r.dir);
  lastKey = key;
  last = r;
  return r;
}

std::string firstSceneFault(const pf::Engine& engine) {
  for (const std::string& f : requiredContentFiles()) {
    if (f.rfind("scenes/", 0) != 0) continue;
    // For "scenes/logo.json", 16 characters long, the length is 16 - 7 - 5 = 4, which gives
    // "logo".
    const std::string name = f.substr(7, f.size() - 7 - 5);  // "scenes/NAME.json"
    const auto text = pf::Files::readText(engine.contentDir() + "/" + f);
    std::string error;
    if (!text) return f + " is missing";
    if (!engine.parseScene(name, *text, error)) return f + ": " + error;
  }
  return "";
}
