// The program itself, run headless with a script: exit statuses and what it
// leaves in the data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Result {
  // The exit status, or -1 when the run was ended by a signal or could not be started.
  int status;
  std::string out;
};

// Wipes the folder named after the run first, so each call starts with no save. The folder stays
// afterwards, and a test can read what the game left under the same name.
Result runGame(const std::string& name, const std::string& script) {
  const std::string dir = ::testing::TempDir() + "/pd_app_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The unnamed stream closes at the end of this statement, so the script is fully on disk before
  // the game opens it.
  std::ofstream(dir + "/script.txt") << script;
  // popen reads only stdout, so stderr is joined to it to get the error lines too.
  const std::string cmd = std::string(PINDRIFT_BINARY) + " --headless --log-level error --data-dir " + dir + "/data --script " +
                          dir + "/script.txt 2>&1";
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  // pclose waits for the end and gives a wait status, not an exit code. It comes after reading to
  // the end of the output, so the game is not cut off while still writing.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// From the main menu through the name, the tip and the help to the first ball. It is eleven lines
// with no blank one at the top, and the line numbers expected in the failure cases count on that.
const char* FIRST_GAME = R"(wait 9
tap Canvas/AllParent/MainMenu/SinglePlayerBtn
wait 1
type Canvas/AllParent/EnterName/NamePlayer1 Alice
tap Canvas/AllParent/EnterName/StartGameBtn
wait 1
tap Canvas/AllParent/Tips/ContinueBtn
wait 1
press 270 480
release
wait 1
)";

TEST(ScriptRun, FirstGameOnAnEmptyDataFolder) {
  std::string s = FIRST_GAME;
  // Twelve strikes make a perfect game: one in each of the first nine frames and three in the
  // tenth, for 300.
  for (int k = 0; k < 12; ++k) s += "bowl 10\n";
  s += "expect-text Canvas/AllParent/InGame/ScorecardParent/Scorecard/Total9 300\n";
  Result r = runGame("first", s);
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(::testing::TempDir() + "/pd_app_first/data/save.dat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The save must be compact, but names such as "Player 2" hold spaces of their own, so the scan
  // keeps track of whether it is inside a string.
  bool inString = false, escaped = false;
  for (char ch : text) {
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string.
      if (escaped) escaped = false;
      else if (ch == '\\') escaped = true;
      else if (ch == '"') inString = false;
      continue;
    }
    if (ch == '"') inString = true;
    ASSERT_FALSE(ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r') << "white space outside strings: " << text;
  }
  // ordered_json keeps the members in file order; plain json would sort them by name and hide a
  // change of order.
  auto j = nlohmann::ordered_json::parse(text);
  const char* members[] = {"vgPlayerID",     "playerNames",    "soundEnabled",     "soundCheersEnabled", "spinAfterThrow",
                           "musicVolVal",    "ballsUnlocked",  "selectedBall",     "randomBall",         "timePlayed",
                           "tpTotalStrikes", "tpTotalSpares",  "tpTotalThrows",    "tpGamesPlayed",      "tpTotalScore",
                           "tpBestScore",    "tpTotal300",     "ttBestScore",      "randomAlleyOn",      "selectedGround",
                           "selectedMask",   "lusCurLevel",    "lusXpToLevelUp",   "lusXpForProgress",   "bShowHelp"};
  // Has to stop the test on a mismatch, since the loop below indexes members by the position in
  // the file.
  ASSERT_EQ(j.size(), std::size(members));
  size_t k = 0;
  for (auto it = j.begin(); it != j.end(); ++it, ++k) EXPECT_EQ(it.key(), members[k]);
  EXPECT_EQ(j["playerNames"], nlohmann::ordered_json::parse(R"(["Alice","Player 2","Player 3","Player 4"])"));
  EXPECT_EQ(j["vgPlayerID"].get<std::string>().size(), 10u);
  EXPECT_EQ(j["ballsUnlocked"].size(), 200u);
}

std::string crlf(std::string s) {
  // Steps over both characters just written. In "a\nb" the line feed at 1 moves to 2 and the
  // search goes on from 3; a step of one would find the same line feed for ever.
  for (size_t at = 0; (at = s.find('\n', at)) != std::string::npos; at += 2) s.replace(at, 1, "\r\n");
  return s;
}

TEST(ScriptRun, FailuresEndWithTheirStatus) {
  struct Case { const char* name; std::string script; int status; const char* says; };
  const Case cases[] = {
      {"expect", std::string(FIRST_GAME) + "bowl 3\nexpect-text Canvas/AllParent/InGame/ScorecardParent/Scorecard/Score0 4\n", 1,
       "Score0: expected \"4\", got \"3\""},
      {"active", "wait 11\nexpect-active Canvas/AllParent/Pause true\n", 1, "Pause: expected true, got false"},
      {"unknown", "wait 1\nfly away\n", 2, "line 2"},
      {"toomany", std::string(FIRST_GAME) + "bowl 6\nbowl 5\n", 2, "line 13"},
      {"badnum", "# a comment\n\nwait soon\n", 2, "line 3"},
      // Windows line ends: the same run (a carriage return once hung the word splitter).
      {"crlf", crlf(std::string(FIRST_GAME) + "bowl 3\nexpect-text Canvas/AllParent/InGame/ScorecardParent/Scorecard/Score0 4\n"), 1,
       "Score0: expected \"4\", got \"3\""},
  };
  for (const Case& c : cases) {
    Result r = runGame(c.name, c.script);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
  }
}

TEST(ScriptRun, BadFrameRatesAndSeedsAreRefusedInOneLine) {
  struct Case { const char* args; int status; };
  // The shell turns '' into an empty argument, so those rows test an empty value, not a missing
  // one. The accepted rows include both ends of each range.
  const Case cases[] = {
      {"--frame-rate 0", 2},       {"--frame-rate 1001", 2},  {"--frame-rate abc", 2}, {"--frame-rate 30fps", 2},
      {"--frame-rate ''", 2},      {"--frame-rate nan", 2},   {"--seed 1.5", 2},       {"--seed -3", 2},
      {"--seed abc", 2},           {"--seed 99999999999999999999", 2},                    {"--seed ''", 2},
      {"--frame-rate 1 --seed 0", 0}, {"--frame-rate 1000 --seed 18446744073709551615", 0}, {"--frame-rate 29.97", 0},
  };
  for (const Case& c : cases) {
    // The accepted rows have no script to end them, so --quit-after does. It stands before the
    // row's own options.
    const std::string cmd = std::string(PINDRIFT_BINARY) + " --headless --log-level error --quit-after 0.5 --data-dir " +
                            ::testing::TempDir() + "/pd_app_options " + c.args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    const int st = pclose(p);
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, c.status) << c.args << ": " << out;
    if (c.status == 2) {
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.args << ": " << out;
    }
  }
}

// The man page is made from --help, so an option that runs on from the
// line before it vanishes from the page as well as from the terminal.
TEST(ScriptRun, HelpStartsEveryOptionOnALineOfItsOwn) {
  FILE* p = popen((std::string(PINDRIFT_BINARY) + " --help 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 4096> buf{};
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  // A wait status of 0 means a normal exit with status 0, so it needs no taking apart.
  ASSERT_EQ(pclose(p), 0) << out;
  for (const char* option : {"--headless", "--size", "--script", "--frame-rate", "--lane-check", "--log-level", "--help"})
    EXPECT_NE(out.find(std::string("\n  ") + option + " "), std::string::npos) << option << " in\n" << out;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Searching from column 1 passes over the two spaces that indent an option at the start of its
    // line; a later match is an option that ran on from the text before it.
    const size_t dash = line.find("  --", 1);
    EXPECT_EQ(dash, std::string::npos) << "an option in the middle of: " << line;
  }
}

}  // namespace

// A run killed outright after a resolved ball: the next launch offers the
// game and resuming shows the same card.
TEST(ScriptRun, AKilledRunResumesItsGame) {
  const std::string dir = ::testing::TempDir() + "/pd_app_killed";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The long wait keeps the game running after the second ball, so that the kill finds it in the
  // middle of play.
  std::ofstream(dir + "/play.txt") << FIRST_GAME << "bowl 10\nbowl 7\nwait 100000\n";
  // Forked here instead of using popen, because the signal has to reach the game itself and popen
  // gives no process ID.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string data = dir + "/data", script = dir + "/play.txt";
    execl(PINDRIFT_BINARY, PINDRIFT_BINARY, "--headless", "--log-level", "error", "--data-dir", data.c_str(), "--script",
          script.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit leaves without running the test program's exit handlers
    // or flushing its buffers a second time from the child.
    _exit(127);
  }
  // The second ball is written down once it is resolved (generous: a loaded machine).
  const std::string snapshot = dir + "/data/game-in-progress.json";
  bool resolved = false;
  // 1200 tries 50 ms apart give the 60 s named in the message below. A snapshot not there yet
  // reads as empty text and is tried again.
  for (int k = 0; k < 1200 && !resolved; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(snapshot);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    resolved = text.find("\"thrown\":2") != std::string::npos;
  }
  // SIGKILL cannot be caught, so nothing is saved on the way out and the snapshot is all the next
  // launch has. It is sent before the check on resolved, so that a failed test leaves no game
  // running.
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(resolved) << "no snapshot of the second ball within 60 s";
  // Shows the game was still running when killed; one that had ended by itself would have an exit
  // status instead.
  ASSERT_TRUE(WIFSIGNALED(st));

  // The card must come back as a strike and a 7. The 3 then makes a spare and settles the first
  // frame: 10 + 7 + 3 = 20, which comes out only if the balls from before the kill still count.
  std::ofstream(dir + "/resume.txt") << "wait 11\n"
                                        "expect-active Canvas/AllParent/MessageBox true\n"
                                        "tap Canvas/AllParent/MessageBox/BG/Buttons/Btn2\n"
                                        "wait 2\n"
                                        "expect-active Canvas/AllParent/InGame true\n"
                                        "expect-text Canvas/AllParent/InGame/ScorecardParent/Scorecard/Score1 X\n"
                                        "expect-text Canvas/AllParent/InGame/ScorecardParent/Scorecard/Score2 7\n"
                                        "bowl 3\n"
                                        "wait 4\n"
                                        "expect-text Canvas/AllParent/InGame/ScorecardParent/Scorecard/Total0 20\n";
  // Started by hand on the same data folder, since runGame would wipe the snapshot first.
  const std::string cmd = std::string(PINDRIFT_BINARY) + " --headless --log-level error --data-dir " + dir + "/data --script " +
                          dir + "/resume.txt 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  std::array<char, 4096> buf{};
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int rst = pclose(p);
  EXPECT_TRUE(WIFEXITED(rst) && WEXITSTATUS(rst) == 0) << out;
}
