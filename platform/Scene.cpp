/*
 * Owns the root nodes; a new root is linked to its scene before its active state is refreshed from
 * live_.
 */
#include "platform/Scene.h"

namespace pf {

Scene::~Scene() = default;

Node* Scene::addRoot(std::unique_ptr<Node> n) {
  Node* raw = n.get();
  raw->parent_ = nullptr;
  roots_.push_back(std::move(n));
  raw->setScene(this);
  raw->refreshActive(true, live_);
  return raw;
}

Node* Scene::findRoot(std::string_view n) const {
  for (auto& r : roots_)
    if (r->name == n) return r.get();
  return nullptr;
}

}  // namespace pf
