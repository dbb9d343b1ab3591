// The program as a desktop session and a shell meet it: a launch with no
// display, stop signals in every mode, two launches on one data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// The game started with args; its stdout and stderr go to one file.
struct Process {
  pid_t pid = -1;
  std::string outFile;
  int status = -1;  ///< exit status once ended; -1 killed or still running

  Process(const std::vector<std::string>& args, const std::string& out, const std::vector<std::string>& unset = {},
          const std::vector<std::pair<std::string, std::string>>& set = {}, const std::string& errFile = "")
      : outFile(out) {
    pid = fork();
    if (pid != 0) return;
    for (const auto& name : unset) unsetenv(name.c_str());
    for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    if (!errFile.empty()) dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv{const_cast<char*>(PINDRIFT_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PINDRIFT_BINARY, argv.data());
    _exit(127);
  }
  ~Process() {
    if (pid > 0 && status == -1 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string output() const { return readFile(outFile); }
  /// Waits up to limit seconds of real time for the end; false if it runs on.
  bool ended(double limit) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    int st = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid, &st, WNOHANG) == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

/// Polls cond every 50 ms for up to limit seconds of real time.
bool waitFor(const std::function<bool()>& cond, double limit) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

std::string freshDir(const std::string& name) {
  const std::string dir = ::testing::TempDir() + "/pd_prog_" + name + "_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

const char* START_GAME =
    "wait 9\ntap Canvas/AllParent/MainMenu/SinglePlayerBtn\nwait 1\ntype Canvas/AllParent/EnterName/NamePlayer1 Alice\n"
    "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n";

TEST(Program, AWindowWithNoDisplayExitsWithOneLine) {
  const std::string dir = freshDir("nodisplay");
  // Nothing to draw on: no X11, no Wayland, and SDL not told otherwise.
  Process p({"--data-dir", dir + "/data", "--log-level", "error"}, dir + "/out.txt",
            {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  ASSERT_TRUE(p.ended(120)) << "still running without a display";
  EXPECT_EQ(p.status, 2) << p.output();
  EXPECT_NE(p.output().find("pindrift: no display: use --headless or --offscreen\n"), std::string::npos) << p.output();
}

// SIGTERM and SIGINT end each mode at its next frame, with the save written
// as quitting writes it (the time played counted) and the signal's status.
TEST(Program, StopSignalsEndEveryModeAndKeepTheSave) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // besides the data folder
    int signal;
    bool game;  // plays a game whose save the stop must write
    std::vector<std::pair<std::string, std::string>> env;
    // Game-clock seconds before the script's taps: a window runs on the real
    // clock, and its first start makes all the art and sound (a minute and
    // more under the sanitizers on two busy cores).
    int firstWait = 0;
  };
  const Case cases[] = {
      {"headless", {"--headless", "--script", "SCRIPT"}, SIGTERM, true, {}},
      {"offscreen", {"--offscreen", "--script", "SCRIPT"}, SIGINT, true, {}},
      // A window on SDL's offscreen driver, named on purpose: the real clock
      // and the window's event loop without a display. Under the sanitizers
      // the leak check at exit (it stops every thread to scan it) once
      // crashed itself here on loaded cores ("Tracer caught signal 11",
      // status 1); leaks are checked in the other modes.
      {"window",
       {"--script", "SCRIPT"},
       SIGTERM,
       true,
       {{"SDL_VIDEODRIVER", "offscreen"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
       45},
      {"autoplay", {"--autoplay", "--games", "1000"}, SIGINT, true, {}},
      {"lanecheck", {"--headless", "--lane-check", "1000000"}, SIGTERM, false, {}},
      {"idle", {"--headless"}, SIGINT, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = freshDir(std::string("stop_") + c.name);
    std::ofstream(dir + "/script.txt") << "wait " << c.firstWait << "\n" << START_GAME << "wait 100000\n";
    std::vector<std::string> args{"--data-dir", dir + "/data", "--log-level", "error"};
    for (const auto& a : c.args) args.push_back(a == "SCRIPT" ? dir + "/script.txt" : a);
    Process p(args, dir + "/out.txt", {}, c.env);
    const std::string save = dir + "/data/save.dat";
    // In the game (its start writes the names), or simply running.
    if (c.game) {
      if (!waitFor(
              [&] {
                return readFile(save).find("Alice") != std::string::npos ||
                       readFile(save).find("Ada") != std::string::npos ||
                       readFile(p.outFile).find("cannot draw") != std::string::npos;
              },
              240)) {
        ADD_FAILURE() << "the game never started: " << p.output();
        continue;
      }
      if (p.output().find("cannot draw") != std::string::npos) {
        std::printf("[ skipped  ] %s: no GL here: %s", c.name, p.output().c_str());
        continue;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const auto sent = std::chrono::steady_clock::now();
    kill(p.pid, c.signal);
    ASSERT_TRUE(p.ended(60)) << "still running 60 s after the signal";
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    std::printf("  %s: ended %.2f s after the signal\n", c.name, took);
    EXPECT_EQ(p.status, 128 + c.signal) << p.output();
    if (c.game) {
      const auto j = nlohmann::json::parse(readFile(save), nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << readFile(save);
      EXPECT_GT(j.value("timePlayed", 0), 0) << "the time played is written on the way out";
    }
  }
}

// Two games on one data folder once kept half the games between them and
// made two player IDs. The second launch now stays out while the first plays.
TEST(Program, OneGameAtATimeOnADataFolder) {
  const std::string dir = freshDir("lock");
  const std::string data = dir + "/data", save = data + "/save.dat";
  // The first launch shows a tip before the game; each shows the help.
  std::string game;
  for (int k = 0; k < 12; ++k) game += "bowl 10\n";
  game += "wait 5\n";
  const std::string help = "press 270 480\nrelease\nwait 1\n";
  std::ofstream(dir + "/game.txt") << START_GAME << help << game;
  std::ofstream(dir + "/hold.txt") << START_GAME << "tap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n"
                                   << help << game << "wait 100000\n";
  auto savedGames = [&] {
    const auto j = nlohmann::json::parse(readFile(save), nullptr, false);
    return j.is_discarded() ? -1 : j.value("tpGamesPlayed", -1);
  };

  Process first({"--headless", "--log-level", "error", "--data-dir", data, "--script", dir + "/hold.txt"},
                dir + "/first.txt");
  ASSERT_TRUE(waitFor([&] { return savedGames() >= 0; }, 120))
      << "the first game never started: " << readFile(dir + "/first.txt");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"script", {"--headless", "--script", dir + "/game.txt"}, 2, "another game is running with the data folder"},
      {"autoplay", {"--autoplay"}, 2, "another game is running with the data folder"},
      // A second click in the desktop menu: no error, and no window either.
      {"window", {}, 0, "already running with the data folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"--log-level", "error", "--data-dir"}) args.emplace_back(a);
    args.push_back(data);
    Process second(args, dir + "/second.txt", {}, {{"SDL_VIDEODRIVER", "offscreen"}});
    ASSERT_TRUE(second.ended(120)) << c.name;
    const std::string out = second.output();
    EXPECT_EQ(second.status, c.status) << c.name << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.name << ": " << out;
  }
  ASSERT_TRUE(waitFor([&] { return savedGames() == 1; }, 120)) << readFile(dir + "/first.txt");
  const std::string id = nlohmann::json::parse(readFile(save)).value("vgPlayerID", "");
  kill(first.pid, SIGTERM);
  ASSERT_TRUE(first.ended(60));

  // Once the first has gone, the next game is played there and counted too.
  Process next({"--headless", "--log-level", "error", "--data-dir", data, "--script", dir + "/game.txt"},
               dir + "/next.txt");
  ASSERT_TRUE(next.ended(120));
  EXPECT_EQ(next.status, 0) << next.output();
  EXPECT_EQ(savedGames(), 2) << "no game lost";
  EXPECT_EQ(nlohmann::json::parse(readFile(save)).value("vgPlayerID", ""), id) << "one player ID";
}

// Numbers are finite and whole where they count things, or the option or
// script line is refused with one line; usage goes to stderr after a usage
// error and to stdout only when asked for.
TEST(Program, OptionsAndScriptNumbersAreRefusedUnlessTheyMakeSense) {
  const std::string dir = freshDir("options");
  struct Case {
    std::vector<std::string> args;
    std::string script;  // run with --script when not empty
    int status;
    const char* says;  // in the error line, or on stdout for status 0
  };
  const std::string longLine = "type Canvas/AllParent/EnterName/NamePlayer1 " + std::string(70000, 'x') + "\n";
  const Case cases[] = {
      {{"--log-level", "loud"}, "", 2, "--log-level takes"},
      {{"--quit-after", "abc"}, "", 2, "--quit-after takes"},  // once quit at once
      {{"--quit-after", "nan"}, "", 2, "--quit-after takes"},
      {{"--quit-after", "-1"}, "", 2, "--quit-after takes"},
      {{"--size", "100x100junk"}, "", 2, "--size takes"},
      {{"--size", "100x"}, "", 2, "--size takes"},
      {{"--size", "+100x100"}, "", 2, "--size takes"},
      {{"--games", "0"}, "", 2, "--games takes"},
      {{"--games", "2x"}, "", 2, "--games takes"},
      {{"--players", "5"}, "", 2, "--players takes"},
      {{"--lane-check", ""}, "", 2, "--lane-check takes"},  // once zero balls
      {{"--size", "320x480", "--log-level", "warn"}, "", 0, ""},
      // Script numbers: a wait or swipe of nan or inf seconds never ended.
      {{}, "wait nan\n", 2, "line 1: wait takes SECONDS"},
      {{}, "wait 0.1\nwait inf\n", 2, "line 2: wait takes SECONDS"},
      {{}, "swipe 270 100 270 600 nan\n", 2, "line 1: swipe takes"},
      {{}, "press inf 100\n", 2, "line 1: press takes"},
      {{}, "frames 99999999999999999999\n", 2, "line 1: frames takes"},
      // A huge line is refused by its number, not echoed back.
      {{}, "wait 1\n" + longLine, 2, "line 2: longer than 65536 bytes"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = std::to_string(++k);
    std::vector<std::string> args{"--headless", "--log-level", "error",      "--quit-after",
                                  "0.5",        "--data-dir",  dir + "/data"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (!c.script.empty()) {
      std::ofstream(dir + "/" + name + ".txt") << c.script;
      args.insert(args.end(), {"--script", dir + "/" + name + ".txt"});
    }
    Process p(args, dir + "/out.txt", {}, {}, dir + "/err.txt");
    ASSERT_TRUE(p.ended(120)) << name;
    const std::string said = readFile(dir + "/out.txt") + readFile(dir + "/err.txt");
    SCOPED_TRACE("row " + name + ": " + said.substr(0, 300));
    EXPECT_EQ(p.status, c.status);
    if (c.status == 2) {
      EXPECT_NE(said.find(c.says), std::string::npos);
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line";
      EXPECT_LT(said.size(), 400u) << "short";
    }
  }

  // Usage: on stderr after an unknown option, on stdout for --help.
  Process unknown({"--fly"}, dir + "/out.txt", {}, {}, dir + "/err.txt");
  ASSERT_TRUE(unknown.ended(60));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(readFile(dir + "/out.txt"), "");
  EXPECT_NE(readFile(dir + "/err.txt").find("unknown option --fly\nUsage: pindrift"), std::string::npos);
  Process help({"--help"}, dir + "/out.txt", {}, {}, dir + "/err.txt");
  ASSERT_TRUE(help.ended(60));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(readFile(dir + "/out.txt").rfind("Usage: pindrift", 0), 0u);
  EXPECT_EQ(readFile(dir + "/err.txt"), "");
}

}  // namespace
