#include "platform/Prefs.h"

#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Log.h"

namespace pf {
namespace {
using json = nlohmann::ordered_json;

struct Store {
  bool loaded = false;
  json data = json::object();
};
Store& store() {
  static Store s;
  return s;
}

json& load() {
  Store& s = store();
  if (!s.loaded) {
    s.loaded = true;
    s.data = json::object();
    const std::string p = Prefs::path();
    if (auto text = Files::readText(p)) {
      json parsed = json::parse(*text, nullptr, false);
      if (parsed.is_object()) {
        s.data = std::move(parsed);
      } else {
        logWarn("preference file unreadable, kept as " + Files::moveAside(p));
      }
    }
  }
  return s.data;
}

void save() { Files::writeAtomic(Prefs::path(), store().data.dump()); }

// Each value is stored with its kind so an int key never reads as a string.
const json* find(const std::string& key, const char* kind) {
  json& d = load();
  auto it = d.find(key);
  if (it == d.end() || !it->is_object()) return nullptr;
  auto k = it->find("k");
  auto v = it->find("v");
  if (k == it->end() || v == it->end() || *k != kind) return nullptr;
  return &*v;
}
}  // namespace

std::string Prefs::path() { return Files::dataDir() + "/prefs.json"; }

int Prefs::getInt(const std::string& key, int def) {
  const json* v = find(key, "int");
  return v && v->is_number_integer() ? v->get<int>() : def;
}
float Prefs::getFloat(const std::string& key, float def) {
  const json* v = find(key, "float");
  return v && v->is_number() ? v->get<float>() : def;
}
std::string Prefs::getString(const std::string& key, const std::string& def) {
  const json* v = find(key, "string");
  return v && v->is_string() ? v->get<std::string>() : def;
}
void Prefs::setInt(const std::string& key, int v) {
  load()[key] = json{{"k", "int"}, {"v", v}};
  save();
}
void Prefs::setFloat(const std::string& key, float v) {
  load()[key] = json{{"k", "float"}, {"v", v}};
  save();
}
void Prefs::setString(const std::string& key, const std::string& v) {
  load()[key] = json{{"k", "string"}, {"v", v}};
  save();
}
bool Prefs::hasKey(const std::string& key) { return load().contains(key); }
void Prefs::deleteKey(const std::string& key) {
  if (load().erase(key) > 0) save();
}
void Prefs::deleteAll() {
  load() = json::object();
  save();
}
void Prefs::reload() { store().loaded = false; }

}  // namespace pf
