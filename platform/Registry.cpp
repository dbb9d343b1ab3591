/*
 * Maps type names to factories in a table created on first use, which lets registration run at any
 * point of startup; adding a name again replaces its factory.
 */
#include "platform/Registry.h"

namespace pf {

std::map<std::string, Registry::Factory>& Registry::table() {
  static std::map<std::string, Factory> t;
  return t;
}
void Registry::add(const std::string& type, Factory f) { table()[type] = std::move(f); }
std::unique_ptr<Component> Registry::make(const std::string& type) {
  auto it = table().find(type);
  return it == table().end() ? nullptr : it->second();
}
bool Registry::has(const std::string& type) { return table().count(type) > 0; }
std::vector<std::string> Registry::types() {
  std::vector<std::string> out;
  out.reserve(table().size());
  for (const auto& [name, factory] : table()) out.push_back(name);
  return out;
}

}  // namespace pf
