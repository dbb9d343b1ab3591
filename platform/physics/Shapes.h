#pragma once
// Bullet shapes made from collider components (internal to the physics world).
// Engine back end: only the engine (platform/) includes this header.
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "platform/Math.h"
#include "platform/Physics.h"

namespace pf::physics {

inline btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// Collision margin of every shape, world units (Bullet's default suits
/// metres; ours are about 11 cm).
constexpr float SHAPE_MARGIN = 0.02f;

/// Shapes made for one collision object; they live as long as it does.
struct ShapeSet {
  std::vector<std::unique_ptr<btCollisionShape>> owned;
  btCollisionShape* adopt(btCollisionShape* s) {
    owned.emplace_back(s);
    return s;
  }
};

/// The convex pieces of a collider in its own frame (center included),
/// scaled per axis by scale; one piece except for compounds.
struct Piece {
  btCollisionShape* shape = nullptr;
  btTransform local;
};
std::vector<Piece> makePieces(const Collider& c, const Vec3& scale, ShapeSet& set);

/// Absolute per-axis scale of a world matrix.
Vec3 lossyScale(const Mat4& m);

/// Point of a convex Bullet shape at world transform t nearest p; p itself
/// when inside (signed distance of p not positive).
bool closestOnShape(const btCollisionShape& s, const btTransform& t, const Vec3& p, Vec3& out, float& dist);

}  // namespace pf::physics
