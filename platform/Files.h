#pragma once
// Files in the application data folder, written so that a crash or power loss
// leaves either the old file or the new one, never a torn one.
// Engine interface: game code may include this header.
#include <cstddef>
#include <optional>
#include <string>

namespace pf {

class Files {
 public:
  /// The application data folder, without a trailing slash. Chosen once:
  /// setDataDir() (from --data-dir), else PINDRIFT_DATA_DIR, else the platform's
  /// per-user folder. Created on first use.
  static const std::string& dataDir();
  /// Overrides the data folder (command line); empty restores the default choice.
  static void setDataDir(const std::string& dir);
  /// The user's home: HOME, else the password database's; "" when neither names one.
  static std::string homeDir();

  /// Longest file readText() reads unless told otherwise, bytes.
  static constexpr size_t DEFAULT_MAX_READ = size_t{64} << 20;

  struct ReadResult {
    std::optional<std::string> text;  ///< the contents, when read
    bool missing = false;             ///< nothing at the path
    std::string error;                ///< why there is no text
  };
  /// Whole-file read of a regular file of at most maxBytes. FIFOs, devices,
  /// folders and longer files are refused, so a read never blocks or grows
  /// without end.
  static ReadResult read(const std::string& path, size_t maxBytes = DEFAULT_MAX_READ);
  /// read() without the reasons; nullopt when missing or unreadable.
  static std::optional<std::string> readText(const std::string& path, size_t maxBytes = DEFAULT_MAX_READ) {
    return read(path, maxBytes).text;
  }
  /// Writes to a temporary file of its own beside PATH (PATH.tmp-PID-N),
  /// fsyncs, renames over PATH and syncs the folder.
  /// Returns false (and logs why) on failure; the old file is then untouched.
  static bool writeAtomic(const std::string& path, const std::string& contents);
  static bool exists(const std::string& path);
  /// Moves an unusable file aside to PATH.bad-N (kept, never deleted);
  /// returns the new name, or "" when the move failed.
  static std::string moveAside(const std::string& path);
  /// Keeps a copy of a file's contents beside it as PATH.bad-N, leaving the
  /// file itself in place (for a file read in part, before it is rewritten);
  /// returns the copy's name, or "" when it could not be written.
  static std::string copyAside(const std::string& path, const std::string& contents);
  /// Deletes a file; true when nothing is left at the path (also when none was).
  static bool remove(const std::string& path);
  /// Makes the folder and its parents; true when it exists afterwards.
  static bool makeDirs(const std::string& dir);

  /// The file in the data folder whose lock marks the folder as in use.
  static constexpr const char* LOCK_FILE = "pindrift.lock";
  enum class Lock { Held, Busy, Failed };
  /// Takes the data folder for this process: an advisory lock on LOCK_FILE,
  /// released by the kernel when the process ends, however it ends. Busy when
  /// another process holds it; Failed (why set) when the lock cannot be made.
  static Lock lockDataDir(std::string& why);

  /// Test hook: when set, writeAtomic fails as if the disk refused the write.
  static void setFailWritesForTest(bool fail);
};

}  // namespace pf
