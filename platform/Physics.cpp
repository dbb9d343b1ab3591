#include "platform/Physics.h"

#include "platform/Engine.h"
#include "platform/Node.h"

namespace pf {

namespace {
PhysicsQueries* g_queries = nullptr;
}

void RigidBody::addExplosionForce(float force, const Vec3& centre, float radius, float upward) {
  Collider* col = node()->get<Collider>();
  const Vec3 com = node()->worldPosition();
  Vec3 p = col ? col->closestPoint(centre) : com;
  const float d = glm::length(p - centre);
  if (d > radius) return;
  if (d < 1e-5f) p = com;  // centre inside the body: push at its centre of mass
  Vec3 dir = p - (centre - Vec3(0.0f, upward, 0.0f));
  const float len = glm::length(dir);
  if (len < 1e-6f) return;
  dir /= len;
  const float f = force * (1.0f - (radius > 0.0f ? d / radius : 1.0f));
  pendingImpulse += dir * (f * Engine::FIXED_STEP);
  pendingImpulsePoint = p;
  hasPendingImpulse = true;
}

void RigidBody::load(FieldReader& r) {
  r.field("mass", mass);
  r.field("drag", drag);
  r.field("angularDrag", angularDrag);
  r.field("isKinematic", isKinematic);
  r.field("useGravity", useGravity);
  r.field("continuousCollision", continuousCollision);
}

void RigidBody::dump(Json& j) const {
  j["velocity"] = {velocity.x, velocity.y, velocity.z};
  j["angularVelocity"] = {angularVelocity.x, angularVelocity.y, angularVelocity.z};
  j["sleeping"] = sleeping;
  j["isKinematic"] = isKinematic;
}

Vec3 Collider::closestPoint(const Vec3&) const { return Vec3(node()->worldMatrix() * Vec4(center, 1.0f)); }

RigidBody* Collider::attachedBody() const { return node()->getInParent<RigidBody>(); }

void Collider::loadCommon(FieldReader& r) {
  r.field("isTrigger", isTrigger);
  r.field("center", center);
}

Vec3 SphereCollider::closestPoint(const Vec3& p) const {
  const Vec3 c = Vec3(node()->worldMatrix() * Vec4(center, 1.0f));
  const Vec3 s = node()->localScale;
  const float r = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  const Vec3 d = p - c;
  const float len = glm::length(d);
  if (len <= r) return p;
  return c + d / len * r;
}

void SphereCollider::load(FieldReader& r) {
  loadCommon(r);
  r.field("radius", radius);
}

Vec3 BoxCollider::closestPoint(const Vec3& p) const {
  const Mat4 m = node()->worldMatrix();
  const Vec3 local = Vec3(glm::inverse(m) * Vec4(p, 1.0f)) - center;
  const Vec3 h = size * 0.5f;
  const Vec3 q = glm::clamp(local, -h, h);
  return Vec3(m * Vec4(q + center, 1.0f));
}

void BoxCollider::load(FieldReader& r) {
  loadCommon(r);
  r.field("size", size);
}

void CapsuleCollider::load(FieldReader& r) {
  loadCommon(r);
  r.field("radius", radius);
  r.field("height", height);
}

bool Physics::raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, RaycastHit& hit) {
  return g_queries ? g_queries->raycast(origin, dir, maxDistance, layerMask, hit) : false;
}
void Physics::setQueries(PhysicsQueries* q) { g_queries = q; }
PhysicsQueries* Physics::queries() { return g_queries; }

}  // namespace pf
