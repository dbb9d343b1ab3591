/*
 * Connects bodies and colliders to the physics world, reads and checks their scene fields, and
 * answers geometric questions about them. Enabling a component registers it with the world, while
 * disabling or destroying one goes through a lookup that may find no world. Loading reports bad
 * values through the reader and carries on. The closest-point methods work in world units from the
 * node's current matrix, and an explosion uses them to choose where to push. Its impulses are
 * added up on the body until the next step. Ray casts are passed to whichever query object was
 * last set.
 */
#include "platform/Physics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Shapes.h"

namespace pf {

namespace {
// Not owned here. While it is null, rays hit nothing and the static version reads 0.
PhysicsQueries* g_queries = nullptr;

// Reads [[x, y, z], ...]; false (and an error) on any other kind.
bool readPoints(FieldReader& r, const char* key, std::vector<Vec3>& out) {
  // A null here leaves out as it was and reports nothing, so a caller keeps its earlier points.
  const Json* j = r.raw(key);
  if (!j) return false;
  out.clear();
  bool ok = j->is_array();
  if (ok)
    for (const Json& p : *j) {
      if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number()) {
        ok = false;
        break;
      }
      out.emplace_back(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
      // Checked after narrowing to float, so a finite double too large for a float, such as 1e300,
      // is refused too.
      if (!std::isfinite(out.back().x) || !std::isfinite(out.back().y) || !std::isfinite(out.back().z)) {
        ok = false;
        break;
      }
    }
  if (!ok) r.error(std::string("field \"") + key + "\" must be a list of [x, y, z] points");
  return ok;
}

// Reads [[y, radius], ...] lathe rings.
bool readProfile(FieldReader& r, const Json& j, std::vector<Vec2>& out) {
  // Pairs read before a bad one stay in out, so use it only when the result is true.
  out.clear();
  if (!j.is_array()) return false;
  for (const Json& p : j) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
        !std::isfinite(p[0].get<float>()) || !std::isfinite(p[1].get<float>())) {
      r.error("a part's \"lathe\" must be a list of [y, radius] pairs");
      return false;
    }
    out.emplace_back(p[0].get<float>(), p[1].get<float>());
  }
  return true;
}

// Teardown uses this instead of PhysicsWorld::get(), so the result can be null and must be tested.
physics::PhysicsWorld* worldIfAny() { return physics::PhysicsWorld::existing(); }
}  // namespace

// ---- RigidBody ----

RigidBody::RigidBody(const RigidBody& o)
    : ComponentT<RigidBody>(o),
      mass(o.mass),
      drag(o.drag),
      angularDrag(o.angularDrag),
      isKinematic(o.isKinematic),
      useGravity(o.useGravity),
      continuousCollision(o.continuousCollision),
      freezeRotation(o.freezeRotation),
      inertia(o.inertia),
      notes(o.notes),
      velocity(o.velocity),
      angularVelocity(o.angularVelocity),
      sleeping(o.sleeping) {}

// The copy constructor leaves entry_ null, so destroying a clone that was never registered does
// not touch the world.
RigidBody::~RigidBody() {
  if (entry_)
    if (auto* w = worldIfAny()) w->forget(*this);
}

void RigidBody::onEnable() { physics::PhysicsWorld::get().bodyEnabled(*this); }
void RigidBody::onDisable() {
  if (auto* w = worldIfAny()) w->bodyDisabled(*this);
}
void RigidBody::onDestroy() {
  if (auto* w = worldIfAny()) w->forget(*this);
}

// The push fades linearly with distance: force 100, radius 5 and a nearest point 2 away give 100 *
// (1 - 2/5) = 60, and over a 0.02 s step an impulse of 1.2. Only a collider on the body's own node
// is considered; without one the node position is used.
void RigidBody::addExplosionForce(float force, const Vec3& centre, float radius, float upward) {
  const Vec3 com = node()->worldPosition();
  const Collider* col = node()->get<Collider>();
  Vec3 p = col ? col->closestPoint(centre) : com;
  const float d = glm::length(p - centre);
  if (d > radius) return;
  // d keeps its near-zero value, so the force stays almost full, and p - com becomes zero, so no
  // spin is added.
  if (d < 1e-5f) p = com;  // centre inside the body: push at its centre of mass
  // Lowering the centre tilts the push upwards without changing the falloff: a point 3 to the
  // right with upward 1 gives the direction (3, 1, 0) before normalising.
  Vec3 dir = p - (centre - Vec3(0.0f, upward, 0.0f));
  const float len = glm::length(dir);
  if (len < 1e-6f) return;
  dir /= len;
  // Radius 0 gets this far only when d is 0 too; the test avoids 0/0.
  const float f = force * (radius > 0.0f ? 1.0f - d / radius : 0.0f);
  const Vec3 impulse = dir * (f * Engine::FIXED_STEP);
  // Added rather than assigned, so several explosions before one step combine.
  pendingImpulse += impulse;
  pendingAngularImpulse += glm::cross(p - com, impulse);
  hasPendingImpulse = true;
}

void RigidBody::fields(FieldVisitor& v) {
  v("mass", mass);
  v("drag", drag);
  v("angularDrag", angularDrag);
  v("isKinematic", isKinematic);
  v("useGravity", useGravity);
  v("continuousCollision", continuousCollision);
  v("freezeRotation", freezeRotation);
  v("inertia", inertia);
  v("notes", notes);
}

// A failed check only reports; the value read stays in the field. Zero mass is accepted for
// kinematic bodies alone.
void RigidBody::load(FieldReader& r) {
  fields(r);
  if (mass < 0.0f) r.error("field \"mass\" must not be negative");
  else if (mass == 0.0f && !isKinematic) r.error("field \"mass\" must be above 0 for a body that is not kinematic");
  if (drag < 0.0f || drag > 1.0f) r.error("field \"drag\" must lie in 0..1");
  if (angularDrag < 0.0f || angularDrag > 1.0f) r.error("field \"angularDrag\" must lie in 0..1");
  if (inertia.x < 0.0f || inertia.y < 0.0f || inertia.z < 0.0f) r.error("field \"inertia\" must not be negative");
}

void RigidBody::dump(Json& j) const {
  // Run-time state that fields() does not list, so it is written by hand.
  j["velocity"] = {velocity.x, velocity.y, velocity.z};
  j["angularVelocity"] = {angularVelocity.x, angularVelocity.y, angularVelocity.z};
  j["sleeping"] = sleeping;
  dumpFields(j);
}

// ---- Collider ----

Collider::Collider(const Collider& o)
    : Component(o),
      isTrigger(o.isTrigger),
      center(o.center),
      friction(o.friction),
      restitution(o.restitution),
      notes(o.notes) {}

Collider::~Collider() {
  if (entry_ || body_)
    if (auto* w = worldIfAny()) w->forget(*this);
}

void Collider::onEnable() { physics::PhysicsWorld::get().colliderEnabled(*this); }
void Collider::onDisable() {
  if (auto* w = worldIfAny()) w->colliderDisabled(*this);
}
void Collider::onDestroy() {
  if (auto* w = worldIfAny()) w->forget(*this);
}

// Ignores the point asked about and gives the shape's centre; closestOverPieces starts from this.
Vec3 Collider::closestPoint(const Vec3&) const { return Vec3(node()->worldMatrix() * Vec4(center, 1.0f)); }

RigidBody* Collider::attachedBody() const { return node()->getInParent<RigidBody>(); }

void Collider::loadCommon(FieldReader& r) {
  r.field("isTrigger", isTrigger);
  r.field("center", center);
  r.field("friction", friction);
  r.field("restitution", restitution);
  r.field("notes", notes);
  if (friction < 0.0f) r.error("field \"friction\" must not be negative");
  if (restitution < 0.0f || restitution > 1.0f) r.error("field \"restitution\" must lie in 0..1");
}

Vec3 SphereCollider::closestPoint(const Vec3& p) const {
  const Mat4 m = node()->worldMatrix();
  const Vec3 c = Vec3(m * Vec4(center, 1.0f));
  const Vec3 s = physics::lossyScale(m);
  // The largest axis scale keeps the shape a sphere: radius 0.5 under scale (1, 2, 1) becomes 1.
  const float r = radius * std::max({s.x, s.y, s.z});
  const Vec3 d = p - c;
  const float len = glm::length(d);
  // Also catches a point exactly at the centre, where the division below would be by zero.
  if (len <= r) return p;
  return c + d / len * r;
}

void SphereCollider::load(FieldReader& r) {
  loadCommon(r);
  r.field("radius", radius);
  // Written as a negated comparison so that NaN fails as well.
  if (!(radius > 0.0f)) r.error("field \"radius\" must be above 0");
}

Vec3 BoxCollider::closestPoint(const Vec3& p) const {
  const Mat4 m = node()->worldMatrix();
  // In the node's frame the box is axis-aligned, so clamping finds the nearest point: with size 2
  // on each axis, (3, 0.5, 0) becomes (1, 0.5, 0). The centre is taken off first and put back
  // before returning to world space.
  const Vec3 local = Vec3(glm::inverse(m) * Vec4(p, 1.0f)) - center;
  const Vec3 h = size * 0.5f;
  const Vec3 q = glm::clamp(local, -h, h);
  return Vec3(m * Vec4(q + center, 1.0f));
}

void BoxCollider::load(FieldReader& r) {
  loadCommon(r);
  r.field("size", size);
  if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f)) r.error("field \"size\" must be above 0 on every axis");
}

Vec3 CapsuleCollider::closestPoint(const Vec3& p) const {
  const Mat4 m = node()->worldMatrix();
  const Vec3 s = physics::lossyScale(m);
  const float r = radius * std::max(s.x, s.z);
  // Half the straight section between the caps: height 2 and radius 0.5 at scale 1 leave 0.5. A
  // capsule no taller than its diameter gets 0 and acts as a sphere.
  const float half = std::max(0.0f, height * 0.5f * s.y - r);
  const Vec3 c = Vec3(m * Vec4(center, 1.0f));
  // The matrix column carries the y scale, so it must be normalised before measuring along it.
  const Vec3 axis = glm::normalize(Vec3(m[1]));
  const float t = std::clamp(glm::dot(p - c, axis), -half, half);
  const Vec3 onAxis = c + axis * t;
  const Vec3 d = p - onAxis;
  const float len = glm::length(d);
  if (len <= r) return p;
  return onAxis + d / len * r;
}

void CapsuleCollider::load(FieldReader& r) {
  loadCommon(r);
  r.field("radius", radius);
  r.field("height", height);
  if (!(radius > 0.0f)) r.error("field \"radius\" must be above 0");
  if (!(height > 0.0f)) r.error("field \"height\" must be above 0");
}

namespace {
struct PieceCache {
  unsigned version = 0;
  Vec3 scale{0.0f};
  physics::ShapeSet set;
  std::vector<physics::Piece> pieces;
};

// Nearest point over the pieces Bullet would collide with.
Vec3 closestOverPieces(const Collider& c, const Vec3& p, std::shared_ptr<void>& slot) {
  const Mat4 m = c.node()->worldMatrix();
  const Vec3 scale = physics::lossyScale(m);
  // The header holds the slot as shared_ptr<void> so PieceCache can stay private here; the cast
  // holds because this function is what fills it. Copied colliders start with an empty slot.
  auto* cache = static_cast<PieceCache*>(slot.get());
  // A turned body's scale read back from its matrix wobbles in the last bits:
  // that is the same shape, not a reason to build its pieces again.
  const auto sameScale = [&](const Vec3& a) {
    const Vec3 d = glm::abs(a - scale);
    // Relative above scale 1, absolute below: a scale of 100 may drift by 0.001, a scale of 0.5 by
    // 0.00001.
    return std::max({d.x, d.y, d.z}) <= 1e-5f * std::max({1.0f, std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  };
  if (!cache || cache->version != c.shapeVersion() || !sameScale(cache->scale)) {
    auto made = std::make_shared<PieceCache>();
    made->version = c.shapeVersion();
    made->scale = scale;
    made->pieces = physics::makePieces(c, scale, made->set);
    // Taken before the move, which leaves made empty; the slot then keeps the cache alive.
    cache = made.get();
    slot = std::move(made);
  }
  const auto& pieces = cache->pieces;
  // Position and rotation only, because the scale was already given to makePieces.
  btTransform world;
  world.setIdentity();
  world.setOrigin(physics::bt(c.node()->worldPosition()));
  world.setRotation(physics::bt(c.node()->worldRotation()));
  // The qualified call skips virtual dispatch; a plain one would come back into this function
  // without end.
  Vec3 best = c.Collider::closestPoint(p);
  float bestDist = glm::length(best - p);
  for (const auto& piece : pieces) {
    Vec3 q;
    float d = 0.0f;
    if (!physics::closestOnShape(*piece.shape, world * piece.local, p, q, d)) continue;
    if (d < bestDist) {
      bestDist = d;
      best = q;
    }
    // The point touches or lies inside this piece, so no other can be nearer.
    if (d <= 0.0f) break;
  }
  return best;
}
}  // namespace

Vec3 ConvexHullCollider::closestPoint(const Vec3& p) const { return closestOverPieces(*this, p, pieceCache_); }

void ConvexHullCollider::load(FieldReader& r) {
  loadCommon(r);
  // The result can be ignored: readPoints has already reported bad input, and an absent list keeps
  // the current points.
  readPoints(r, "points", points);
}

std::vector<Vec3> ColliderPart::lathe(const std::vector<Vec2>& profile, int sides) {
  std::vector<Vec3> out;
  sides = std::clamp(sides, 3, 64);
  for (const Vec2& ring : profile) {
    // A ring without radius collapses to one point on the axis instead of repeating it for each
    // side. The profile (0, 1), (2, 0) with 4 sides gives 4 points at y 0 and one tip at y 2, 5 in
    // total.
    if (ring.y <= 0.0f) {
      out.emplace_back(0.0f, ring.x, 0.0f);
      continue;
    }
    for (int k = 0; k < sides; ++k) {
      const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(sides);
      out.emplace_back(ring.y * std::cos(a), ring.x, ring.y * std::sin(a));
    }
  }
  return out;
}

Vec3 CompoundCollider::closestPoint(const Vec3& p) const { return closestOverPieces(*this, p, pieceCache_); }

void CompoundCollider::load(FieldReader& r) {
  loadCommon(r);
  const Json* j = r.raw("parts");
  if (!j) return;
  if (!j->is_array()) {
    r.error("field \"parts\" must be a list of parts");
    return;
  }
  // Cleared only once a list is certain, so an absent or wrongly typed field leaves the earlier
  // parts.
  parts.clear();
  for (const Json& pj : *j) {
    // Each part has its own reader; its errors and unknown keys are passed on to r below, marked
    // as coming from a part.
    FieldReader pr(pj);
    ColliderPart p;
    std::string kind;
    pr.field("shape", kind);
    if (kind == "sphere") p.kind = ColliderPart::Kind::Sphere;
    else if (kind == "box") p.kind = ColliderPart::Kind::Box;
    else if (kind == "capsule") p.kind = ColliderPart::Kind::Capsule;
    else if (kind == "cylinder") p.kind = ColliderPart::Kind::Cylinder;
    else if (kind == "hull") p.kind = ColliderPart::Kind::Hull;
    else {
      r.error("a part's \"shape\" must be sphere, box, capsule, cylinder or hull");
      // The part is dropped here, so its remaining fields are neither read nor checked.
      continue;
    }
    pr.field("center", p.center);
    pr.field("rotation", p.rotation);
    pr.field("radius", p.radius);
    pr.field("height", p.height);
    pr.field("size", p.size);
    readPoints(pr, "points", p.points);
    int sides = 12;
    pr.field("sides", sides);
    if (const Json* lathe = pr.raw("lathe")) {
      std::vector<Vec2> profile;
      // A valid lathe replaces any points read above. Its errors go straight to r.
      if (readProfile(r, *lathe, profile)) p.points = ColliderPart::lathe(profile, sides);
    }
    std::string note;
    // The text is dropped; it is read so that "notes" does not count as an unknown field.
    pr.field("notes", note);
    for (const auto& e : pr.errors()) r.error("part: " + e);
    for (const auto& k : pr.unusedKeys()) r.error("part: unknown field \"" + k + "\"");
    // Tested after the lathe has filled the points, so either source can satisfy it.
    if (p.kind == ColliderPart::Kind::Hull && p.points.size() < 4) r.error("a hull part needs \"points\" or \"lathe\" (4 points at least)");
    if (p.kind != ColliderPart::Kind::Box && p.kind != ColliderPart::Kind::Hull && !(p.radius > 0.0f))
      r.error("a part's \"radius\" must be above 0");
    if ((p.kind == ColliderPart::Kind::Capsule || p.kind == ColliderPart::Kind::Cylinder) && !(p.height > 0.0f))
      r.error("a part's \"height\" must be above 0");
    if (p.kind == ColliderPart::Kind::Box && !(p.size.x > 0.0f && p.size.y > 0.0f && p.size.z > 0.0f))
      r.error("a part's \"size\" must be above 0 on every axis");
    // A part that failed the value checks is still added; the errors are what tell the caller.
    parts.push_back(std::move(p));
  }
}

// ---- queries ----

bool Physics::raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, RaycastHit& hit) {
  // Without a query object, hit is left unchanged.
  return g_queries ? g_queries->raycast(origin, dir, maxDistance, layerMask, hit) : false;
}
uint64_t Physics::staticVersion() { return g_queries ? g_queries->staticVersion() : 0; }
void Physics::setQueries(PhysicsQueries* q) { g_queries = q; }
PhysicsQueries* Physics::queries() { return g_queries; }

}  // namespace pf
