// The controller's own operations are named by their functions
// (invokeOp<&mainScript::resetBall>), which the compiler checks; the
// compile-check test below shows a misspelt one stops the build. Other calls
// still name an operation by a string (message-box answers, the other
// components' delayed calls), which compiles whatever it says and only logs a
// debug line when the call comes due: this test reads the game's sources,
// collects every name handed to those calls, and checks each against what the
// registered component types actually register.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/registerGame.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

struct NameUse {
  std::string name;
  std::string where;  // file:line
};

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int lineOf(const std::string& text, size_t pos) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// The top-level arguments of a call whose '(' is at `open`, split on commas
// outside brackets and string literals.
std::vector<std::string> callArguments(const std::string& text, size_t open) {
  std::vector<std::string> args;
  std::string cur;
  int depth = 0;
  bool inString = false;
  for (size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      cur += c;
      if (c == '\\' && i + 1 < text.size()) cur += text[++i];
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '(' || c == '{' || c == '[') ++depth;
    else if (c == ')' || c == '}' || c == ']') {
      if (depth == 0) {
        args.push_back(cur);
        return args;
      }
      --depth;
    } else if (c == ',' && depth == 0) {
      args.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  return args;
}

// "name" when the argument is a plain string literal, else empty.
std::string literal(const std::string& arg) {
  static const std::regex lit(R"re(^\s*"([^"\\]*)"\s*$)re");
  std::smatch m;
  return std::regex_match(arg, m, lit) ? m[1].str() : std::string();
}

// Every operation name the game layer passes to a by-name call.
std::vector<NameUse> namesInSources() {
  // Which arguments of each call are operation names.
  struct Call {
    const char* fn;
    std::vector<size_t> nameArgs;
  };
  const std::vector<Call> calls = {
      {"invoke", {0}},       {"invokeRepeating", {0}},       {"cancelInvoke", {0}},
      {"isInvoking", {0}},   {"callOp", {0}},                {"messageBoxOk", {1}},
      {"messageBoxCancelYes", {1, 2}},
  };
  std::vector<NameUse> out;
  const fs::path root = PINDRIFT_SOURCE_DIR;
  for (const char* dir : {"game", "frontend", "persistence", "online", "startup", "effects", "console"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      if (!e.is_regular_file()) continue;
      const auto ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = readFile(e.path());
      for (const auto& call : calls) {
        const std::regex re(std::string(R"((?:^|[^A-Za-z0-9_]))") + call.fn + R"(\s*\()");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
          const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
          const auto args = callArguments(text, open);
          for (size_t i : call.nameArgs) {
            if (i >= args.size()) continue;
            const std::string name = literal(args[i]);
            if (name.empty()) continue;  // "" means no follow-up action
            out.push_back({name, fs::relative(e.path(), root).string() + ":" + std::to_string(lineOf(text, open))});
          }
        }
      }
    }
  }
  return out;
}

// Every name some registered component type registers.
std::set<std::string> registeredNames(const std::vector<NameUse>& wanted) {
  registerGameComponents();
  std::set<std::string> found;
  for (const auto& type : pf::Registry::types()) {
    auto c = pf::Registry::make(type);
    if (!c) continue;
    c->registerOps();
    for (const auto& use : wanted)
      if (c->hasOp(use.name)) found.insert(use.name);
  }
  return found;
}

}  // namespace

TEST(OperationNames, EveryNameTheGameCallsIsRegistered) {
  const auto uses = namesInSources();
  // The scan must see the calls it guards, or it would pass on nothing.
  std::set<std::string> seen;
  for (const auto& u : uses) seen.insert(u.name);
  for (const char* known : {"callbackQuit", "callbackResetStats", "bounceInvoke", "loadLevelInvoke"})
    EXPECT_TRUE(seen.count(known)) << "the source scan no longer finds calls naming " << known;

  const auto registered = registeredNames(uses);
  for (const auto& u : uses)
    EXPECT_TRUE(registered.count(u.name)) << u.where << ": \"" << u.name << "\" is not a registered operation";
}
