#pragma once
// Boots the real game headless on the virtual clock with an empty data
// folder, and drives it with script lines the way a player would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/boot.h"
#include "game/mainScript.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

class GameFixture : public ::testing::Test {
 protected:
  std::string dataDir;
  std::vector<std::string> output;    // what scripts printed
  std::vector<std::string> errors;    // error lines of the log
  std::unique_ptr<pf::Engine> engine;

  void SetUp() override {
    // The process id keeps two runs of the suite at once (two checkouts on
    // one machine) out of each other's save files.
    dataDir = ::testing::TempDir() + "/pd_game_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
              "_" + std::to_string(getpid());
    std::filesystem::remove_all(dataDir);
    pf::setLogSink([this](pf::LogLevel l, std::string_view t) {
      if (l >= pf::LogLevel::Error) errors.emplace_back(t);
    });
    pf::setLogLevel(pf::LogLevel::Warn);
  }
  void TearDown() override {
    engine.reset();
    pf::setLogSink(nullptr);
    pf::setLogLevel(pf::LogLevel::Info);
    pf::Files::setDataDir("");
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }

  /// Starts (or restarts) the game on the same data folder: a new launch.
  void boot(int w = 540, int h = 960, double frameRate = 60.0) {
    engine.reset();
    BootOptions o;
    o.dataDir = dataDir;
    o.width = w;
    o.height = h;
    o.frameRate = frameRate;
    engine = bootGame(o);
    ASSERT_TRUE(engine);
  }
  /// Runs script lines to their end; returns the script's exit status.
  int run(const std::string& script) {
    pf::ScriptRunner r(*engine);
    r.out = [this](const std::string& s) { output.push_back(s); };
    r.loadText(script);
    r.attach();
    for (int guard = 0; guard < 200000 && !r.finished(); ++guard) engine->frame();
    engine->beforeInput = nullptr;
    return r.exitCode();
  }
  void runOk(const std::string& script) {
    ASSERT_EQ(run(script), 0) << (output.empty() ? std::string() : output.back());
  }
  /// Boot and wait until the main menu is up and idle.
  void bootToMenu(int w = 540, int h = 960, double frameRate = 60.0) {
    boot(w, h, frameRate);
    runOk("wait 11");
    ASSERT_TRUE(game().levelLoadingDone);
  }
  mainScript& game() { return *theMainScript(); }
  std::string saveFile() const { return dataDir + "/save.dat"; }
  std::string readSave() const {
    auto t = pf::Files::readText(saveFile());
    return t ? *t : std::string();
  }
};

/// Lines that type the names and start the game from name entry; on the
/// first game of the first launch, through the tip and the help overlay.
inline std::string enterNamesAndStart(const std::vector<std::string>& names, bool firstLaunch) {
  std::string s;
  for (size_t p = 0; p < names.size(); ++p)
    s += "type Canvas/AllParent/EnterName/NamePlayer" + std::to_string(p + 1) + " " + names[p] + "\n";
  s += "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n";
  if (firstLaunch) s += "tap Canvas/AllParent/Tips/ContinueBtn\nwait 1\npress 270 480\nrelease\nwait 1\n";
  return s;
}

/// Lines that start a one-player game from the main menu.
inline std::string startSingle(const std::string& name, bool firstLaunch = true) {
  return "tap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\n" + enterNamesAndStart({name}, firstLaunch);
}

/// Lines that start a game against the computer from the main menu.
inline std::string startVsCpu(const std::string& name, bool firstLaunch = true) {
  return "tap Canvas/AllParent/MainMenu/VsCpuBtn\nwait 1\n" + enterNamesAndStart({name}, firstLaunch);
}

/// Lines that start a pass-and-play game of names.size() (2 to 4) people.
inline std::string startPassNPlay(const std::vector<std::string>& names, bool firstLaunch = true) {
  return "tap Canvas/AllParent/MainMenu/PassNPlayBtn\nwait 1\ntap Canvas/AllParent/ModeSelect/" +
         std::to_string(names.size()) + "PlayersBtn\nwait 1\n" + enterNamesAndStart(names, firstLaunch);
}

/// What a label (or an input field) at path shows; "<none>" when there is none.
inline std::string text(pf::Engine& e, const std::string& path) {
  pf::Node* n = e.find(path);
  if (!n) return "<none>";
  if (auto* f = n->get<pf::InputField>()) return f->text();
  auto* t = n->get<pf::Text>();
  return t ? t->text() : "<none>";
}
