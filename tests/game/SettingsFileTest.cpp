// The player's own settings file (pindrift.conf): it sets the score server
// for a game started from the desktop menu, under the environment and --set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/settings.h"
#include "platform/Log.h"

namespace {

// The first two tests write a settings file into a temporary folder, load it over the shipped JSON
// and read the outcome from BuildSettings::current(); the last checks only the path userFile()
// builds. The loaded settings are shared by the whole process, so the fixture reloads the shipped
// file alone after each test. EnvVar keeps the variables of the calling shell out of the results,
// and a log sink collects warnings for the tests to search.
const std::string SHIPPED = std::string(PINDRIFT_SOURCE_DIR) + "/content/settings.json";

// Sets or clears an environment variable for one test, then puts it back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied at once, because a later setenv or unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty means the variable was not set before, so the destructor unsets it instead of leaving it
  // set to an empty string.
  std::optional<std::string> old_;
};

class SettingsFile : public ::testing::Test {
 protected:
  std::string dir = ::testing::TempDir() + "/pd_conf_" + std::to_string(getpid());
  std::string file = dir + "/pindrift.conf";
  std::vector<std::string> warnings;
  // As members, these are cleared before SetUp and put back after TearDown, so the reload in
  // TearDown also runs without them.
  EnvVar url{"PINDRIFT_scoreServerUrl", nullptr}, secret{"PINDRIFT_SCORES_SECRET", nullptr};

  void SetUp() override {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    pf::setLogSink([this](pf::LogLevel l, std::string_view t) {
      if (l >= pf::LogLevel::Warn) warnings.emplace_back(t);
    });
  }
  void TearDown() override {
    // The sink captures this, so it has to be detached before the fixture is destroyed.
    pf::setLogSink(nullptr);
    BuildSettings::load(SHIPPED, {});
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& text, mode_t mode) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
  }
  bool warned(const std::string& part) const {
    for (const auto& w : warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
};

const char* CONF =
    "# the local score server\n"
    "scoreServerUrl = http://127.0.0.1:8088\n"
    "  scoreServerSecret=\"s3cret with spaces\"  \n"
    "\n"
    "consoleTapThreshold = 12\n"
    "noSuchSetting = 1\n"
    "just words\n";

TEST_F(SettingsFile, SetsTheScoreServerAndNamesWhatItCannotUse) {
  write(CONF, 0600);
  BuildSettings::load(SHIPPED, {}, file);
  const BuildSettings& s = BuildSettings::current();
  EXPECT_EQ(s.scoreServerUrl, "http://127.0.0.1:8088");
  EXPECT_EQ(s.scoreServerSecret, "s3cret with spaces");
  EXPECT_EQ(s.consoleTapThreshold, 12);
  EXPECT_TRUE(warned(file + ":6: unknown setting \"noSuchSetting\""));
  EXPECT_TRUE(warned(file + ":7: not NAME = VALUE"));

  // A secret in a file others can read is not taken; the rest still is.
  warnings.clear();
  write(CONF, 0644);
  BuildSettings::load(SHIPPED, {}, file);
  EXPECT_EQ(BuildSettings::current().scoreServerUrl, "http://127.0.0.1:8088");
  EXPECT_EQ(BuildSettings::current().scoreServerSecret, "");
  EXPECT_TRUE(warned("chmod 600"));
}

TEST_F(SettingsFile, TheEnvironmentAndTheCommandLineComeFirst) {
  write(CONF, 0600);
  // These guards are destroyed before the fixture's own, so they put back the cleared state first
  // and the shell's values return last.
  EnvVar envUrl("PINDRIFT_scoreServerUrl", "http://scores.example:9000");
  EnvVar envSecret("PINDRIFT_SCORES_SECRET", "fromTheEnvironment");
  BuildSettings::load(SHIPPED, {{"consoleTapThreshold", "20"}}, file);
  EXPECT_EQ(BuildSettings::current().scoreServerUrl, "http://scores.example:9000");
  EXPECT_EQ(BuildSettings::current().scoreServerSecret, "fromTheEnvironment");
  EXPECT_EQ(BuildSettings::current().consoleTapThreshold, 20);

  // No file at all is no fault.
  warnings.clear();
  BuildSettings::load(SHIPPED, {}, dir + "/none.conf");
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(SettingsFile, LivesInTheUsersConfigFolder) {
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(BuildSettings::userFile(), "/somewhere/config/pindrift/pindrift.conf");
  }
  EnvVar xdg("XDG_CONFIG_HOME", nullptr);
  EnvVar home("HOME", "/home/ann");
  EXPECT_EQ(BuildSettings::userFile(), "/home/ann/.config/pindrift/pindrift.conf");
}

}  // namespace
