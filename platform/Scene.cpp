/*
 * Keeps a scene's name, the root nodes it owns and its optional settings.
 */
#include "platform/Scene.h"

#include <nlohmann/json.hpp>

namespace pf {

Scene::Scene(std::string name) : name_(std::move(name)) {}
Scene::~Scene() = default;

const Json& Scene::settings() const {
  // One shared empty object, so the returned reference stays valid without settings.
  static const Json none = Json::object();
  return settings_ ? *settings_ : none;
}

void Scene::setSettings(const Json& s) { settings_ = std::make_unique<Json>(s); }

Node* Scene::addRoot(std::unique_ptr<Node> n) {
  Node* raw = n.get();
  raw->parent_ = nullptr;
  // The node itself stays put when the vector grows, so raw remains valid.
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
