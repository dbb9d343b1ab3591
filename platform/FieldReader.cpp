/*
 * Turns JSON values into typed component fields without coercing them: each read overload checks
 * the kind of value, and for numbers the range, and returns false on a mismatch. The header's
 * field() calls these, notes the key in used_ and turns a false into a message, so reading goes on
 * and problems gather in errors_. Vectors and lists pass their elements through readScalar, which
 * holds them to the rules for single values. unusedKeys() gives a true answer only after every
 * field has been asked for.
 */
#include "platform/FieldReader.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace pf {

void FieldReader::choice(const char* key, int& index, std::span<const char* const> names) {
  std::string name;
  if (!field(key, name)) return;
  for (size_t i = 0; i < names.size(); ++i) {
    if (name == names[i]) {
      index = static_cast<int>(i);
      return;
    }
  }
  std::string list;
  // The separator depends on position: three names a, b, c come out as "a, b or c".
  for (size_t i = 0; i < names.size(); ++i)
    list += (i ? i + 1 == names.size() ? " or " : ", " : "") + std::string(names[i]);
  error("field \"" + std::string(key) + "\" must be " + list + ", not \"" + name + "\"");
}

std::vector<std::string> FieldReader::unusedKeys() const {
  std::vector<std::string> out;
  for (auto it = obj_.begin(); it != obj_.end(); ++it)
    if (it.key() != "type" && !used_.count(it.key())) out.push_back(it.key());
  return out;
}

bool FieldReader::read(const Json& j, bool& o) {
  if (!j.is_boolean()) return false;
  o = j.get<bool>();
  return true;
}
// Numbers must fit the field: a value past its range is the wrong kind of
// value, never narrowed.
bool FieldReader::read(const Json& j, int& o) {
  if (!j.is_number_integer()) return false;
  // Unsigned values are compared as uint64 first, because one above the int64 range could turn
  // negative in the signed read and slip past the upper limit.
  if (j.is_number_unsigned()) {
    if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)) return false;
  } else if (j.get<std::int64_t>() < INT_MIN || j.get<std::int64_t>() > INT_MAX) {
    return false;
  }
  o = static_cast<int>(j.get<std::int64_t>());
  return true;
}
bool FieldReader::read(const Json& j, float& o) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // The negated <= also refuses NaN, for which every comparison is false, along with infinity and
  // values such as 1e39.
  if (!(std::fabs(d) <= FLT_MAX)) return false;
  o = static_cast<float>(d);
  return true;
}
bool FieldReader::read(const Json& j, std::string& o) {
  if (!j.is_string()) return false;
  o = j.get<std::string>();
  return true;
}
namespace {
template <int N, class V>
bool readVec(const Json& j, V& o) {
  if (!j.is_array() || j.size() != N) return false;
  // Works on a copy, so a bad element at any position leaves o untouched.
  V v = o;
  for (int i = 0; i < N; ++i) {
    float f;
    if (!FieldReader::readScalar(j[i], f)) return false;
    v[i] = f;
  }
  o = v;
  return true;
}
template <class T>
bool readList(const Json& j, std::vector<T>& o) {
  if (!j.is_array()) return false;
  std::vector<T> v;
  for (const auto& e : j) {
    T x{};
    if (!FieldReader::readScalar(e, x)) return false;
    v.push_back(std::move(x));
  }
  o = std::move(v);
  return true;
}
}  // namespace
bool FieldReader::read(const Json& j, Vec2& o) { return readVec<2>(j, o); }
bool FieldReader::read(const Json& j, Vec3& o) { return readVec<3>(j, o); }
bool FieldReader::read(const Json& j, Vec4& o) {
  // Colours may be written "#RRGGBB" / "#RRGGBBAA" as well as [r, g, b, a].
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    // "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1 because the string
    // has only seven characters.
    auto hex = [&](size_t at) { return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
    try {
      o = Vec4(hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f);
    } catch (...) {
      return false;
    }
    return true;
  }
  return readVec<4>(j, o);
}
bool FieldReader::read(const Json& j, std::vector<std::string>& o) { return readList<std::string>(j, o); }
bool FieldReader::read(const Json& j, std::vector<int>& o) { return readList<int>(j, o); }
bool FieldReader::read(const Json& j, std::vector<float>& o) { return readList<float>(j, o); }

}  // namespace pf
