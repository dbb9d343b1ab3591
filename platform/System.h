#pragma once
// System services: opening links with the system's handler and quitting.
// Engine interface: game code may include this header.
#include <string>
#include <vector>

namespace pf {

class System {
 public:
  /// Opens a link with the system's handler; in headless runs and tests the
  /// link is only recorded.
  static void openURL(const std::string& url);
  /// Links opened so far, oldest first.
  static const std::vector<std::string>& openedURLs();
  /// When true (headless), links are recorded instead of opened.
  static void setRecordOnly(bool r);
  static void clearRecord();
  /// The folder of the running program, without a trailing slash ("" when
  /// the platform cannot tell).
  static std::string executableDir();
};

}  // namespace pf
