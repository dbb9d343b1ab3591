#include "platform/Prefs.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"

namespace pf {
namespace {
using json = nlohmann::ordered_json;

// Far beyond any real store (a few hundred bytes); past it the file is not ours.
constexpr size_t PREFS_MAX_BYTES = size_t{1} << 20;

struct Store {
  bool loaded = false;
  bool keepOff = false;  // the file could be neither read nor moved aside: never written over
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
    s.keepOff = false;
    s.data = json::object();
    const std::string p = Prefs::path();
    std::string error;
    bool missing = false;
    std::optional<json> parsed = readJsonFile(p, error, missing, JsonLimits{PREFS_MAX_BYTES, 64});
    if (parsed && parsed->is_object()) {
      s.data = std::move(*parsed);
    } else if (!missing) {
      // Kept, never overwritten: the next write would destroy it.
      const std::string why = parsed ? std::string("not a JSON object") : error;
      const std::string aside = Files::moveAside(p);
      if (!aside.empty()) {
        logWarn("preference file unreadable (" + why + "), kept as " + aside);
      } else {
        s.keepOff = true;
        logWarn("preference file unreadable (" + why + ") and could not be moved aside: " + p +
                " is left as it is and preferences are not saved this run");
      }
    }
  }
  return s.data;
}

void save() {
  if (!store().keepOff) Files::writeAtomic(Prefs::path(), store().data.dump());
}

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

// Values past what the caller's type holds are clamped to its range (and
// said so), never narrowed or converted into undefined values.
int Prefs::getInt(const std::string& key, int def) {
  const json* v = find(key, "int");
  if (!v || !v->is_number_integer()) return def;
  long long i;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    i = u > static_cast<std::uint64_t>(INT_MAX) ? static_cast<long long>(INT_MAX) + 1 : static_cast<long long>(u);
  } else {
    i = v->get<std::int64_t>();
  }
  if (i > INT_MAX || i < INT_MIN) {
    logWarn("preference " + key + " is out of range; read as the nearest whole number an int holds");
    return i > 0 ? INT_MAX : INT_MIN;
  }
  return static_cast<int>(i);
}
float Prefs::getFloat(const std::string& key, float def) {
  const json* v = find(key, "float");
  if (!v || !v->is_number()) return def;
  const double d = v->get<double>();
  if (!(std::fabs(d) <= FLT_MAX)) {
    logWarn("preference " + key + " is out of range; read as the largest float of its sign");
    return d > 0 ? FLT_MAX : -FLT_MAX;
  }
  return static_cast<float>(d);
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
  // JSON has no infinity or NaN (they would be written as null).
  if (!std::isfinite(v)) {
    logWarn("preference " + key + " not stored: not a finite number");
    return;
  }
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
