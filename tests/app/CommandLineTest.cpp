// The game program's command line, read without starting anything: what each
// option sets, what it refuses and what it says then.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/commandLine.h"

namespace {

// Puts the program's name in front, since the parser is handed the array as main would get it,
// with argv[0] not an option. The vector is taken by value, so the insertion leaves the caller's
// table row alone. No null pointer follows the last argument: the count is what bounds the array.
bool parse(std::vector<const char*> args, CommandLine& cl, std::string& error) {
  args.insert(args.begin(), "pindrift");
  return parseCommandLine(static_cast<int>(args.size()), args.data(), cl, error);
}

TEST(CommandLine, EachOptionSetsWhatItSays) {
  struct Case {
    std::vector<const char*> args;
    // A predicate over the whole result, so one row can check several fields, or that nothing was
    // set at all.
    std::function<bool(const CommandLine&)> holds;
  };
  // The first row pins the defaults: a lane check not asked for is negative, which leaves 0 free
  // as a real request further down. The seed row is the largest 64-bit value, and the --set row
  // shows that only the first = splits name from value, giving "x=y".
  const Case cases[] = {
      {{}, [](const CommandLine& c) { return !c.boot.headless && !c.offscreen && c.laneCheckBalls < 0; }},
      {{"--headless"}, [](const CommandLine& c) { return c.boot.headless; }},
      {{"--size", "1080x1920"}, [](const CommandLine& c) { return c.boot.width == 1080 && c.boot.height == 1920; }},
      {{"--seed", "18446744073709551615"}, [](const CommandLine& c) { return c.boot.seed == UINT64_MAX; }},
      {{"--frame-rate", "15"}, [](const CommandLine& c) { return c.boot.frameRate == 15.0 && c.frameRateGiven; }},
      {{"--set", "cheatName=x=y"}, [](const CommandLine& c) { return c.boot.settings.at("cheatName") == "x=y"; }},
      {{"--quit-after", "0"}, [](const CommandLine& c) { return c.quitAfter == 0.0; }},
      {{"--autoplay", "--games", "3", "--players", "4", "--mode", "vs-cpu"},
       [](const CommandLine& c) {
         return c.autoplay && c.autoplayOptions.games == 3 && c.autoplayOptions.players == 4 &&
                c.autoplayOptions.mode == "vs-cpu";
       }},
      {{"--lane-check", "0"}, [](const CommandLine& c) { return c.laneCheckBalls == 0; }},
      {{"--log-level", "warn"}, [](const CommandLine& c) { return c.logLevel == pf::LogLevel::Warn; }},
      {{"-h", "--fly"}, [](const CommandLine& c) { return c.help; }},  // answered before the rest is read
      {{"--data-dir", "/tmp/a b", "--content-dir", "c"},
       [](const CommandLine& c) { return c.boot.dataDir == "/tmp/a b" && c.boot.contentDir == "c"; }},
  };
  for (const Case& c : cases) {
    // Made anew for each row, or a field set by an earlier row could make a later one pass.
    CommandLine cl;
    std::string error;
    // The row with no arguments has no element 0 to name it by.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    // A refused row ends the test here, before its predicate looks at a result that was not filled
    // in.
    ASSERT_TRUE(parse(c.args, cl, error)) << error;
    EXPECT_TRUE(c.holds(cl));
  }
}

TEST(CommandLine, RefusalsSayWhy) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Many rows sit just past a limit: 18446744073709551616 is one more than 64 bits hold and would
  // wrap to 0. nan compares false with both bounds, so a bare "below 1 or above 1000" check would
  // let it in. 1e3 is refused although 1000 is in range, because a count has to be written in
  // digits.
  const Case cases[] = {
      {{"--fly"}, "unknown option --fly"},
      {{"--seed"}, "--seed needs a value"},
      {{"--size", "63x960"}, "--size takes WxH, e.g. 540x960"},
      {{"--size", "540x960x2"}, "--size takes WxH, e.g. 540x960"},
      {{"--seed", "-1"}, "--seed takes a whole number from 0 to 18446744073709551615"},
      {{"--seed", "18446744073709551616"}, "--seed takes a whole number from 0 to 18446744073709551615"},
      {{"--frame-rate", "nan"}, "--frame-rate takes a number of frames a second from 1 to 1000"},
      {{"--frame-rate", "0.5"}, "--frame-rate takes a number of frames a second from 1 to 1000"},
      {{"--quit-after", "inf"}, "--quit-after takes a number of seconds, 0 or more"},
      {{"--games", "0"}, "--games takes a number of games from 1 to 1000000"},
      {{"--players", "5"}, "--players takes a number of players from 1 to 4"},
      {{"--lane-check", "1e3"}, "--lane-check takes a number of balls from 0 to 1000000"},
      {{"--set", "=1"}, "--set takes NAME=VALUE"},
      {{"--log-level", "loud"}, "--log-level takes debug, info, warn or error"},
  };
  for (const Case& c : cases) {
    CommandLine cl;
    std::string error;
    SCOPED_TRACE(c.args[0]);
    EXPECT_FALSE(parse(c.args, cl, error));
    // The whole text is compared, so the message carries no program name and no line end of its
    // own.
    EXPECT_EQ(error, c.error);
  }
}

TEST(CommandLine, TheHelpListsEveryOptionItTakes) {
  const std::string help = usageText();
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(help.rfind("Usage: pindrift [options]\n", 0), 0u);
  for (const char* name : {"--headless",         "--offscreen",
                           "--size WxH",         "--data-dir DIR",
                           "--content-dir DIR",  "--script FILE",
                           "--seed N",           "--frame-rate N",
                           "--set NAME=VALUE",   "--quit-after SECONDS",
                           "--check-scenes",     "--replay-strip FILE",
                           "--autoplay",         "--games N",
                           "--mode MODE",        "--players K",
                           "--lane-check BALLS", "--log-level LEVEL",
                           "--version",          "--help"})
    EXPECT_NE(help.find(std::string("\n  ") + name + " "), std::string::npos) << name;
}

}  // namespace
