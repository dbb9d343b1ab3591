#pragma once
// Rigid bodies, colliders and the queries the game makes of the physics world.
// The simulation itself is a Module (Bullet) attached to the engine; without
// one, bodies keep their state and queries hit nothing.
#include <string>

#include "platform/Component.h"
#include "platform/FieldReader.h"
#include "platform/Math.h"

namespace pf {

class Collider;

class RigidBody : public ComponentT<RigidBody> {
 public:
  const char* typeName() const override { return "RigidBody"; }
  float mass = 1.0f;            ///< kg
  float drag = 0.0f;            ///< linear damping
  float angularDrag = 0.05f;    ///< angular damping
  bool isKinematic = false;
  bool useGravity = true;
  bool continuousCollision = false;  ///< swept tests for fast bodies (the ball)

  Vec3 velocity{0.0f};          ///< world units per second
  Vec3 angularVelocity{0.0f};   ///< radians per second
  bool sleeping = false;

  /// Setting velocity does not wake a sleeping body; call this.
  void wakeUp() { sleeping = false; }
  bool isSleeping() const { return sleeping; }
  /// Explosion: force F(1 - d/r) at the collider point nearest c, pointing
  /// away from c lowered by upward; applied for one physics step.
  void addExplosionForce(float force, const Vec3& centre, float radius, float upward);
  /// Accumulated impulse waiting for the next step (the physics module takes it).
  Vec3 pendingImpulse{0.0f};
  Vec3 pendingImpulsePoint{0.0f};
  bool hasPendingImpulse = false;

  void load(FieldReader& r) override;
  void dump(Json& j) const override;
};

enum class ColliderShape { Sphere, Box, Capsule, ConvexHull, Compound };

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{0.0f};
  virtual ColliderShape shape() const = 0;
  /// Point of this collider nearest p, world units (its centre for
  /// shapes without a better answer).
  virtual Vec3 closestPoint(const Vec3& p) const;
  RigidBody* attachedBody() const;
  void loadCommon(FieldReader& r);
};

class SphereCollider : public Collider {
 public:
  const char* typeName() const override { return "SphereCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<SphereCollider>(*this); }
  ColliderShape shape() const override { return ColliderShape::Sphere; }
  float radius = 0.5f;
  Vec3 closestPoint(const Vec3& p) const override;
  void load(FieldReader& r) override;
};

class BoxCollider : public Collider {
 public:
  const char* typeName() const override { return "BoxCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<BoxCollider>(*this); }
  ColliderShape shape() const override { return ColliderShape::Box; }
  Vec3 size{1.0f};
  Vec3 closestPoint(const Vec3& p) const override;
  void load(FieldReader& r) override;
};

class CapsuleCollider : public Collider {
 public:
  const char* typeName() const override { return "CapsuleCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<CapsuleCollider>(*this); }
  ColliderShape shape() const override { return ColliderShape::Capsule; }
  float radius = 0.5f;
  float height = 2.0f;  ///< along the node's y axis, caps included
  void load(FieldReader& r) override;
};

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
};

/// Layers hit by default: every layer but 2 ("ignore ray casts").
constexpr int DEFAULT_RAYCAST_MASK = ~(1 << 2);

/// The physics world's query side, provided by the physics module.
class PhysicsQueries {
 public:
  virtual ~PhysicsQueries() = default;
  virtual bool raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, RaycastHit& hit) = 0;
};

class Physics {
 public:
  /// Casts a ray; triggers on masked layers are hit too. False when nothing
  /// (or no physics world) is there.
  static bool raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, RaycastHit& hit);
  static void setQueries(PhysicsQueries* q);
  static PhysicsQueries* queries();
};

}  // namespace pf
