#pragma once
// Settings of the build: the score server, link targets, the cheat name and
// the console's tap threshold. They ship in content/settings.json and can be
// overridden by the player's pindrift.conf (NAME = VALUE lines), then by
// PINDRIFT_<NAME> environment variables, then by --set NAME=VALUE.
#include <map>
#include <string>

struct BuildSettings {
  std::string scoreServerUrl;
  std::string scoreServerSecret;  ///< never in source: environment or secret file
  std::string URL_GAME;
  std::string URL_VG_WEBSITE;
  std::string URL_PRIVACY_POLICY;
  std::string URL_FB_PAGE;
  std::string URL_TWITTER;
  std::string URL_YOUTUBE;
  std::string URL_GMG_STORE;
  std::string cheatName = "Varlo";
  int consoleTapThreshold = 10;
  int multisampling = 0;  ///< screen samples per pixel, 1, 2 or 4; 0 ("auto") by screen size

  /// The settings in force (loaded once from the content folder).
  static BuildSettings& current();
  /// Reads file, then userFile (when named), then the environment, then
  /// overrides; unknown names are logged.
  static void load(const std::string& file, const std::map<std::string, std::string>& overrides,
                   const std::string& userFile = "");
  /// Where the player's settings file lives: $XDG_CONFIG_HOME/pindrift/pindrift.conf,
  /// else ~/.config/pindrift/pindrift.conf; "" without a home.
  static std::string userFile();
};
