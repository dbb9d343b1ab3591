#pragma once
// A scene node: name, active flag, local transform, layer, tag and components.
// Engine interface: game code may include this header.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class Scene;

class Node {
 public:
  explicit Node(std::string name = "Node");
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  std::string name;
  std::string tag;
  int layer = 0;

  // Local transform relative to the parent.
  Vec3 localPosition{0.0f};
  Quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale{1.0f};

  // Hierarchy.
  Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Node* child(size_t i) const { return children_[i].get(); }
  /// Appends a child (drawn after its older siblings); activates it if live.
  Node* addChild(std::unique_ptr<Node> n);
  Node* createChild(const std::string& childName);
  int siblingIndex() const;
  /// Moves this node among its siblings (0 = first, drawn first).
  void setSiblingIndex(int index);
  /// Moves this node under another parent (same scene), keeping its local
  /// placement; activity follows the new parent.
  void setParent(Node* newParent);
  /// Finds a descendant by slash path relative to this node; inactive nodes too.
  Node* find(std::string_view path) const;
  /// Direct child by name.
  Node* findChild(std::string_view childName) const;
  /// Slash path from the scene root ("Canvas/AllParent/MainMenu").
  std::string path() const;
  Scene* scene() const { return scene_; }

  // Activity.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool a);

  // Components.
  template <class T, class... A>
  T* addComponent(A&&... a) {
    return static_cast<T*>(attach(std::make_unique<T>(std::forward<A>(a)...)));
  }
  Component* attach(std::unique_ptr<Component> c);
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* getInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (auto* t = n->get<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // World transform.
  Mat4 localMatrix() const;
  Mat4 worldMatrix() const;
  Vec3 worldPosition() const;
  void setWorldPosition(const Vec3& p);
  Quat worldRotation() const;
  void setWorldRotation(const Quat& q);
  Vec3 localEulerAngles() const { return toEulerDeg(localRotation); }
  void setLocalEulerAngles(const Vec3& e) { localRotation = eulerDeg(e); }
  Vec3 up() const { return worldRotation() * Vec3(0, 1, 0); }

  /// Deep copy of this subtree and its components (inactive state kept), not
  /// yet attached anywhere.
  std::unique_ptr<Node> clone() const;

 private:
  friend class Scene;
  friend class Engine;
  void setScene(Scene* s);
  void refreshActive(bool parentActive, bool live);
  void onActivated();
  void onDeactivated();

  Node* parent_ = nullptr;
  Scene* scene_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyPending_ = false;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace pf
