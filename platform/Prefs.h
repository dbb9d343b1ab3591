#pragma once
// Key-value preference store (int, float, string), one JSON file in the data
// folder, written atomically after every change.
// Engine interface: game code may include this header.
#include <string>

namespace pf {

class Prefs {
 public:
  static int getInt(const std::string& key, int def = 0);
  static float getFloat(const std::string& key, float def = 0.0f);
  static std::string getString(const std::string& key, const std::string& def = "");
  static void setInt(const std::string& key, int v);
  static void setFloat(const std::string& key, float v);
  static void setString(const std::string& key, const std::string& v);
  static bool hasKey(const std::string& key);
  static void deleteKey(const std::string& key);
  static void deleteAll();
  /// Forgets what was read so the next access reads the file again (after the
  /// data folder changed, or in tests).
  static void reload();
  /// Path of the store's file ("<data>/prefs.json").
  static std::string path();
};

}  // namespace pf
