#pragma once
// Reads a component's fields from its scene-file object and remembers which
// keys were used, so the loader can reject unknown ones.
// Engine interface: game code may include this header.
#include <set>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class FieldReader {
 public:
  explicit FieldReader(const Json& obj) : obj_(obj) {}

  /// Reads key into out when present; returns whether it was present.
  /// A value of the wrong kind is recorded as an error.
  template <class T>
  bool field(const char* key, T& out) {
    auto it = obj_.find(key);
    used_.insert(key);
    if (it == obj_.end()) return false;
    if (!read(*it, out)) error("field \"" + std::string(key) + "\" has the wrong kind of value");
    return true;
  }
  /// Raw access to a present key (for structured fields); marks it used.
  const Json* raw(const char* key) {
    used_.insert(key);
    auto it = obj_.find(key);
    return it == obj_.end() ? nullptr : &*it;
  }

  /// One value of a scalar kind (int, float, string), range checked.
  template <class T>
  static bool readScalar(const Json& j, T& out) {
    return read(j, out);
  }

  void error(std::string msg) { errors_.push_back(std::move(msg)); }
  const std::vector<std::string>& errors() const { return errors_; }
  /// Keys of the object that no field() or raw() asked for ("type" excepted).
  std::vector<std::string> unusedKeys() const;

 private:
  static bool read(const Json& j, bool& o);
  static bool read(const Json& j, int& o);
  static bool read(const Json& j, float& o);
  static bool read(const Json& j, std::string& o);
  static bool read(const Json& j, Vec2& o);
  static bool read(const Json& j, Vec3& o);
  static bool read(const Json& j, Vec4& o);
  static bool read(const Json& j, std::vector<std::string>& o);
  static bool read(const Json& j, std::vector<int>& o);
  static bool read(const Json& j, std::vector<float>& o);

  const Json& obj_;
  std::set<std::string> used_;
  std::vector<std::string> errors_;
};

}  // namespace pf
