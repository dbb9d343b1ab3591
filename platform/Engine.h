#pragma once
// The engine: scenes, the frame loop, clocks, delayed calls, tasks and the
// modules (UI, physics, rendering, audio) that plug into the frame.
//
// Frame order: (1) input poll and UI pointer events; (2) physics steps of
// 0.02 s (fixed hooks, world step, trigger and collision events); (3) the
// per-frame tick (awake/start first); (4) due delayed calls; (5) tasks waiting
// for a frame, for time or for a request, and scene loads; (6) UI layout,
// rendering, end-of-frame tasks; then destroyed nodes are removed.
// Engine interface: game code may include this header.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/Scheduler.h"
#include "platform/Task.h"

namespace pf {

class Collider;

struct Collision {
  Collider* other = nullptr;  ///< the other body's collider
  Vec3 point{0.0f};           ///< a contact point, world units
  Vec3 relativeVelocity{0.0f};
};

/// A part of the engine that runs at fixed points of the frame.
class Module {
 public:
  virtual ~Module() = default;
  /// After input is polled (UI pointer events).
  virtual void onInput() {}
  /// One physics world step of dt seconds, then its events.
  virtual void onPhysicsStep(float) {}
  /// After the tick, calls and tasks: layout and drawing.
  virtual void onLateFrame() {}
  /// A node is about to be destroyed (drop references to it).
  virtual void onNodeDestroyed(Node*) {}
};

/// Background scene load with activation held back until allowed.
class SceneLoad : public Pending {
 public:
  float progress() const { return progress_; }
  bool isDone() const override { return done_; }
  /// While false the load stops at progress 0.9 once the scene is ready.
  /// Art being made ahead (platform/Jobs) counts as loading: progress
  /// reaches 0.9 once it is done too, so what the scene shows first never
  /// waits for it.
  bool allowSceneActivation = true;
  const std::string& sceneName() const { return name_; }

 private:
  friend class Engine;
  std::string name_;
  LoadMode mode_ = LoadMode::Single;
  float progress_ = 0.0f;
  bool done_ = false;
  bool parsed_ = false;
  std::unique_ptr<Scene> scene_;
};

struct EngineOptions {
  bool virtualClock = true;          ///< fixed frame time (headless, tests)
  float frameTime = 1.0f / 60.0f;    ///< frame time of the virtual clock
  std::string contentDir;            ///< holds scenes/NAME.json
  int screenWidth = 540;
  int screenHeight = 960;
};

class Engine {
 public:
  explicit Engine(EngineOptions opts);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  /// The running engine (one at a time).
  static Engine& get();
  static bool exists();

  // Frame.
  void frame();
  void runFrames(int n);
  /// Runs frames until the unscaled clock advanced by t seconds.
  void runFor(double seconds);
  uint64_t frameCount() const { return frame_; }
  /// A background load activated its scene in this frame (its set-up is
  /// this frame's work; the renderer draws it from the next).
  bool sceneActivatedThisFrame() const { return activatedFrame_ == frame_ && frame_ != 0; }
  /// Asked to stop: quit() was called or a stop signal arrived.
  bool quitRequested() const;
  void quit() { quit_ = true; }
  /// Runs before input is polled each frame (scripted input feeds here).
  std::function<void()> beforeInput;

  // Clocks.
  double time() const { return gameTime_; }                ///< scaled seconds since start
  float deltaTime() const { return dt_; }                  ///< scaled frame time (0 when paused)
  float unscaledDeltaTime() const { return udt_; }
  double unscaledTime() const { return unscaledTime_; }
  double realtimeSinceStartup() const;                      ///< monotonic (virtual when headless)
  double timeSinceLevelLoad() const { return gameTime_ - levelLoadTime_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0.0f ? 0.0f : s; }
  static constexpr float FIXED_STEP = 0.02f;
  static constexpr float MAX_FRAME_TIME = 0.3333f;
  int targetFrameRate = 60;
  bool windowed = true;
  /// Milliseconds a frame given to background jobs in a build without
  /// threads (platform/Jobs); a loading screen may give them more.
  double jobSliceMs = JOB_SLICE_MS;
  static constexpr double JOB_SLICE_MS = 4.0;
  bool virtualClock() const { return opts_.virtualClock; }

  // Screen.
  int screenWidth() const { return opts_.screenWidth; }
  int screenHeight() const { return opts_.screenHeight; }
  void setScreenSize(int w, int h) {
    opts_.screenWidth = w;
    opts_.screenHeight = h;
  }

  Input& input() { return input_; }
  Scheduler& scheduler() { return scheduler_; }

  // Scenes.
  /// Loads at the start of the next frame's load phase (like a player's
  /// request); Single replaces every open scene.
  void loadScene(const std::string& name, LoadMode mode);
  /// Loads now; returns null and logs the reason on failure.
  Scene* loadSceneNow(const std::string& name, LoadMode mode);
  std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name, LoadMode mode);
  /// Builds a scene from JSON text (for tests and generators); not activated.
  std::unique_ptr<Scene> parseScene(const std::string& name, const std::string& text, std::string& error) const;
  /// Adds and activates a built scene, then notifies listeners.
  Scene* addScene(std::unique_ptr<Scene> s, LoadMode mode);
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
  Scene* sceneByName(const std::string& name) const;
  /// Listener of "scene finished loading" notifications; id removes it.
  void addSceneLoadedListener(const void* id, std::function<void(const std::string&, LoadMode)> fn);
  void removeSceneLoadedListener(const void* id);
  const std::string& contentDir() const { return opts_.contentDir; }

  /// Finds by slash path across the open scenes: the first segment names a
  /// root node if one fits, else any node in scene order. Inactive included.
  Node* find(std::string_view path) const;
  /// Removes the node and its subtree at the end of the frame.
  void destroy(Node* n);
  /// Instantiates a copy of src under parent (or as a root of parent's scene).
  Node* instantiate(const Node& src, Node* parent);

  // Modules.
  void addModule(Module* m) { modules_.push_back(m); }
  void removeModule(Module* m);


 private:
  // Book-keeping for nodes and tasks only: a node registers its components
  // when it becomes active, a task parks itself when it suspends.
  friend class Node;
  friend struct TaskWait;
  void registerComponent(Component* c);
  void unregisterComponent(Component* c);
  void addTask(Task::Handle h, TaskWait w);
  void destroyTasksOf(Component* c);
  void notifyNodeDestroyed(Node* n);

  struct Parked {
    Task::Handle h;
    WaitKind kind;
    double until;
    const Pending* pending;
    uint64_t frame;
  };
  void runPhysics();
  void runTick();
  void resumeTasks(bool endOfFrame);
  void advanceLoads();
  float heldProgress();
  void flushDestroyed();
  void destroyNow(Node* n);
  void unloadAll();
  void notifyLoaded(const std::string& name, LoadMode mode);

  EngineOptions opts_;
  Input input_;
  Scheduler scheduler_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::vector<Component*> comps_;
  // In the order of comps_: those that override update, or start and have
  // not started yet; those that override fixedUpdate.
  std::vector<Component*> tickComps_, fixedComps_;
  bool compsDirty_ = false;
  std::vector<Parked> tasks_;
  std::vector<Parked> resumeBuf_;
  std::vector<Node*> doomed_;
  std::vector<Module*> modules_;
  std::vector<std::pair<const void*, std::function<void(const std::string&, LoadMode)>>> listeners_;
  size_t jobsPeak_ = 0;  // most background jobs pending at once, for load progress
  std::vector<std::shared_ptr<SceneLoad>> loads_;
  std::vector<std::pair<std::string, LoadMode>> queuedLoads_;

  uint64_t frame_ = 0;
  uint64_t activatedFrame_ = 0;
  double gameTime_ = 0.0, unscaledTime_ = 0.0, levelLoadTime_ = 0.0;
  float dt_ = 0.0f, udt_ = 0.0f, timeScale_ = 1.0f;
  double physicsAcc_ = 0.0;
  bool quit_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace pf
