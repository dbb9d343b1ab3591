// Builds scenes from their JSON files: nodes, transforms, layers, tags and
// components by registered type. Any fault names the file and the node path.
#include <functional>
#include <sstream>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Registry.h"

namespace pf {
namespace {

struct LoadError {
  std::string msg;
};

void substitute(Json& j, const std::string& index) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    size_t at;
    bool changed = false;
    while ((at = s.find("{i}")) != std::string::npos) {
      s.replace(at, 3, index);
      changed = true;
    }
    if (changed) j = s;
  } else if (j.is_array() || j.is_object()) {
    for (auto& e : j) substitute(e, index);
  }
}

bool readVec3(const Json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// A node object with "repeat" becomes that many copies, "{i}" replaced and
// positions stepped.
std::vector<Json> expand(const Json& node, const std::string& where) {
  auto it = node.find("repeat");
  if (it == node.end()) return {node};
  if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 10000)
    throw LoadError{where + ": \"repeat\" must be a whole number from 0 to 10000"};
  const int count = it->get<int>();
  std::vector<float> step;
  if (auto s = node.find("repeatStep"); s != node.end()) {
    if (!s->is_array() || s->size() < 2 || s->size() > 3) throw LoadError{where + ": \"repeatStep\" must be [dx, dy] or [dx, dy, dz]"};
    for (auto& v : *s) {
      if (!v.is_number()) throw LoadError{where + ": \"repeatStep\" must hold numbers"};
      step.push_back(v.get<float>());
    }
  }
  std::vector<Json> out;
  for (int i = 0; i < count; ++i) {
    Json copy = node;
    copy.erase("repeat");
    copy.erase("repeatStep");
    substitute(copy, std::to_string(i));
    if (!step.empty()) {
      bool placed = false;
      if (auto comps = copy.find("components"); comps != copy.end() && comps->is_array()) {
        for (auto& c : *comps) {
          if (c.is_object() && c.value("type", "") == "RectTransform") {
            Json& ap = c["anchoredPosition"];
            if (!ap.is_array()) ap = Json::array({0.0, 0.0});
            for (size_t k = 0; k < 2 && k < ap.size(); ++k) ap[k] = ap[k].get<float>() + step[k] * i;
            placed = true;
          }
        }
      }
      if (!placed) {
        Json& p = copy["position"];
        if (!p.is_array()) p = Json::array({0.0, 0.0, 0.0});
        for (size_t k = 0; k < step.size() && k < p.size(); ++k) p[k] = p[k].get<float>() + step[k] * i;
      }
    }
    out.push_back(std::move(copy));
  }
  return out;
}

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
    if (!ok) throw LoadError{path + ": unknown node field \"" + it.key() + "\""};
  }
  if (auto a = j.find("active"); a != j.end()) {
    if (!a->is_boolean()) throw LoadError{path + ": \"active\" must be true or false"};
    node->setActive(a->get<bool>());
  }
  if (auto l = j.find("layer"); l != j.end()) {
    if (!l->is_number_integer() || l->get<int>() < 0 || l->get<int>() > 31) throw LoadError{path + ": \"layer\" must be 0 to 31"};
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
      if (auto en = fields.find("enabled"); en != fields.end()) {
        if (!en->is_boolean()) throw LoadError{path + ": " + type + ": \"enabled\" must be true or false"};
        comp->setEnabled(en->get<bool>());
        fields.erase(en);
      }
      FieldReader r(fields);
      comp->load(r);
      if (!r.errors().empty()) throw LoadError{path + ": " + type + ": " + r.errors().front()};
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

std::unique_ptr<Scene> Engine::parseScene(const std::string& name, const std::string& text, std::string& error) const {
  error.clear();
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "scene \"" + name + "\": not a JSON object";
    return nullptr;
  }
  auto scene = std::make_unique<Scene>(name);
  try {
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "settings" && it.key() != "nodes") throw LoadError{"unknown top-level field \"" + it.key() + "\""};
    if (auto s = doc.find("settings"); s != doc.end()) {
      if (!s->is_object()) throw LoadError{"\"settings\" must be an object"};
      scene->settings = *s;
    }
    auto nodes = doc.find("nodes");
    if (nodes == doc.end() || !nodes->is_array()) throw LoadError{"\"nodes\" must be a list"};
    for (const auto& nj : *nodes)
      for (const Json& e : expand(nj, "")) scene->addRoot(buildNode(e, ""));
  } catch (const LoadError& e) {
    error = "scene \"" + name + "\": " + e.msg;
    return nullptr;
  }
  return scene;
}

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
