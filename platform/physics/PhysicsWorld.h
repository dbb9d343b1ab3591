#pragma once
// The Bullet world behind RigidBody and the colliders: an engine Module that
// runs one world step per 0.02 s physics step (after the components'
// physics-step hooks) and then reports that step's events, and the
// PhysicsQueries behind Physics::raycast.
//
// Per step: (1) bodies and colliders enabled since the last step join the
// world; (2) transforms and velocities game code wrote are taken over
// (teleport, wake), and bodies parked at rest come back where anything could
// reach them; (3) the world steps; (4) transforms, velocities and the
// sleeping flag are written back; (5) trigger enter / exit per (trigger,
// collider) pair and collision enter per touching pair go to every enabled
// component on both nodes; (6) bodies that have settled are parked (left out
// of the world step until something could change them; see the .cpp).
//
// Scene-wide values come from a scene file's "settings": {"physics": {...}}
// (see WorldSettings); the last scene loaded that has them wins.
// Engine back end: only the engine (platform/) includes this header.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Physics.h"

namespace pf::physics {

struct WorldSettings {
  Vec3 gravity{0.0f, -9.81f, 0.0f};  ///< units/s²
  int substeps = 1;                  ///< world steps per 0.02 s step (1..8)
  int solverIterations = 10;         ///< constraint solver passes per world step
  float sleepLinear = 0.8f;          ///< units/s under which a body may fall asleep
  float sleepAngular = 1.0f;         ///< rad/s under which a body may fall asleep
  /// Units/s (and rad/s) under which an awake body is at rest after a step:
  /// it keeps its place exactly and its velocity becomes zero (0..1).
  float restSpeed = 1e-3f;
  /// Per layer, the layers its colliders never touch or overlap (both
  /// ways), from "ignoreLayerPairs": [[a, b], ...]; ray casts still see
  /// them. The ball rides one flush surface the pins do not stand on.
  std::array<uint32_t, 32> ignoredLayers{};
  bool ignores(int a, int b) const { return a >= 0 && a < 32 && b >= 0 && b < 32 && (ignoredLayers[size_t(a)] >> b) & 1u; }
  /// Reads the "physics" object of a scene's settings; unknown keys and
  /// wrong kinds are reported in error (the rest still applies).
  static WorldSettings fromJson(const Json& physics, std::string& error);
};

class PhysicsWorld : public Module, public PhysicsQueries {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  /// The world of the running engine, made and attached on first use.
  static PhysicsWorld& get();
  /// The instance if one was made; never creates one.
  static PhysicsWorld* existing();

  void onPhysicsStep(float dt) override;
  bool raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, RaycastHit& hit) override;
  uint64_t staticVersion() const override;

  const WorldSettings& settings() const;
  void setSettings(const WorldSettings& s);

  /// Bodies (dynamic or kinematic) and standalone colliders (static or
  /// trigger) in the world now.
  size_t bodyCount() const;
  size_t objectCount() const;
  /// Pairs overlapping or touching after the last step.
  size_t pairCount() const;
  /// Bodies at rest left out of the world step (see the .cpp, parking).
  size_t parkedCount() const;
  bool isParked(const RigidBody& b) const;

  // Called by the components' hooks.
  void bodyEnabled(RigidBody& b);
  void bodyDisabled(RigidBody& b);
  void colliderEnabled(Collider& c);
  void colliderDisabled(Collider& c);
  /// A component is going away for good: drop every reference to it.
  void forget(Collider& c);
  void forget(RigidBody& b);

 private:
  void attach(Engine& e);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Engine* engine_ = nullptr;
  std::weak_ptr<int> alive_;  // expires with the engine we registered with
};

}  // namespace pf::physics
