#pragma once
// Base of every behaviour attached to a node. The engine calls the hooks:
// awake (first activation), onEnable / onDisable, start (before the first
// tick), update (every frame), fixedUpdate (every physics step), trigger and
// collision events, onDestroy.
// Engine interface: game code may include this header.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "platform/Names.h"

namespace pf {

class Node;
class Collider;
class FieldReader;
class FieldVisitor;
struct Collision;
class Task;

using Json = nlohmann::ordered_json;

class Component {
 public:
  Component() = default;
  /// Copies fields only; the copy gets its own node, flags and operations.
  Component(const Component& o) : enabled_(o.enabled_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  /// Registered type name ("Text", "mainScript").
  virtual const char* typeName() const = 0;
  /// Deep copy for Node::clone (fields only).
  virtual std::unique_ptr<Component> clone() const = 0;
  /// The fields a scene file may give, each named once (`v("speed", speed);`):
  /// the default load() reads them and the default dump() shows them.
  virtual void fields(FieldVisitor&) {}
  /// Reads the fields a scene file gives; unknown fields are reported by the
  /// loader. Override to check values or read structured fields after fields().
  virtual void load(FieldReader&);
  /// State for the script "dump" command: fields() and, in an override, live state.
  virtual void dump(Json&) const;

  // Hooks.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerExit(Collider&) {}
  virtual void onCollisionEnter(const Collision&) {}
  virtual void onDestroy() {}
  /// Called once when attached: register named operations here.
  virtual void registerOps() {}

  /// Which of start, update and fixedUpdate the type overrides: the engine
  /// visits only those components every frame and step (most are UI parts
  /// with none of them). A type that says nothing is visited for all.
  enum Hook : unsigned { HOOK_START = 1u, HOOK_UPDATE = 2u, HOOK_FIXED_UPDATE = 4u };
  virtual unsigned hooks() const { return HOOK_START | HOOK_UPDATE | HOOK_FIXED_UPDATE; }
  template <class T>
  static constexpr unsigned hooksOf() {
    using Hook = void (Component::*)();
    return (std::is_same_v<decltype(&T::start), Hook> ? 0u : HOOK_START) |
           (std::is_same_v<decltype(&T::update), Hook> ? 0u : HOOK_UPDATE) |
           (std::is_same_v<decltype(&T::fixedUpdate), Hook> ? 0u : HOOK_FIXED_UPDATE);
  }

  Node* node() const { return node_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  /// Enabled and its node active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Named operations, the targets of delayed calls and string-named actions.
  void registerOp(std::string_view name, std::function<void()> fn);
  /// Runs the operation; false (and a debug line) when none has that name.
  bool callOp(std::string_view name) { return callOp(nameId(name)); }
  bool callOp(NameId op);
  bool hasOp(std::string_view name) const;

  // Delayed calls in game time (held while the time scale is 0; zero delay
  // runs on a later frame).
  void invoke(std::string_view op, float delay);
  void invokeRepeating(std::string_view op, float delay, float rate);
  void cancelInvoke(std::string_view op);
  void cancelInvoke();
  bool isInvoking(std::string_view op) const;

  /// Starts a resumable task owned by this component; it runs until its first
  /// suspension at once and ends with the component.
  void startTask(Task&& t);

 protected:
  /// Writes fields() into j (for a dump() override that adds live state).
  void dumpFields(Json& j) const;

 private:
  friend class Node;
  friend class Engine;
  Node* node_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // onEnable ran without a matching onDisable
  bool destroyed_ = false;
  std::unordered_map<NameId, std::function<void()>> ops_;
};

/// Convenience base: typeName and clone from the derived type.
template <class Derived>
class ComponentT : public Component {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  unsigned hooks() const override { return hooksOf<Derived>(); }
};

}  // namespace pf
