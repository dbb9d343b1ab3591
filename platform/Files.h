#pragma once
// Files in the application data folder, written so that a crash or power loss
// leaves either the old file or the new one, never a torn one.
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

  /// Whole-file read; nullopt when missing or unreadable.
  static std::optional<std::string> readText(const std::string& path);
  /// Writes to PATH.tmp, fsyncs, renames over PATH and syncs the folder.
  /// Returns false (and logs why) on failure; the old file is then untouched.
  static bool writeAtomic(const std::string& path, const std::string& contents);
  static bool exists(const std::string& path);
  /// Moves an unusable file aside to PATH.bad-N (kept, never deleted);
  /// returns the new name, or "" when the move failed.
  static std::string moveAside(const std::string& path);
  /// Makes the folder and its parents; true when it exists afterwards.
  static bool makeDirs(const std::string& dir);

  /// Test hook: when set, writeAtomic fails as if the disk refused the write.
  static void setFailWritesForTest(bool fail);
};

}  // namespace pf
