/*
 * Runs the game frame by frame and owns the scenes, parked tasks and component lists it works on.
 * A frame advances the clocks, then goes through input, physics, ticks, delayed calls, tasks,
 * scene loads, background art, and layout and drawing; nodes queued for destruction go last. Hooks
 * may add or destroy things while a list is being walked, so the component loops use indices,
 * removed components leave null slots, and scene loads and destruction wait in queues for their
 * place in the frame. Scenes become live through addScene, and their nodes are torn down through
 * destroyNow.
 */
#include "platform/Engine.h"

#include <algorithm>

#include "platform/ArtWorkers.h"
#include "platform/Files.h"
#include "platform/Jobs.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/StopSignals.h"

namespace pf {
namespace {
Engine* g_engine = nullptr;
// Of a frame, at most this long or this many bytes take in art from the
// page's workers (the renderer moves 2 MB a frame to the GPU).
constexpr double ART_RECEIVE_MS = 6.0;
constexpr size_t ART_RECEIVE_BYTES = size_t{2} << 20;
}  // namespace

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)) {
  g_engine = this;
  registerPlatformComponents();
  start_ = last_ = std::chrono::steady_clock::now();
  comps_.reserve(1024);
  tickComps_.reserve(1024);
  fixedComps_.reserve(256);
  tasks_.reserve(64);
  resumeBuf_.reserve(64);
  doomed_.reserve(64);
}

Engine::~Engine() {
  // Scenes go first, while get() still answers, because their onDestroy hooks may use the engine.
  // Teardown destroys the tasks owned by their components; the loop below takes those left.
  unloadAll();
  for (auto& t : tasks_) t.h.destroy();
  tasks_.clear();
  // A newer engine may have taken the pointer over, so it is cleared only if it still names this
  // one.
  if (g_engine == this) g_engine = nullptr;
}

Engine& Engine::get() { return *g_engine; }
bool Engine::exists() { return g_engine != nullptr; }

double Engine::realtimeSinceStartup() const {
  if (opts_.virtualClock) return unscaledTime_;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Engine::frame() {
  ++frame_;
  if (opts_.virtualClock) {
    udt_ = opts_.frameTime;
  } else {
    const auto now = std::chrono::steady_clock::now();
    udt_ = std::chrono::duration<float>(now - last_).count();
    last_ = now;
  }
  unscaledTime_ += udt_;
  // A long stall counts in full in unscaledTime_, but game time takes at most MAX_FRAME_TIME of
  // it, and that limit applies before the time scale.
  dt_ = std::min(udt_, MAX_FRAME_TIME) * timeScale_;
  gameTime_ += dt_;

  // (1) input
  if (beforeInput) beforeInput();
  input_.poll();
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->onInput();
  // (2) physics
  runPhysics();
  // (3) tick
  runTick();
  // (4) delayed calls
  scheduler_.runDue(gameTime_, frame_);
  // (5) tasks and scene loads
  resumeTasks(false);
  advanceLoads();
  // Without worker threads, background jobs take a slice of each frame, and
  // the art the page's workers made comes in.
  ArtWorkers::receive(ART_RECEIVE_MS, ART_RECEIVE_BYTES);
  Jobs::runSlice(jobSliceMs);
  // (6) layout, drawing, end of frame
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->onLateFrame();
  // Tasks waiting for the end of the frame resume before the flush, so nodes queued by destroy()
  // still exist for them.
  resumeTasks(true);
  flushDestroyed();
}

bool Engine::quitRequested() const { return quit_ || stopSignal() != 0; }

void Engine::runFrames(int n) {
  for (int i = 0; i < n && !quitRequested(); ++i) frame();
}

void Engine::runFor(double seconds) {
  // Counted in unscaled time, so the run ends even while the time scale is 0.
  const double until = unscaledTime_ + seconds - 1e-9;
  while (unscaledTime_ < until && !quitRequested()) frame();
}

void Engine::runPhysics() {
  // Time short of a step is carried over: with a step of 0.02, a frame of 0.05 runs two steps and
  // leaves 0.01 for the next.
  physicsAcc_ += dt_;
  int steps = 0;
  const int maxSteps = static_cast<int>(MAX_FRAME_TIME / FIXED_STEP) + 1;
  // Small tolerance so 0.02 of float frame time still counts as one step.
  while (physicsAcc_ >= FIXED_STEP - 1e-6 && steps < maxSteps) {
    physicsAcc_ -= FIXED_STEP;
    ++steps;
    for (size_t i = 0; i < fixedComps_.size(); ++i) {
      Component* c = fixedComps_[i];
      if (c && c->isActiveAndEnabled()) c->fixedUpdate();
    }
    for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->onPhysicsStep(FIXED_STEP);
  }
  // Reached with more than a step left only when maxSteps cut the loop short; the backlog is
  // dropped so that it doesn't burden later frames.
  if (physicsAcc_ > FIXED_STEP) physicsAcc_ = 0.0;
}

void Engine::runTick() {
  // Start runs before a component's first tick. Index loop: hooks may add.
  for (size_t i = 0; i < tickComps_.size(); ++i) {
    Component* c = tickComps_[i];
    if (!c || !c->isActiveAndEnabled()) continue;
    if (!c->started_) {
      c->started_ = true;
      c->start();
      // start() may have destroyed or disabled the component. The slot is checked first, because a
      // destroyed one is nulled there and c must not be touched then.
      if (!tickComps_[i] || !c->isActiveAndEnabled()) continue;
    }
    if (c->hooks() & Component::HOOK_UPDATE) {
      c->update();
    } else {
      // Started, and nothing to call every frame.
      tickComps_[i] = nullptr;
      compsDirty_ = true;
    }
  }
  if (compsDirty_) {
    // Null slots are squeezed out here, after the loop, since erasing during a walk would shift
    // the indices and skip components.
    for (auto* v : {&comps_, &tickComps_, &fixedComps_}) v->erase(std::remove(v->begin(), v->end(), nullptr), v->end());
    compsDirty_ = false;
  }
}

void Engine::registerComponent(Component* c) {
  comps_.push_back(c);
  const unsigned h = c->hooks();
  // A component with only start() joins the tick list too; runTick drops it once it has started.
  if (h & (Component::HOOK_START | Component::HOOK_UPDATE)) tickComps_.push_back(c);
  if (h & Component::HOOK_FIXED_UPDATE) fixedComps_.push_back(c);
}

void Engine::unregisterComponent(Component* c) {
  // Slots are nulled, not erased, because this can be called from a hook while runPhysics or
  // runTick is walking the same list.
  for (auto* v : {&comps_, &tickComps_, &fixedComps_}) {
    auto it = std::find(v->begin(), v->end(), c);
    if (it != v->end()) {
      *it = nullptr;
      compsDirty_ = true;
    }
  }
}

void Engine::addTask(Task::Handle h, TaskWait w) {
  // The current frame is stamped in so that a NextFrame wait parked during this frame can't come
  // due before the next one.
  Parked p{h, w.kind, 0.0, w.pending, frame_};
  if (w.kind == WaitKind::GameTime) p.until = gameTime_ + w.amount;
  if (w.kind == WaitKind::RealTime) p.until = realtimeSinceStartup() + w.amount;
  tasks_.push_back(p);
}

void Engine::resumeTasks(bool endOfFrame) {
  if (tasks_.empty()) return;
  resumeBuf_.clear();
  const double real = realtimeSinceStartup();
  for (size_t i = 0; i < tasks_.size();) {
    const Parked& p = tasks_[i];
    bool due = false;
    switch (p.kind) {
      case WaitKind::EndOfFrame: due = endOfFrame; break;
      case WaitKind::NextFrame: due = !endOfFrame && p.frame < frame_; break;
      case WaitKind::GameTime: due = !endOfFrame && gameTime_ >= p.until; break;
      case WaitKind::RealTime: due = !endOfFrame && real >= p.until; break;
      // A request wait with nothing pending counts as done.
      case WaitKind::Request: due = !endOfFrame && (!p.pending || p.pending->isDone()); break;
    }
    if (due) {
      resumeBuf_.push_back(p);
      // The last task fills the gap and i stays put, so the moved one is looked at next. Order
      // among parked tasks is not kept.
      tasks_[i] = tasks_.back();
      tasks_.pop_back();
    } else {
      ++i;
    }
  }
  // Resuming happens from the buffer, after the scan, because a task that waits again is pushed
  // onto tasks_ and could move its storage.
  for (auto& p : resumeBuf_) {
    p.h.resume();
    if (p.h.done()) p.h.destroy();
  }
  resumeBuf_.clear();
}

void Engine::destroyTasksOf(Component* c) {
  for (size_t i = 0; i < tasks_.size();) {
    if (tasks_[i].h.promise().owner == c) {
      // Destroying a suspended coroutine runs the destructors of its locals but none of the code
      // after its wait.
      tasks_[i].h.destroy();
      tasks_[i] = tasks_.back();
      tasks_.pop_back();
    } else {
      ++i;
    }
  }
}

// ---- scenes ----

Scene* Engine::addScene(std::unique_ptr<Scene> s, LoadMode mode) {
  if (!s) return nullptr;
  if (mode == LoadMode::Single) {
    // The old scenes are torn down before the new one is listed, so hooks of the new scene can't
    // find nodes of the old.
    unloadAll();
    levelLoadTime_ = gameTime_;
  }
  Scene* raw = s.get();
  scenes_.push_back(std::move(s));
  raw->live_ = true;
  // The scene is already listed and live here, so hooks run by activation can find its nodes.
  // Listeners hear of the load after this.
  for (size_t i = 0; i < raw->roots_.size(); ++i) raw->roots_[i]->refreshActive(true, true);
  notifyLoaded(raw->name(), mode);
  return raw;
}

void Engine::loadScene(const std::string& name, LoadMode mode) { queuedLoads_.emplace_back(name, mode); }

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(const std::string& name, LoadMode mode) {
  auto l = std::make_shared<SceneLoad>();
  l->name_ = name;
  l->mode_ = mode;
  loads_.push_back(l);
  return l;
}

void Engine::advanceLoads() {
  if (!queuedLoads_.empty()) {
    // The queue is moved out first: a loadScene called by a hook during these loads goes into the
    // fresh queue and waits for the next frame.
    auto q = std::move(queuedLoads_);
    queuedLoads_.clear();
    for (auto& [name, mode] : q) loadSceneNow(name, mode);
  }
  for (size_t i = 0; i < loads_.size();) {
    // This shared copy keeps the load alive after it is erased from loads_ below.
    auto l = loads_[i];
    if (!l->parsed_) {
      // Read and build on the first frame after the request; activation waits.
      l->parsed_ = true;
      const std::string file = opts_.contentDir + "/scenes/" + l->name_ + ".json";
      auto text = Files::readText(file);
      std::string err;
      if (text) l->scene_ = parseScene(l->name_, *text, err);
      else err = "no file for scene \"" + l->name_ + "\"";
      err = file + ": " + err;
      if (!l->scene_) {
        // The load never completes; the caller keeps waiting, as on a device.
        logError("background load failed: " + err);
      } else {
        l->progress_ = heldProgress();
      }
      ++i;
      continue;
    }
    if (l->scene_ && !l->allowSceneActivation) l->progress_ = heldProgress();
    if (l->scene_ && l->allowSceneActivation) {
      l->progress_ = 1.0f;
      l->done_ = true;
      // Erased before addScene, whose hooks may request more loads and so change loads_. The next
      // load slides into slot i, hence no increment.
      loads_.erase(loads_.begin() + static_cast<long>(i));
      addScene(std::move(l->scene_), l->mode_);
      activatedFrame_ = frame_;
      continue;
    }
    ++i;
  }
}

float Engine::heldProgress() {
  // Half way once the scene is built; the rest follows the art made ahead
  // (by jobs, or by the page's art workers).
  // Not on a virtual clock: its seconds pass at any speed, while workers
  // take real time (a scripted run's first picture waits for them instead).
  if (opts_.virtualClock) return 0.9f;
  const size_t pending = Jobs::pending() + ArtWorkers::waiting();
  // The peak is the measure of all the work: with a peak of 40 and 10 still pending, progress is
  // 0.5 + 0.4 × 0.75 = 0.8. Nothing pending gives 0.9 and returns before the division; 1 is kept
  // for activation.
  jobsPeak_ = std::max(jobsPeak_, pending);
  if (pending == 0) return 0.9f;
  return 0.5f + 0.4f * (1.0f - static_cast<float>(pending) / static_cast<float>(jobsPeak_));
}

Scene* Engine::sceneByName(const std::string& name) const {
  for (auto& s : scenes_)
    if (s->name() == name) return s.get();
  return nullptr;
}

void Engine::addSceneLoadedListener(const void* id, std::function<void(const std::string&, LoadMode)> fn) {
  listeners_.emplace_back(id, std::move(fn));
}

void Engine::removeSceneLoadedListener(const void* id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](auto& p) { return p.first == id; }),
                   listeners_.end());
}

void Engine::notifyLoaded(const std::string& name, LoadMode mode) {
  // A listener may add or remove listeners while it runs, so the calls go over a copy; one removed
  // meanwhile still hears this load.
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn(name, mode);
}

void Engine::unloadAll() {
  // Moved out first, so hooks that run during teardown find no scenes in the engine. The nodes
  // themselves are freed when old goes out of scope.
  auto old = std::move(scenes_);
  scenes_.clear();
  for (auto& s : old)
    for (auto& r : s->roots_) destroyNow(r.get());
  // Nodes queued for destruction went with their scenes.
  doomed_.clear();
}

// ---- finding, copying, destroying ----

namespace {
Node* findFrom(Node* n, std::string_view head, std::string_view rest) {
  if (n->name == head) {
    // A node with the right name but without the rest of the path doesn't end the search; its
    // children are tried next.
    Node* hit = rest.empty() ? n : n->find(rest);
    if (hit) return hit;
  }
  for (auto& c : n->children())
    if (Node* hit = findFrom(c.get(), head, rest)) return hit;
  return nullptr;
}
}  // namespace

Node* Engine::find(std::string_view path) const {
  if (path.empty()) return nullptr;
  const size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  // Roots of every scene are tried before any deeper node: for "A/B", a root A holding B in a
  // later scene wins over an A nested in an earlier one.
  for (auto& s : scenes_)
    for (auto& r : s->roots())
      if (r->name == head) {
        Node* hit = rest.empty() ? r.get() : r->find(rest);
        if (hit) return hit;
      }
  for (auto& s : scenes_)
    for (auto& r : s->roots())
      if (Node* hit = findFrom(r.get(), head, rest)) return hit;
  return nullptr;
}

Node* Engine::instantiate(const Node& src, Node* parent) {
  auto copy = src.clone();
  if (parent) return parent->addChild(std::move(copy));
  // Without a parent the copy becomes a root of the source's scene, or of the scene added last
  // when the source has none. With no scene at all the copy is dropped.
  Scene* s = src.scene() ? src.scene() : (scenes_.empty() ? nullptr : scenes_.back().get());
  if (!s) return nullptr;
  return s->addRoot(std::move(copy));
}

void Engine::destroy(Node* n) {
  if (!n || n->destroyPending_) return;
  // The flag keeps a node from being queued twice; the node stays usable until the flush.
  n->destroyPending_ = true;
  doomed_.push_back(n);
}

void Engine::flushDestroyed() {
  if (doomed_.empty()) return;
  auto list = std::move(doomed_);
  doomed_.clear();
  // A node whose ancestor is also going is taken along with it.
  auto ancestorGoing = [](const Node* n) {
    for (const Node* p = n->parent(); p; p = p->parent())
      if (p->destroyPending_) return true;
    return false;
  };
  // The topmost nodes are picked before anything is freed, because the check reads parents. If A
  // and its child B are both queued, only A is listed, and erasing it frees B.
  std::vector<Node*> tops;
  for (Node* n : list)
    if (!ancestorGoing(n)) tops.push_back(n);
  for (Node* n : tops) {
    destroyNow(n);
    if (Node* p = n->parent_) {
      auto& ch = p->children_;
      ch.erase(std::remove_if(ch.begin(), ch.end(), [&](auto& u) { return u.get() == n; }), ch.end());
    } else if (Scene* s = n->scene_) {
      auto& r = s->roots_;
      r.erase(std::remove_if(r.begin(), r.end(), [&](auto& u) { return u.get() == n; }), r.end());
    }
  }
}

void Engine::notifyNodeDestroyed(Node* n) {
  for (size_t i = 0; i < modules_.size(); ++i) modules_[i]->onNodeDestroyed(n);
}

void Engine::destroyNow(Node* n) {
  // Disable first (children before parents), then tear down.
  n->destroyPending_ = true;
  n->refreshActive(false, false);
  std::function<void(Node*)> down = [&](Node* x) {
    for (auto& c : x->children_) down(c.get());
    for (auto& c : x->components_) {
      if (!c->destroyed_) {
        // Set before the hook, so a teardown started from inside it can't run onDestroy again.
        // Calls and tasks are cleared after the hook, which also catches those it has just
        // started.
        c->destroyed_ = true;
        if (c->awoken_) c->onDestroy();
        scheduler_.cancelAll(c.get());
        destroyTasksOf(c.get());
        unregisterComponent(c.get());
      }
    }
    // Modules hear of a node after its components are torn down but while the node itself still
    // exists.
    notifyNodeDestroyed(x);
  };
  down(n);
}

void Engine::removeModule(Module* m) { modules_.erase(std::remove(modules_.begin(), modules_.end(), m), modules_.end()); }

}  // namespace pf
