/*
 * Carries what components share whatever their type: dumping fields, enabling, named operations,
 * delayed calls and tasks. Operations sit in a table keyed by interned name, and delayed calls
 * pass the name to the engine's scheduler with the current game time and frame. Delayed calls and
 * tasks need a living engine.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Log.h"
#include "platform/Node.h"

namespace pf {

Component::~Component() = default;

void Component::load(FieldReader& r) { fields(r); }
void Component::dump(Json& j) const { dumpFields(j); }
void Component::dumpFields(Json& j) const {
  FieldWriter w(j);
  // fields() only hands each member to the visitor, and the writer only reads it.
  const_cast<Component*>(this)->fields(w);
}

void Component::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // Before awake, or under an inactive node, only the flag changes. enableCalled_ keeps the two
  // hooks paired, so neither runs twice in a row from here.
  if (!node_ || !node_->activeInHierarchy() || !awoken_) return;
  if (e && !enableCalled_) {
    enableCalled_ = true;
    onEnable();
  } else if (!e && enableCalled_) {
    enableCalled_ = false;
    onDisable();
  }
}

bool Component::isActiveAndEnabled() const { return enabled_ && node_ && node_->activeInHierarchy(); }

void Component::registerOp(std::string_view name, std::function<void()> fn) { ops_[nameId(name)] = std::move(fn); }

bool Component::callOp(NameId op) {
  auto it = ops_.find(op);
  if (it == ops_.end()) {
    logDebug("no operation named \"" + nameOf(op) + "\" on " + typeName());
    return false;
  }
  // Copy: the operation may replace itself in the table.
  auto fn = it->second;
  fn();
  return true;
}

bool Component::hasOp(std::string_view name) const { return ops_.count(nameId(name)) > 0; }

void Component::invoke(std::string_view op, float delay) {
  Engine& e = Engine::get();
  // The negative rate stands for a single call; invokeRepeating passes a positive one.
  e.scheduler().schedule(this, op, e.time(), delay, -1.0f, e.frameCount());
}

void Component::invokeRepeating(std::string_view op, float delay, float rate) {
  Engine& e = Engine::get();
  // A rate of zero would spin; treat it as one call per fixed step.
  e.scheduler().schedule(this, op, e.time(), delay, rate > 0.0f ? rate : Engine::FIXED_STEP, e.frameCount());
}

void Component::cancelInvoke(std::string_view op) { Engine::get().scheduler().cancel(this, op); }
void Component::cancelInvoke() { Engine::get().scheduler().cancelAll(this); }
bool Component::isInvoking(std::string_view op) const { return Engine::get().scheduler().pending(this, op); }

void Component::startTask(Task&& t) {
  Task::Handle h = t.release();
  if (!h) return;
  // The owner must be set before the first resume, because the engine finds a component's parked
  // tasks by it. A task that finishes without suspending is freed here; one that waits has been
  // handed to the engine by await_suspend.
  h.promise().owner = this;
  h.resume();
  if (h.done()) h.destroy();
}

void TaskWait::await_suspend(Task::Handle h) { Engine::get().addTask(h, *this); }

}  // namespace pf
