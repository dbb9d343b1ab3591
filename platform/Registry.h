#pragma once
// Component types that scene files may name, by type name.
// Engine interface: game code may include this header.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace pf {

class Registry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  static void add(const std::string& type, Factory f);
  template <class T>
  static void add(const std::string& type) {
    add(type, [] { return std::make_unique<T>(); });
  }
  /// A new component of the type, or null when no such type is registered.
  static std::unique_ptr<Component> make(const std::string& type);
  static bool has(const std::string& type);
  /// Every registered type name, sorted (for checks over all types).
  static std::vector<std::string> types();

 private:
  static std::map<std::string, Factory>& table();
};

/// Registers the engine's own component types (UI, cameras, audio, ...).
void registerPlatformComponents();

}  // namespace pf
