/*
 * Turns a collider component into convex Bullet shapes, and finds the point of such a shape
 * nearest a given position. makePieces sizes each shape by the given scale and places it in the
 * collider's frame; compound parts go through the file-local part helper. The ShapeSet passed in
 * owns the shapes while the returned pieces hold raw pointers, so the set must outlive them.
 */
#include "platform/physics/Shapes.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>

namespace pf::physics {

namespace {

// Spheres stay round under uneven scale by taking the largest axis: scale (1, -3, 2) multiplies
// the radius by 3.
float maxAbs(const Vec3& s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }

btCollisionShape* hull(const std::vector<Vec3>& pts, const Vec3& scale, ShapeSet& set) {
  auto* h = new btConvexHullShape();
  // Passing false puts off the bounds update, so one recalculation after the loop covers all
  // points.
  for (const Vec3& p : pts) h->addPoint(bt(p * scale), false);
  h->recalcLocalAabb();
  h->setMargin(SHAPE_MARGIN);
  h->optimizeConvexHull();
  return set.adopt(h);
}

btCollisionShape* capsule(float radius, float height, ShapeSet& set) {
  // Bullet's height excludes the caps: radius 0.5 and height 2 leave a middle section of 1, and a
  // height under twice the radius gives a sphere.
  auto* s = new btCapsuleShape(radius, std::max(0.0f, height - 2.0f * radius));
  return set.adopt(s);
}

btCollisionShape* box(const Vec3& halfExtents, ShapeSet& set) {
  // The margin lies inside a box's half extents, so each is kept at 0.03 or more; a thinner box
  // grows to 0.06 across.
  auto* s = new btBoxShape(bt(glm::max(halfExtents, Vec3(SHAPE_MARGIN * 1.5f))));
  s->setMargin(SHAPE_MARGIN);
  return set.adopt(s);
}

Piece part(const ColliderPart& p, const Vec3& scale, ShapeSet& set) {
  Piece out;
  out.local.setIdentity();
  out.local.setOrigin(bt(p.center * scale));
  out.local.setRotation(bt(eulerDeg(p.rotation)));
  const float rxz = std::max(std::fabs(scale.x), std::fabs(scale.z));
  switch (p.kind) {
    case ColliderPart::Kind::Sphere: out.shape = set.adopt(new btSphereShape(p.radius * maxAbs(scale))); break;
    case ColliderPart::Kind::Box: out.shape = box(p.size * 0.5f * glm::abs(scale), set); break;
    case ColliderPart::Kind::Capsule: out.shape = capsule(p.radius * rxz, p.height * std::fabs(scale.y), set); break;
    case ColliderPart::Kind::Cylinder: {
      auto* c = new btCylinderShape(btVector3(p.radius * rxz, p.height * 0.5f * std::fabs(scale.y), p.radius * rxz));
      c->setMargin(SHAPE_MARGIN);
      out.shape = set.adopt(c);
      break;
    }
    case ColliderPart::Kind::Hull: out.shape = hull(p.points, scale, set); break;
  }
  return out;
}

}  // namespace

Vec3 lossyScale(const Mat4& m) {
  // Column lengths carry no sign, so mirroring is lost here.
  return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

std::vector<Piece> makePieces(const Collider& c, const Vec3& scale, ShapeSet& set) {
  std::vector<Piece> out;
  Piece one;
  one.local.setIdentity();
  one.local.setOrigin(bt(c.center * scale));
  switch (c.shape()) {
    case ColliderShape::Sphere:
      one.shape = set.adopt(new btSphereShape(static_cast<const SphereCollider&>(c).radius * maxAbs(scale)));
      break;
    case ColliderShape::Box:
      one.shape = box(static_cast<const BoxCollider&>(c).size * 0.5f * glm::abs(scale), set);
      break;
    case ColliderShape::Capsule: {
      const auto& k = static_cast<const CapsuleCollider&>(c);
      one.shape = capsule(k.radius * std::max(std::fabs(scale.x), std::fabs(scale.z)), k.height * std::fabs(scale.y), set);
      break;
    }
    case ColliderShape::ConvexHull: {
      const auto& h = static_cast<const ConvexHullCollider&>(c);
      // No points means no pieces, so the result can be empty.
      if (h.points.empty()) return out;
      one.shape = hull(h.points, scale, set);
      break;
    }
    case ColliderShape::Compound: {
      for (const ColliderPart& p : static_cast<const CompoundCollider&>(c).parts) {
        if (p.kind == ColliderPart::Kind::Hull && p.points.empty()) continue;
        Piece q = part(p, scale, set);
        // Added after the part's rotation is set, so the collider's center is not turned by it.
        q.local.setOrigin(q.local.getOrigin() + bt(c.center * scale));
        out.push_back(q);
      }
      return out;
    }
  }
  out.push_back(one);
  return out;
}

bool closestOnShape(const btCollisionShape& s, const btTransform& t, const Vec3& p, Vec3& out, float& dist) {
  if (!s.isConvex()) return false;
  btGjkEpaSolver2::sResults r;
  const btScalar d = btGjkEpaSolver2::SignedDistance(bt(p), 0.0f, static_cast<const btConvexShape*>(&s), t, r);
  if (d <= 0.0f) {
    out = p;
    dist = 0.0f;
    return true;
  }
  // On failure out and dist keep their previous values.
  if (r.status != btGjkEpaSolver2::sResults::Separated) return false;
  out = toVec(r.witnesses[0]);
  dist = d;
  return true;
}

}  // namespace pf::physics
