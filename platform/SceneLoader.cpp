// Builds scenes from their JSON files: nodes, transforms, layers, tags and
// components by registered type. Any fault names the file and the node path.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <sstream>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Files.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"
#include "platform/Registry.h"

namespace pf {
namespace {

// Carries a fault up through the recursive build to parseScene, which adds the scene name. It is
// not a std::exception, so it needs its own catch there.
struct LoadError {
  std::string msg;
};

// Scene files are authored, but a broken or hostile one must fail as a load
// error, not exhaust memory: limits far above the real scenes (235 KB, depth 26,
// about 2,000 nodes).
constexpr JsonLimits SCENE_LIMITS{size_t{16} << 20, 64};
// Checked by parseScene against the counts from nodesIn before expand makes a single copy.
constexpr size_t MAX_SCENE_NODES = 200000;

// A number a float holds.
bool readFloat(const Json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // Written as a negation so NaN fails too, since comparisons with NaN are false. A value such as
  // 1e39 is refused here because converting it to float would be out of range.
  if (!(std::fabs(d) <= FLT_MAX)) return false;
  out = static_cast<float>(d);
  return true;
}

// How many nodes the object makes, repeats included (saturating).
size_t nodesIn(const Json& node) {
  // Counted as one and left for buildNode to reject with a proper message.
  if (!node.is_object()) return 1;
  size_t per = 1;
  if (auto ch = node.find("children"); ch != node.end() && ch->is_array())
    for (const auto& c : *ch) per = std::min(MAX_SCENE_NODES + 1, per + nodesIn(c));
  size_t copies = 1;
  // A repeat out of its range fails later with its own message.
  if (auto r = node.find("repeat"); r != node.end() && r->is_number_unsigned() && r->get<std::uint64_t>() <= 10000)
    copies = r->get<std::uint64_t>();
  // Dividing first avoids overflow. A node with three plain children and repeat 10 has per 4 and
  // counts 40; per 21 with repeat 10000 exceeds 200001 / 10000 = 20 and saturates. Repeat 0 makes
  // no nodes.
  return copies == 0 ? 0 : (per > (MAX_SCENE_NODES + 1) / copies ? MAX_SCENE_NODES + 1 : per * copies);
}

// Rewrites string values at any depth, but not object keys. As expand handles a parent before its
// children, an outer repeat fills in "{i}" inside nested repeats too, and the inner index finds
// none left.
void substitute(Json& j, const std::string& index) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    size_t at;
    bool changed = false;
    // Ends because the index is only digits and can never bring in another "{i}".
    while ((at = s.find("{i}")) != std::string::npos) {
      s.replace(at, 3, index);
      changed = true;
    }
    if (changed) j = s;
  } else if (j.is_array() || j.is_object()) {
    for (auto& e : j) substitute(e, index);
  }
}

// May leave out partly written on failure, so callers must not use it then.
bool readVec3(const Json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!readFloat(j[i], out[i])) return false;
  return true;
}

// A node object with "repeat" becomes that many copies, "{i}" replaced and
// positions stepped.
std::vector<Json> expand(const Json& node, const std::string& where) {
  auto it = node.find("repeat");
  // A value that is not an object has no such key either and passes through for buildNode to
  // report.
  if (it == node.end()) return {node};
  // Read as 64 bits before narrowing to int, so a value like 4294967297 cannot wrap to 1 and pass.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 10000)
    throw LoadError{where + ": \"repeat\" must be a whole number from 0 to 10000"};
  const int count = it->get<int>();
  std::vector<float> step;
  if (auto s = node.find("repeatStep"); s != node.end()) {
    if (!s->is_array() || s->size() < 2 || s->size() > 3) throw LoadError{where + ": \"repeatStep\" must be [dx, dy] or [dx, dy, dz]"};
    for (auto& v : *s) {
      float f;
      if (!readFloat(v, f)) throw LoadError{where + ": \"repeatStep\" must hold numbers"};
      step.push_back(f);
    }
  }
  std::vector<Json> out;
  for (int i = 0; i < count; ++i) {
    Json copy = node;
    // buildNode knows neither repeat field and would reject the copy if they stayed.
    copy.erase("repeat");
    copy.erase("repeatStep");
    substitute(copy, std::to_string(i));
    if (!step.empty()) {
      bool placed = false;
      // Steps a position in place; anything but numbers there is a load error.
      auto stepped = [&](Json& p, size_t n, const char* what) {
        for (size_t k = 0; k < n && k < p.size(); ++k) {
          float f;
          if (!readFloat(p[k], f)) throw LoadError{where + ": \"" + what + "\" of a repeated node must hold numbers"};
          // Counted from the authored value, not the previous copy: x 1 with step 2 gives 1, 3, 5.
          p[k] = f + step[k] * static_cast<float>(i);
        }
      };
      if (auto comps = copy.find("components"); comps != copy.end() && comps->is_array()) {
        for (auto& c : *comps) {
          const auto type = c.is_object() ? c.find("type") : c.end();
          if (type != c.end() && type->is_string() && *type == "RectTransform") {
            // Indexing creates the field when absent; it then starts from zero. A node with a
            // RectTransform is stepped here in x and y, and its plain position is left alone.
            Json& ap = c["anchoredPosition"];
            if (!ap.is_array()) ap = Json::array({0.0, 0.0});
            stepped(ap, 2, "anchoredPosition");
            placed = true;
          }
        }
      }
      if (!placed) {
        Json& p = copy["position"];
        if (!p.is_array()) p = Json::array({0.0, 0.0, 0.0});
        // A two-number step leaves z unchanged.
        stepped(p, step.size(), "position");
      }
    }
    out.push_back(std::move(copy));
  }
  return out;
}

// Builds one node and, through expand, its whole subtree. Ownership stays in unique_ptrs, so a
// throw at any depth frees what was built so far.
std::unique_ptr<Node> buildNode(const Json& j, const std::string& parentPath) {
  if (!j.is_object()) throw LoadError{parentPath + ": a node must be an object"};
  auto nameIt = j.find("name");
  if (nameIt == j.end() || !nameIt->is_string() || nameIt->get<std::string>().empty())
    throw LoadError{(parentPath.empty() ? std::string("(root)") : parentPath) + ": a node needs a \"name\""};
  const std::string name = nameIt->get<std::string>();
  const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  auto node = std::make_unique<Node>(name);
  static const char* known[] = {"name", "active", "layer", "tag", "position", "rotation", "scale", "components", "children"};
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool ok = false;
    for (const char* k : known) ok = ok || it.key() == k;
    // Refusing unknown keys makes a misspelt field fail the load instead of being silently
    // ignored. A new node field must be added to the list above.
    if (!ok) throw LoadError{path + ": unknown node field \"" + it.key() + "\""};
  }
  if (auto a = j.find("active"); a != j.end()) {
    if (!a->is_boolean()) throw LoadError{path + ": \"active\" must be true or false"};
    node->setActive(a->get<bool>());
  }
  if (auto l = j.find("layer"); l != j.end()) {
    if (!l->is_number_integer() || l->get<std::int64_t>() < 0 || l->get<std::int64_t>() > 31) throw LoadError{path + ": \"layer\" must be 0 to 31"};
    node->layer = l->get<int>();
  }
  if (auto t = j.find("tag"); t != j.end()) {
    if (!t->is_string()) throw LoadError{path + ": \"tag\" must be a string"};
    node->tag = t->get<std::string>();
  }
  Vec3 v;
  if (auto p = j.find("position"); p != j.end()) {
    if (!readVec3(*p, v)) throw LoadError{path + ": \"position\" must be [x, y, z]"};
    node->localPosition = v;
  }
  if (auto r = j.find("rotation"); r != j.end()) {
    if (!readVec3(*r, v)) throw LoadError{path + ": \"rotation\" must be [x, y, z] degrees"};
    node->localRotation = eulerDeg(v);
  }
  if (auto s = j.find("scale"); s != j.end()) {
    if (!readVec3(*s, v)) throw LoadError{path + ": \"scale\" must be [x, y, z]"};
    node->localScale = v;
  }
  if (auto cs = j.find("components"); cs != j.end()) {
    if (!cs->is_array()) throw LoadError{path + ": \"components\" must be a list"};
    for (const auto& cj : *cs) {
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
        throw LoadError{path + ": each component needs a \"type\""};
      const std::string type = cj["type"].get<std::string>();
      auto comp = Registry::make(type);
      if (!comp) throw LoadError{path + ": unknown component type \"" + type + "\""};
      // Every component may start disabled.
      Json fields = cj;
      // Handled here for all types and removed from the copy, so load need not read it and the
      // unused-key check does not report it.
      if (auto en = fields.find("enabled"); en != fields.end()) {
        if (!en->is_boolean()) throw LoadError{path + ": " + type + ": \"enabled\" must be true or false"};
        comp->setEnabled(en->get<bool>());
        fields.erase(en);
      }
      FieldReader r(fields);
      try {
        comp->load(r);
      } catch (const std::exception& e) {
        // A component reading a structured field the wrong way.
        throw LoadError{path + ": " + type + ": " + e.what()};
      }
      if (!r.errors().empty()) throw LoadError{path + ": " + type + ": " + r.errors().front()};
      // Works only if load asks for every field it supports, including ones it may ignore, so a
      // new component field must be read there. The component is attached after all checks pass.
      auto unused = r.unusedKeys();
      if (!unused.empty()) throw LoadError{path + ": " + type + ": unknown field \"" + unused.front() + "\""};
      node->attach(std::move(comp));
    }
  }
  if (auto ch = j.find("children"); ch != j.end()) {
    if (!ch->is_array()) throw LoadError{path + ": \"children\" must be a list"};
    for (const auto& cj : *ch)
      for (const Json& e : expand(cj, path)) node->addChild(buildNode(e, path));
  }
  return node;
}

}  // namespace

// Builds a scene without adding it to the engine. On success error is empty; on failure the result
// is null and error says why.
std::unique_ptr<Scene> Engine::parseScene(const std::string& name, const std::string& text, std::string& error) const {
  error.clear();
  std::string why;
  std::optional<Json> parsed = parseJson(text, why, SCENE_LIMITS);
  if (!parsed || !parsed->is_object()) {
    error = "scene \"" + name + "\": not a JSON object" + (parsed ? "" : " (" + why + ")");
    return nullptr;
  }
  const Json& doc = *parsed;
  auto scene = std::make_unique<Scene>(name);
  try {
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "settings" && it.key() != "nodes") throw LoadError{"unknown top-level field \"" + it.key() + "\""};
    if (auto s = doc.find("settings"); s != doc.end()) {
      if (!s->is_object()) throw LoadError{"\"settings\" must be an object"};
      scene->setSettings(*s);
    }
    auto nodes = doc.find("nodes");
    if (nodes == doc.end() || !nodes->is_array()) throw LoadError{"\"nodes\" must be a list"};
    size_t total = 0;
    // Saturates at one past the limit, which is enough to fail the test below without overflowing.
    for (const auto& nj : *nodes) total = std::min(MAX_SCENE_NODES + 1, total + nodesIn(nj));
    if (total > MAX_SCENE_NODES) throw LoadError{"more than " + std::to_string(MAX_SCENE_NODES) + " nodes"};
    for (const auto& nj : *nodes)
      for (const Json& e : expand(nj, "")) scene->addRoot(buildNode(e, ""));
  } catch (const LoadError& e) {
    error = "scene \"" + name + "\": " + e.msg;
    return nullptr;
  } catch (const std::exception& e) {
    // Never reached by a known fault; a load must fail, never end the program.
    error = "scene \"" + name + "\": " + e.what();
    return nullptr;
  }
  return scene;
}

// Reads and parses fully before addScene runs, so a missing or faulty file is logged and returns
// null without the mode taking effect.
Scene* Engine::loadSceneNow(const std::string& name, LoadMode mode) {
  const std::string file = opts_.contentDir + "/scenes/" + name + ".json";
  auto text = Files::readText(file);
  if (!text) {
    logError("cannot load scene \"" + name + "\": no file " + file);
    return nullptr;
  }
  std::string err;
  auto scene = parseScene(name, *text, err);
  if (!scene) {
    logError(file + ": " + err);
    return nullptr;
  }
  return addScene(std::move(scene), mode);
}

}  // namespace pf
