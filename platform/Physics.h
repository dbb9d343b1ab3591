#pragma once
// Rigid bodies, colliders and the queries the game makes of the physics world.
// The simulation is the Bullet world of platform/physics/PhysicsWorld.h; it
// attaches itself to the engine when the first body or collider is enabled.
// Without it, bodies keep their state and queries hit nothing.
//
// Game code moves bodies by writing node transforms and the velocity fields
// at any time; the world picks the writes up before the next step (waking
// the body) and writes the simulated state back after it. Units: world units
// (the ball's radius is 1), seconds, kilograms.
// Engine interface: game code may include this header.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class Collider;
namespace physics {
struct BodyEntry;
struct ObjectEntry;
class PhysicsWorldAccess;
}  // namespace physics

class RigidBody : public ComponentT<RigidBody> {
 public:
  RigidBody() = default;
  RigidBody(const RigidBody& o);
  ~RigidBody() override;
  const char* typeName() const override { return "RigidBody"; }

  float mass = 1.0f;            ///< kg; the ball 7, a pin 1.6
  float drag = 0.0f;            ///< linear damping, fraction of velocity lost per second (0..1)
  float angularDrag = 0.05f;    ///< angular damping, the same for spin
  bool isKinematic = false;     ///< follows its node; pushes others, is never pushed
  bool useGravity = true;
  bool continuousCollision = false;  ///< swept tests so a fast body cannot pass through thin ones (the ball)
  /// Contacts never turn the body and its rotation stays as game code sets
  /// it (the ball: its mesh turns for the rolling look, the body slides).
  bool freezeRotation = false;
  /// Principal moments of inertia about the body origin, kg·unit²; zero means
  /// "estimate from the colliders" (a box estimate for compounds).
  Vec3 inertia{0.0f};
  std::string notes;            ///< why the values are what they are (scene files)

  Vec3 velocity{0.0f};          ///< world units per second
  Vec3 angularVelocity{0.0f};   ///< radians per second, world axes
  bool sleeping = false;        ///< at rest and taken out of the simulation

  /// Brings a sleeping body back into the simulation at the next step.
  void wakeUp() {
    sleeping = false;
    wakeRequested = true;
  }
  bool isSleeping() const { return sleeping; }
  /// Explosion: a force F(1 - d/r) at the collider point nearest c (the
  /// centre of mass when c is inside), pointing away from c lowered by
  /// upward; none beyond r. Applied for one physics step (impulse F * 0.02).
  void addExplosionForce(float force, const Vec3& centre, float radius, float upward);

  // Waiting for the next step (the physics world takes them).
  Vec3 pendingImpulse{0.0f};        ///< linear impulse, kg·unit/s
  Vec3 pendingAngularImpulse{0.0f}; ///< about the body origin, world axes
  bool hasPendingImpulse = false;
  bool wakeRequested = false;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;
  void dump(Json& j) const override;

 private:
  friend class physics::PhysicsWorldAccess;
  physics::BodyEntry* entry_ = nullptr;
};

enum class ColliderShape { Sphere, Box, Capsule, ConvexHull, Compound };

class Collider : public Component {
 public:
  Collider() = default;
  Collider(const Collider& o);
  ~Collider() override;

  bool isTrigger = false;     ///< reports enter/exit, never pushes
  Vec3 center{0.0f};          ///< offset of the shape in the node's frame
  /// Surface friction; Bullet multiplies the two touching values.
  float friction = 0.5f;
  /// Bounciness 0..1; Bullet multiplies the two touching values.
  float restitution = 0.0f;
  std::string notes;          ///< why the values are what they are (scene files)

  virtual ColliderShape shape() const = 0;
  /// Point of this collider nearest p in world units; p itself when p is inside.
  virtual Vec3 closestPoint(const Vec3& p) const;
  /// The body this collider moves with (on its node or an ancestor), or null.
  RigidBody* attachedBody() const;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  /// Bumps the shape version so the world rebuilds it (after a field change).
  void shapeChanged() { ++shapeVersion_; }
  unsigned shapeVersion() const { return shapeVersion_; }

 protected:
  void loadCommon(FieldReader& r);
  /// Pieces built for closestPoint, kept while the shape and scale stay
  /// (an impact asks on every hit; building them each time allocates).
  mutable std::shared_ptr<void> pieceCache_;

 private:
  friend class physics::PhysicsWorldAccess;
  physics::ObjectEntry* entry_ = nullptr;  // standalone object (static or trigger)
  physics::BodyEntry* body_ = nullptr;     // part of a body's shape
  unsigned shapeVersion_ = 0;
  uint32_t physicsId_ = 0;                 // order of registration, for stable pair order
};

class SphereCollider : public Collider {
 public:
  const char* typeName() const override { return "SphereCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<SphereCollider>(*this); }
  unsigned hooks() const override { return hooksOf<SphereCollider>(); }
  ColliderShape shape() const override { return ColliderShape::Sphere; }
  float radius = 0.5f;
  Vec3 closestPoint(const Vec3& p) const override;
  void load(FieldReader& r) override;
};

class BoxCollider : public Collider {
 public:
  const char* typeName() const override { return "BoxCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<BoxCollider>(*this); }
  unsigned hooks() const override { return hooksOf<BoxCollider>(); }
  ColliderShape shape() const override { return ColliderShape::Box; }
  Vec3 size{1.0f};  ///< full extents along the node's axes
  Vec3 closestPoint(const Vec3& p) const override;
  void load(FieldReader& r) override;
};

class CapsuleCollider : public Collider {
 public:
  const char* typeName() const override { return "CapsuleCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<CapsuleCollider>(*this); }
  unsigned hooks() const override { return hooksOf<CapsuleCollider>(); }
  ColliderShape shape() const override { return ColliderShape::Capsule; }
  float radius = 0.5f;
  float height = 2.0f;  ///< along the node's y axis, caps included
  Vec3 closestPoint(const Vec3& p) const override;
  void load(FieldReader& r) override;
};

/// The convex hull of a point cloud in the node's frame (plus center).
class ConvexHullCollider : public Collider {
 public:
  const char* typeName() const override { return "ConvexHullCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<ConvexHullCollider>(*this); }
  unsigned hooks() const override { return hooksOf<ConvexHullCollider>(); }
  ColliderShape shape() const override { return ColliderShape::ConvexHull; }
  std::vector<Vec3> points;
  Vec3 closestPoint(const Vec3& p) const override;
  void load(FieldReader& r) override;
};

/// One piece of a compound collider, in the collider's frame.
struct ColliderPart {
  enum class Kind { Sphere, Box, Capsule, Cylinder, Hull };
  Kind kind = Kind::Sphere;
  Vec3 center{0.0f};
  Vec3 rotation{0.0f};   ///< Euler degrees, as node rotations
  float radius = 0.5f;   ///< sphere, capsule, cylinder
  float height = 1.0f;   ///< capsule (caps included) and cylinder, along y
  Vec3 size{1.0f};       ///< box, full extents
  std::vector<Vec3> points;  ///< hull
  /// Hull points of a solid of revolution about y: rings of (y, radius)
  /// pairs sampled with `sides` points each.
  static std::vector<Vec3> lathe(const std::vector<Vec2>& profile, int sides);
};

/// Several convex pieces moving as one (a pin: a lathe profile in hulls, a
/// neck cylinder and a head sphere). One collider as far as events go.
class CompoundCollider : public Collider {
 public:
  const char* typeName() const override { return "CompoundCollider"; }
  std::unique_ptr<Component> clone() const override { return std::make_unique<CompoundCollider>(*this); }
  unsigned hooks() const override { return hooksOf<CompoundCollider>(); }
  ColliderShape shape() const override { return ColliderShape::Compound; }
  std::vector<ColliderPart> parts;
  Vec3 closestPoint(const Vec3& p) const override;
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
  /// Changes whenever a collider without a body is added, removed or moved.
  virtual uint64_t staticVersion() const { return 0; }
};

class Physics {
 public:
  /// Casts a ray from origin along dir (any length) up to maxDistance; the
  /// nearest collider whose node layer is in layerMask is hit, triggers too.
  /// False when nothing (or no physics world) is there.
  static bool raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, RaycastHit& hit);
  /// Changes whenever a collider without a body (ground, walls, volumes) is
  /// added, removed or moved: a ray cast onto those alone from an unchanged
  /// origin hits the same as last time while it stays the same.
  static uint64_t staticVersion();
  static void setQueries(PhysicsQueries* q);
  static PhysicsQueries* queries();
};

}  // namespace pf
