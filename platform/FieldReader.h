#pragma once
// A component's scene fields, named once in its fields(): FieldReader reads
// them from the scene file (remembering which keys were used, so the loader
// can reject unknown ones) and FieldWriter shows them in a dump.
// Engine interface: game code may include this header.
#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

/// What a component's fields() hands each field to: `v("speed", speed);`.
class FieldVisitor {
 public:
  virtual void operator()(const char* key, bool& v) = 0;
  virtual void operator()(const char* key, int& v) = 0;
  virtual void operator()(const char* key, float& v) = 0;
  virtual void operator()(const char* key, std::string& v) = 0;
  virtual void operator()(const char* key, Vec2& v) = 0;
  virtual void operator()(const char* key, Vec3& v) = 0;
  virtual void operator()(const char* key, Vec4& v) = 0;
  virtual void operator()(const char* key, std::vector<std::string>& v) = 0;
  virtual void operator()(const char* key, std::vector<int>& v) = 0;
  virtual void operator()(const char* key, std::vector<float>& v) = 0;
  /// One of a list of names, kept as its index (an enumeration's value).
  virtual void choice(const char* key, int& index, std::span<const char* const> names) = 0;

 protected:
  ~FieldVisitor() = default;
};

/// An enumeration field named by the names of its values, in value order.
template <class E, size_t N>
void choiceField(FieldVisitor& v, const char* key, E& value, const std::array<const char*, N>& names) {
  int index = static_cast<int>(value);
  v.choice(key, index, names);
  value = static_cast<E>(index);
}

/// Writes each field into a dump object: vectors as arrays of numbers.
class FieldWriter final : public FieldVisitor {
 public:
  explicit FieldWriter(Json& out) : out_(out) {}
  void operator()(const char* key, bool& v) override { out_[key] = v; }
  void operator()(const char* key, int& v) override { out_[key] = v; }
  void operator()(const char* key, float& v) override { out_[key] = v; }
  void operator()(const char* key, std::string& v) override { out_[key] = v; }
  void operator()(const char* key, Vec2& v) override { out_[key] = {v.x, v.y}; }
  void operator()(const char* key, Vec3& v) override { out_[key] = {v.x, v.y, v.z}; }
  void operator()(const char* key, Vec4& v) override { out_[key] = {v.x, v.y, v.z, v.w}; }
  void operator()(const char* key, std::vector<std::string>& v) override { out_[key] = v; }
  void operator()(const char* key, std::vector<int>& v) override { out_[key] = v; }
  void operator()(const char* key, std::vector<float>& v) override { out_[key] = v; }
  void choice(const char* key, int& index, std::span<const char* const> names) override {
    out_[key] = index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : "";
  }

 private:
  Json& out_;
};

class FieldReader final : public FieldVisitor {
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
  void operator()(const char* key, bool& v) override { field(key, v); }
  void operator()(const char* key, int& v) override { field(key, v); }
  void operator()(const char* key, float& v) override { field(key, v); }
  void operator()(const char* key, std::string& v) override { field(key, v); }
  void operator()(const char* key, Vec2& v) override { field(key, v); }
  void operator()(const char* key, Vec3& v) override { field(key, v); }
  void operator()(const char* key, Vec4& v) override { field(key, v); }
  void operator()(const char* key, std::vector<std::string>& v) override { field(key, v); }
  void operator()(const char* key, std::vector<int>& v) override { field(key, v); }
  void operator()(const char* key, std::vector<float>& v) override { field(key, v); }
  void choice(const char* key, int& index, std::span<const char* const> names) override;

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
