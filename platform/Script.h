#pragma once
// Scripted input: one command a line, '#' starts a comment. Commands drive
// the real input path, so a script taps what a player would tap.
//
//   wait SECONDS            game clock (unscaled, so waits pass while paused)
//   frames N
//   tap PATH                press and release at the centre of the node's
//                           screen rect, once a tap there would reach it
//   press X Y | move X Y | release
//   swipe X1 Y1 X2 Y2 SECONDS  pressed just after the last frame, points at a
//                           touch panel's 120 a second, each with its age
//   type PATH TEXT          focus an input field, replace its text
//   back                    the back key
//   expect-text PATH TEXT   | expect-active PATH true|false
//   dump PATH               the node and its components as one JSON line
//   screenshot FILE
// plus commands the game adds (addCommand). A failed expect prints the path,
// the expected and the actual value and ends the run with status 1; a
// malformed line ends it with status 2 and its line number.
// Engine interface: game code may include this header.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pf {

class Engine;
class ScriptRunner;

/// A running command: called once per frame before input is polled until it
/// returns true.
using ScriptStep = std::function<bool()>;

class ScriptRunner {
 public:
  /// Builds the step for a command's arguments; on a malformed line it sets
  /// error and returns an empty step.
  using Factory = std::function<ScriptStep(ScriptRunner&, const std::vector<std::string>& args, std::string& error)>;

  explicit ScriptRunner(Engine& e);
  ~ScriptRunner();
  bool loadFile(const std::string& path);
  void loadText(const std::string& text);
  static void addCommand(const std::string& name, Factory f);

  /// Runs from the engine's beforeInput hook (attach() sets it).
  void attach();
  void onFrame();
  bool finished() const { return done_; }
  /// 0 ok, 1 failed expectation, 2 malformed line.
  int exitCode() const { return exit_; }

  // For commands.
  void fail(int code, const std::string& message);
  int lineNumber() const { return lineNo_; }
  Engine& engine() { return e_; }
  /// Output sink (stdout by default).
  std::function<void(const std::string&)> out;
  /// Screenshot writer; absent in headless runs.
  std::function<bool(const std::string&)> screenshot;
  /// Longest script line, bytes; a longer one fails the script at loading.
  static constexpr size_t MAX_LINE = 64 * 1024;
  /// Longest a command waits for its target, in seconds of game clock.
  double waitLimit = 15.0;

 private:
  bool startNext();
  Engine& e_;
  std::vector<std::pair<int, std::string>> lines_;
  size_t next_ = 0;
  int lineNo_ = 0;
  ScriptStep current_;
  bool done_ = false;
  int exit_ = 0;
};

/// Splits a script line into words; the last argument of type/expect-text
/// keeps its spaces.
std::vector<std::string> splitWords(const std::string& line, size_t maxParts);

}  // namespace pf
