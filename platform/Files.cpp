/*
 * Picks the folder for the game's data and reads, replaces, sets aside, deletes and locks files,
 * reporting failures through return values. The folder is chosen on first use and cached in
 * g_chosen; setDataDir() clears that cache, so it belongs before anything that uses the path,
 * lockDataDir() included. Writes go to a temporary file that is then renamed over the target, and
 * copyAside() takes the same route. In a browser build, successful writes, renames and deletions
 * end with persistFiles().
 */
#include "platform/Files.h"

#include <SDL.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Log.h"
#ifdef __EMSCRIPTEN__
#include "platform/WebPage.h"
#endif

namespace fs = std::filesystem;

namespace pf {
namespace {
// Empty means no override is set; likewise an empty g_chosen means the folder has not been picked
// yet.
std::string g_override;
std::string g_chosen;
bool g_failWrites = false;

// The user's home from the password database, for a session without HOME
// (a service, a stripped environment); "" when it names none.
std::string homeFromPasswd() {
  // getpwuid returns a pointer to static storage that a later call may overwrite, so the path is
  // copied out at once. Only an absolute path is accepted.
  const struct passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? std::string(pw->pw_dir) : std::string();
}

// The first source that yields a path wins: the override, the environment variable, the password
// database when neither XDG_DATA_HOME nor HOME is set, SDL's folder, then one relative to the
// working directory. An environment variable set to "" counts as unset.
std::string chooseDir() {
  if (!g_override.empty()) return g_override;
  if (const char* env = std::getenv("PINDRIFT_DATA_DIR"); env && *env) return env;
#ifndef __EMSCRIPTEN__
  // SDL finds the folder from XDG_DATA_HOME or HOME; with neither it gives up.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (!(xdg && *xdg) && !(home && *home)) {
    if (const std::string h = homeFromPasswd(); !h.empty()) return h + "/.local/share/pindrift/pindrift-hd";
  }
#endif
  if (char* p = SDL_GetPrefPath("pindrift", "pindrift-hd")) {
    std::string s = p;
    SDL_free(p);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  return "./pindrift-data";
}

// Flushes the directory itself, since syncing a file does not by itself make a rename in its
// folder durable. An empty path stands for the current directory, which is what parent_path()
// yields for a bare file name.
bool syncDir(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}
}  // namespace

const std::string& Files::dataDir() {
  if (g_chosen.empty()) {
    // Callers append "/" and a name, so trailing slashes go; the size test keeps a lone "/"
    // intact.
    g_chosen = chooseDir();
    while (g_chosen.size() > 1 && g_chosen.back() == '/') g_chosen.pop_back();
    makeDirs(g_chosen);
  }
  return g_chosen;
}

std::string Files::homeDir() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
#ifdef __EMSCRIPTEN__
  return "";
#else
  return homeFromPasswd();
#endif
}

// The next dataDir() call chooses again and creates the folder. A reference obtained from
// dataDir() earlier refers to the same string, so it changes too.
void Files::setDataDir(const std::string& dir) {
  g_override = dir;
  g_chosen.clear();
}

// missing is set only when the path does not exist, which lets a caller tell an absent file from
// an unreadable one. text is filled only after a complete read, never with a part.
Files::ReadResult Files::read(const std::string& path, size_t maxBytes) {
  ReadResult r;
  // Non-blocking, so a FIFO in the file's place cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.missing = errno == ENOENT;
    r.error = std::strerror(errno);
    return r;
  }
  // Checks the opened descriptor rather than the path, so the answer concerns the very file that
  // is read below.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.error = "not a regular file";
    return r;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    r.error = "larger than " + std::to_string(maxBytes) + " bytes";
    return r;
  }
  std::string text;
  text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = std::strerror(errno);
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<size_t>(n) > maxBytes) {
      r.error = "larger than " + std::to_string(maxBytes) + " bytes";
      ::close(fd);
      return r;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  r.text = std::move(text);
  return r;
}

bool Files::writeAtomic(const std::string& path, const std::string& contents) {
  if (g_failWrites) {
    logError("write failed (disabled for test): " + path);
    return false;
  }
  const fs::path target(path);
  // A name of this process's and this write's own: two writers (two
  // processes, or two threads) never share a temporary file.
  static std::atomic<unsigned> serial{0};
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  // O_EXCL makes the open fail if the name already exists, instead of writing into a leftover
  // file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    logError("cannot write " + tmp + ": " + std::strerror(errno));
    return false;
  }
  const char* p = contents.data();
  size_t left = contents.size();
  // write() may take fewer bytes than asked, so the loop advances by what was accepted until
  // nothing is left.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      logError("write failed for " + tmp + ": " + std::strerror(errno));
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data must be on disk before the rename; otherwise a crash could leave the target name on
  // an incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    logError("flush failed for " + tmp + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    logError("rename failed for " + path + ": " + std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  // The target is already replaced here, so a failed directory flush does not change the result.
  syncDir(target.parent_path());
#ifdef __EMSCRIPTEN__
  web::persistFiles();  // in a browser the folder lives in memory until copied to IndexedDB
#endif
  return true;
}

bool Files::exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

namespace {
// The first PATH.bad-N not yet taken, or "" when a thousand are.
std::string freeAsideName(const std::string& path) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    std::string dst = path + ".bad-" + std::to_string(n);
    // symlink_status looks at the link itself, so a dangling link also counts as a taken name.
    if (!fs::exists(fs::symlink_status(dst, ec))) return dst;
  }
  return "";
}
}  // namespace

std::string Files::moveAside(const std::string& path) {
  const std::string dst = freeAsideName(path);
  if (dst.empty()) {
    logError("cannot move " + path + " aside: every spare name is taken");
    return "";
  }
  std::error_code ec;
  fs::rename(path, dst, ec);
  if (ec) {
    logError("cannot move " + path + " aside: " + ec.message());
    return "";
  }
#ifdef __EMSCRIPTEN__
  web::persistFiles();
#endif
  return dst;
}

// Saves the contents passed in, not what is on disk now, and leaves the file at path where it is,
// unlike moveAside().
std::string Files::copyAside(const std::string& path, const std::string& contents) {
  const std::string dst = freeAsideName(path);
  if (dst.empty() || !writeAtomic(dst, contents)) {
    logError("cannot keep a copy of " + path + " aside");
    return "";
  }
  return dst;
}

bool Files::remove(const std::string& path) {
  std::error_code ec;
  // fs::remove returns false without an error when there was nothing to delete, so an absent file
  // counts as success.
  if (!fs::remove(path, ec) && ec) {
    logError("cannot delete " + path + ": " + ec.message());
    return false;
  }
#ifdef __EMSCRIPTEN__
  web::persistFiles();
#endif
  return true;
}

bool Files::makeDirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Judged by the outcome, because create_directories also returns false when the folder already
  // exists.
  return fs::is_directory(dir, ec);
}

Files::Lock Files::lockDataDir(std::string& why) {
#ifdef __EMSCRIPTEN__
  (void)why;
  return Lock::Held;  // one page, one game
#else
  static int held = -1;  // kept open for the life of the process
  const std::string path = dataDir() + "/" + LOCK_FILE;
  // A repeated call must stop here: flock belongs to the open file, so a second open in this
  // process would conflict with its own lock.
  if (held >= 0) return Lock::Held;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return Lock::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close() may overwrite errno, which decides below between Busy (another
    // holder) and Failed.
    const int err = errno;
    ::close(fd);
    why = path + ": " + std::strerror(err);
    return err == EWOULDBLOCK ? Lock::Busy : Lock::Failed;
  }
  // The descriptor stays open on purpose, as closing it would release the lock.
  held = fd;
  return Lock::Held;
#endif
}

void Files::setFailWritesForTest(bool fail) { g_failWrites = fail; }

}  // namespace pf
