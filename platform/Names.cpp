/*
 * Interns names: a deque owns the strings, and an id is a string's position in it.
 */
#include "platform/Names.h"

#include <deque>
#include <unordered_map>

namespace pf {
namespace {
struct Table {
  std::deque<std::string> names;  // stable addresses for the index's keys
  std::unordered_map<std::string_view, NameId> index;
};
Table& table() {
  static Table t;
  return t;
}
}  // namespace

NameId nameId(std::string_view name) {
  Table& t = table();
  if (auto it = t.index.find(name); it != t.index.end()) return it->second;
  const auto id = static_cast<NameId>(t.names.size());
  t.names.emplace_back(name);
  // The key must view the stored string, since the caller's text may not outlive this call.
  t.index.emplace(t.names.back(), id);
  return id;
}

const std::string& nameOf(NameId id) { return table().names.at(id); }

}  // namespace pf
