#pragma once
// What the physics world keeps per body and per standalone collider
// (internal to the physics world).
// Engine back end: only the engine (platform/) includes this header.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/physics/Shapes.h"

namespace pf::physics {

inline int layerBit(const Collider& c) {
  const int l = c.node()->layer;
  return l >= 0 && l < 32 ? int(1u << l) : 0;
}

/// Common head of both entries; a Bullet object's user pointer points here.
struct Entry {
  bool isBody = false;
  /// Collider of a shape part (a contact's or ray hit's child index).
  virtual Collider* colliderFor(int childIndex) const = 0;
  /// Bit per layer its colliders are on (ray masks test these).
  virtual int layerBits() const = 0;
  virtual ~Entry() = default;
};

/// One touch a resting body's last step reported (see RestRecord).
struct RestTouch {
  uint64_t key = 0;
  Collider* a = nullptr;
  Collider* b = nullptr;
  float minDist = 0.0f;
  Vec3 point{0.0f};
  Vec3 relVel{0.0f};
};

/// What a settled contact point is judged by.
struct RestPoint {
  int part0, part1, index0, index1;
  btVector3 localA, localB, normal;
  float distance;
  float impulse, lateral1, lateral2;
};

/// What a step left of a body held in place: its contact manifolds with
/// their points and warm-start impulses, and the touches it reported. Two
/// records in a row that agree mean the body has settled: with nothing else
/// near, further steps would only repeat it (PhysicsWorld.cpp, parking).
struct RestRecord {
  bool valid = false;
  btTransform place = btTransform::getIdentity();
  std::vector<const btPersistentManifold*> manifolds;
  std::vector<int> counts;              // contacts per manifold
  std::vector<RestPoint> points;        // their points
  std::vector<RestTouch> touches;
  // Room for a pin lying among others in the pit: filled every step at
  // rest without allocating.
  RestRecord() {
    manifolds.reserve(32);
    counts.reserve(32);
    points.reserve(128);
    touches.reserve(64);
  }
  void clear() {
    valid = false;
    manifolds.clear();
    counts.clear();
    points.clear();
    touches.clear();
  }
};

/// A dynamic or kinematic body: the RigidBody and every enabled solid
/// collider on its node and below that belongs to it, flattened into one
/// shape (a compound when there is more than one piece).
struct BodyEntry : Entry {
  RigidBody* rb = nullptr;
  ShapeSet shapes;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btDefaultMotionState> motion;  // kinematic bodies only
  std::unique_ptr<btRigidBody> body;
  std::vector<Collider*> colliders;       // the solid colliders it is made of
  std::vector<Collider*> pieceCollider;   // per compound child: its collider
  std::vector<unsigned> versions;         // shape versions the shape was built from
  bool needsRebuild = true;
  bool inWorld = false;
  // What was last written back, to tell game writes from our own.
  Vec3 lastLocalPos{0.0f};
  Quat lastLocalRot{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 lastVel{0.0f}, lastAngVel{0.0f};
  bool lastKinematic = false;
  // Parking: a body whose step repeats itself exactly is left out of
  // Bullet's step (DISABLE_SIMULATION) until anything could change it.
  bool rested = false;  // held in place at the end of the last step
  bool parked = false;
  RestRecord rest[2];   // this step's and the last one's
  int restCur = 0;

  Collider* colliderFor(int childIndex) const override {
    if (pieceCollider.empty()) return colliders.empty() ? nullptr : colliders.front();
    if (childIndex < 0 || childIndex >= static_cast<int>(pieceCollider.size())) return pieceCollider.front();
    return pieceCollider[static_cast<size_t>(childIndex)];
  }
  int layerBits() const override {
    int bits = 0;
    for (const Collider* c : colliders) bits |= layerBit(*c);
    return bits;
  }
};

/// A collider with no body (static), or any trigger: its own Bullet object
/// that follows its node.
struct ObjectEntry : Entry {
  Collider* col = nullptr;
  ShapeSet shapes;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionObject> obj;
  btTransform local = btTransform::getIdentity();  // the one piece's place in the node's frame
  Mat4 lastWorld{0.0f};
  // The local placements lastWorld was made from, node by node up to the
  // root: while none changed, neither did lastWorld.
  struct Placement {
    const Node* node;
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  std::vector<Placement> chain = std::vector<Placement>(8);  // sized once: the level is shallow
  void remember() {
    chain.clear();
    for (const Node* n = col->node(); n; n = n->parent()) chain.push_back({n, n->localPosition, n->localRotation, n->localScale});
  }
  bool unmoved() const {
    const Node* n = col->node();
    for (const Placement& p : chain) {
      if (n != p.node || n->localPosition != p.position || n->localRotation != p.rotation || n->localScale != p.scale) return false;
      n = n->parent();
    }
    return n == nullptr;
  }
  unsigned version = 0;
  bool moving = false;  // under a body: pairs with static colliders too

  Collider* colliderFor(int) const override { return col; }
  int layerBits() const override { return layerBit(*col); }
};

}  // namespace pf::physics
