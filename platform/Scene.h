#pragma once
// A loaded scene: a named forest of root nodes.
// Engine interface: game code may include this header.
#include <memory>
#include <string>
#include <vector>

#include "platform/Node.h"

namespace pf {

enum class LoadMode { Single = 0, Additive = 1 };

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  const std::string& name() const { return name_; }
  const std::vector<std::unique_ptr<Node>>& roots() const { return roots_; }
  /// Adds a root node (activated when the scene is live).
  Node* addRoot(std::unique_ptr<Node> n);
  Node* findRoot(std::string_view n) const;
  /// True once activated: its nodes run hooks.
  bool live() const { return live_; }
  /// Scene-wide settings from the file ("settings" object), e.g. physics
  /// values; an empty object when the file has none.
  const Json& settings() const;
  void setSettings(const Json& s);

 private:
  friend class Engine;
  friend class Node;
  std::string name_;
  bool live_ = false;
  std::vector<std::unique_ptr<Node>> roots_;
  std::unique_ptr<Json> settings_;  // null when the file gave none
};

}  // namespace pf
