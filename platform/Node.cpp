/*
 * Implements the scene tree: ownership of children, activation of components, and transforms. Each
 * node caches whether it is active in the hierarchy; adding, moving or switching a node makes
 * refreshActive recompute that down the subtree and call component hooks where the value flips. A
 * component is registered and awoken once, before its first onEnable. World transforms are not
 * cached but computed from the parent chain on each call.
 */
#include "platform/Node.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/Scene.h"

namespace pf {

Node::Node(std::string n) : name(std::move(n)) {}

Node::~Node() = default;

Node* Node::addChild(std::unique_ptr<Node> n) {
  Node* raw = n.get();
  raw->parent_ = this;
  children_.push_back(std::move(n));
  // The whole subtree gets its scene before the refresh, because the refresh can run hooks.
  raw->setScene(scene_);
  raw->refreshActive(activeInHierarchy_, scene_ && scene_->live_);
  return raw;
}

Node* Node::createChild(const std::string& childName) { return addChild(std::make_unique<Node>(childName)); }

int Node::siblingIndex() const {
  if (!parent_) {
    if (!scene_) return 0;
    const auto& r = scene_->roots_;
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i].get() == this) return static_cast<int>(i);
    return 0;
  }
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::setSiblingIndex(int index) {
  // For a node with neither parent nor scene, children_ serves only as a marker that there are no
  // siblings to reorder.
  auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots_ : children_);
  if (&list == &children_) return;
  const int from = siblingIndex();
  if (index < 0) index = 0;
  if (index >= static_cast<int>(list.size())) index = static_cast<int>(list.size()) - 1;
  if (from == index) return;
  auto moving = std::move(list[static_cast<size_t>(from)]);
  // The index counts places after the removal: in A B C, moving A to 1 leaves B C, then gives B A
  // C.
  list.erase(list.begin() + from);
  list.insert(list.begin() + index, std::move(moving));
}

// Does nothing for a node without a parent. The node becomes the last child of its new parent and
// keeps its local transform, so its world placement can change.
void Node::setParent(Node* newParent) {
  if (!parent_ || !newParent || newParent == parent_) return;
  for (const Node* p = newParent; p; p = p->parent_)
    if (p == this) return;  // never under its own subtree
  auto& list = parent_->children_;
  const int at = siblingIndex();
  std::unique_ptr<Node> me = std::move(list[static_cast<size_t>(at)]);
  list.erase(list.begin() + at);
  newParent->addChild(std::move(me));
  refreshActive(newParent->activeInHierarchy_, scene_ && scene_->live_);
}

Node* Node::findChild(std::string_view childName) const {
  for (auto& c : children_)
    if (c->name == childName) return c.get();
  return nullptr;
}

Node* Node::find(std::string_view path) const {
  // Names may repeat among siblings; try each match so the whole chain decides.
  if (path.empty()) return const_cast<Node*>(this);
  const size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  for (auto& c : children_) {
    if (c->name != head) continue;
    // A trailing slash also leaves rest empty, so "a/" finds the same node as "a".
    if (rest.empty()) return c.get();
    if (Node* n = c->find(rest)) return n;
  }
  return nullptr;
}

std::string Node::path() const {
  std::string p = name;
  for (const Node* n = parent_; n; n = n->parent_) p = n->name + "/" + p;
  return p;
}

void Node::setActive(bool a) {
  if (activeSelf_ == a) return;
  activeSelf_ = a;
  // A node without a parent counts as having an active one; the live flag then decides.
  const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  refreshActive(parentActive, scene_ && scene_->live_);
}

void Node::setScene(Scene* s) {
  scene_ = s;
  for (auto& c : children_) c->setScene(s);
}

void Node::refreshActive(bool parentActive, bool live) {
  const bool now = live && parentActive && activeSelf_ && !destroyPending_;
  // Children depend on this value, so when it stays the same the walk stops here and no hook is
  // called twice.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  // Parent first on the way in, children first on the way out.
  if (now) onActivated();
  for (auto& c : children_) c->refreshActive(now, live);
  if (!now) onDeactivated();
}

void Node::onActivated() {
  Engine& e = Engine::get();
  // Index loop: a hook may attach further components.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->awoken_) {
      // Marked before the hook runs, so a nested activation started by awake does not awaken the
      // component again.
      c->awoken_ = true;
      e.registerComponent(c);
      c->awake();
      if (!activeInHierarchy_) return;  // the hook deactivated us
    }
    if (c->enabled_ && !c->enableCalled_) {
      c->enableCalled_ = true;
      c->onEnable();
      if (!activeInHierarchy_) return;
    }
  }
}

void Node::onDeactivated() {
  for (auto& c : components_) {
    if (c->enableCalled_) {
      // Only components that had onEnable get onDisable, which keeps the two calls paired.
      c->enableCalled_ = false;
      c->onDisable();
    }
  }
}

Component* Node::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // The owner is set before registerOps and the hooks, so they can reach the node. On an inactive
  // node awake and onEnable wait for onActivated.
  raw->node_ = this;
  components_.push_back(std::move(c));
  raw->registerOps();
  if (activeInHierarchy_) {
    raw->awoken_ = true;
    Engine::get().registerComponent(raw);
    raw->awake();
    // awake may have deactivated the node or already led to onEnable, so both are checked again.
    if (raw->enabled_ && activeInHierarchy_ && !raw->enableCalled_) {
      raw->enableCalled_ = true;
      raw->onEnable();
    }
  }
  return raw;
}

Mat4 Node::localMatrix() const {
  // Scale applies to a point first, then rotation, then translation.
  Mat4 m = glm::translate(Mat4(1.0f), localPosition) * glm::mat4_cast(localRotation);
  return glm::scale(m, localScale);
}

Mat4 Node::worldMatrix() const { return parent_ ? parent_->worldMatrix() * localMatrix() : localMatrix(); }

Vec3 Node::worldPosition() const {
  // A node's own rotation and scale do not move its origin, so the parent's matrix is enough.
  return parent_ ? Vec3(parent_->worldMatrix() * Vec4(localPosition, 1.0f)) : localPosition;
}

void Node::setWorldPosition(const Vec3& p) {
  // Takes the point into the parent's space. This needs an invertible parent matrix, so no
  // ancestor may have a zero scale on an axis.
  localPosition = parent_ ? Vec3(glm::inverse(parent_->worldMatrix()) * Vec4(p, 1.0f)) : p;
}

Quat Node::worldRotation() const { return parent_ ? parent_->worldRotation() * localRotation : localRotation; }

void Node::setWorldRotation(const Quat& q) {
  // Removes the parent's turn: with the parent at 90 degrees about y and q at 120 about y, the
  // local rotation is 30.
  localRotation = parent_ ? glm::inverse(parent_->worldRotation()) * q : q;
}

// Copies the subtree without a parent or scene. Links are written directly instead of through
// addChild and attach, so this code calls no awake or onEnable; those come once the copy is added
// to an active node in a live scene.
std::unique_ptr<Node> Node::clone() const {
  auto n = std::make_unique<Node>(name);
  n->tag = tag;
  n->layer = layer;
  n->localPosition = localPosition;
  n->localRotation = localRotation;
  n->localScale = localScale;
  n->activeSelf_ = activeSelf_;
  for (auto& c : components_) {
    auto copy = c->clone();
    copy->node_ = n.get();
    copy->registerOps();
    n->components_.push_back(std::move(copy));
  }
  for (auto& ch : children_) {
    auto cc = ch->clone();
    cc->parent_ = n.get();
    n->children_.push_back(std::move(cc));
  }
  return n;
}

}  // namespace pf
