// The Bullet world. Sections: settings; registration (bodies and standalone
// colliders join and leave); building Bullet objects; the step (sync in,
// world step, sync out); events; ray casts.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/physics/Entries.h"
#include "platform/physics/FlatMap.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <cstring>

namespace pf::physics {

/// The world's way into the components' private bookkeeping.
class PhysicsWorldAccess {
 public:
  static BodyEntry*& entry(RigidBody& b) { return b.entry_; }
  static ObjectEntry*& entry(Collider& c) { return c.entry_; }
  static BodyEntry*& body(Collider& c) { return c.body_; }
  static uint32_t& id(Collider& c) { return c.physicsId_; }
};
using A = PhysicsWorldAccess;

namespace {

// A trigger pair starts overlapping below 0 and stops above this distance,
// so a pin resting on a volume's face does not flicker in and out.
constexpr float TRIGGER_EXIT_SLACK = 0.005f;
// Solid pairs count as touching from this distance.
constexpr float TOUCH_DISTANCE = 0.005f;

PhysicsWorld*& instance() {
  static PhysicsWorld* w = nullptr;
  return w;
}

bool readVec3(const Json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (size_t k = 0; k < 3; ++k)
    if (!j[k].is_number()) return false;
  out = Vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
  return true;
}

btTransform transformOf(const Node& n) {
  btTransform t;
  t.setOrigin(bt(n.worldPosition()));
  t.setRotation(bt(glm::normalize(n.worldRotation())));
  return t;
}

// A collider node's frame relative to its body's node (scale split off).
void relativeTo(const Node& body, const Node& col, btTransform& rel, Vec3& scale) {
  const Mat4 bodyFrame = glm::translate(Mat4(1.0f), body.worldPosition()) * glm::mat4_cast(body.worldRotation());
  const Mat4 m = glm::inverse(bodyFrame) * col.worldMatrix();
  scale = lossyScale(m);
  glm::mat3 r(m);
  for (int k = 0; k < 3; ++k)
    if (scale[k] > 1e-9f) r[k] /= scale[k];
  rel.setOrigin(bt(Vec3(m[3])));
  rel.setRotation(bt(glm::normalize(glm::quat_cast(r))));
}

// One piece at the object's origin is used as it is; anything else becomes
// a compound (made into compound, which owns nothing but the layout).
btCollisionShape* combine(const std::vector<Piece>& pieces, std::unique_ptr<btCompoundShape>& compound) {
  const Piece& first = pieces.front();
  if (pieces.size() == 1 && first.local.getOrigin().isZero() && first.local.getRotation() == btQuaternion::getIdentity())
    return first.shape;
  compound = std::make_unique<btCompoundShape>(true, static_cast<int>(pieces.size()));
  for (const auto& p : pieces) compound->addChildShape(p.local, p.shape);
  return compound.get();
}

uint64_t pairKey(const Collider& a, const Collider& b) {
  const uint32_t x = A::id(const_cast<Collider&>(a)), y = A::id(const_cast<Collider&>(b));
  return x < y ? (uint64_t(x) << 32) | y : (uint64_t(y) << 32) | x;
}

// Every enabled component on the collider's node, and on its body's node
// when that is another node.
template <class F>
void deliver(Collider& c, F&& f) {
  Node* nodes[2] = {c.node(), nullptr};
  if (RigidBody* b = c.attachedBody(); b && b->node() != c.node()) nodes[1] = b->node();
  for (Node* n : nodes) {
    if (!n) continue;
    // Index loop: a handler may attach components.
    for (size_t k = 0; k < n->components().size(); ++k) {
      Component* comp = n->components()[k].get();
      if (comp->isActiveAndEnabled()) f(*comp);
    }
  }
}

}  // namespace

WorldSettings WorldSettings::fromJson(const Json& j, std::string& error) {
  WorldSettings s;
  if (!j.is_object()) {
    error = "\"physics\" must be an object";
    return s;
  }
  auto bad = [&](const std::string& key) {
    if (!error.empty()) error += "; ";
    error += "\"" + key + "\" has the wrong kind of value";
  };
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "gravity") {
      if (!readVec3(v, s.gravity)) bad(k);
    } else if (k == "substeps") {
      if (v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 8) s.substeps = v.get<int>();
      else bad(k);
    } else if (k == "solverIterations") {
      if (v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 100) s.solverIterations = v.get<int>();
      else bad(k);
    } else if (k == "ignoreLayerPairs") {
      bool ok = v.is_array();
      for (const Json& pr : ok ? v : Json::array()) {
        if (!pr.is_array() || pr.size() != 2 || !pr[0].is_number_integer() || !pr[1].is_number_integer()) {
          ok = false;
          break;
        }
        const int a = pr[0].get<int>(), b = pr[1].get<int>();
        if (a < 0 || a > 31 || b < 0 || b > 31) {
          ok = false;
          break;
        }
        s.ignoredLayers[size_t(a)] |= 1u << b;
        s.ignoredLayers[size_t(b)] |= 1u << a;
      }
      if (!ok) bad(k);
    } else if (k == "sleepLinear" || k == "sleepAngular") {
      if (!v.is_number() || v.get<float>() < 0.0f) bad(k);
      else (k == "sleepLinear" ? s.sleepLinear : s.sleepAngular) = v.get<float>();
    } else if (k == "restSpeed") {
      if (!v.is_number() || !(v.get<float>() >= 0.0f && v.get<float>() <= 1.0f)) bad(k);
      else s.restSpeed = v.get<float>();
    } else if (k != "notes") {
      if (!error.empty()) error += "; ";
      error += "unknown key \"" + k + "\"";
    }
  }
  return s;
}

// ---------------------------------------------------------------- state

struct PhysicsWorld::Impl {
  // Trigger pairs need only "do they overlap", not contact points: GJK
  // without the penetration depth search, which is what made a rack standing
  // in its fall volume cost as much as a strike.
  struct Dispatcher : btCollisionDispatcher {
    Impl* impl;
    Dispatcher(btCollisionConfiguration* c, Impl* i) : btCollisionDispatcher(c), impl(i) { setNearCallback(&near); }
    static void near(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
      auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
      auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
      if (a->hasContactResponse() && b->hasContactResponse()) {
        defaultNearCallback(pair, d, info);
        return;
      }
      Impl& w = *static_cast<Dispatcher&>(d).impl;
      if (w.testTriggers && !parked(*a) && !parked(*b)) w.triggerPair(*a, *b, d.needsCollision(a, b));
    }
  };
  // Bullet's group / mask test, then the layer pairs the scene keeps apart.
  struct LayerFilter : btOverlapFilterCallback {
    const WorldSettings* settings = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
      const auto* a = static_cast<const Entry*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
      const auto* b = static_cast<const Entry*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
      if (!a || !b) return true;
      const uint32_t la = static_cast<uint32_t>(a->layerBits()), lb = static_cast<uint32_t>(b->layerBits());
      // Kept apart only when every layer of one side ignores every layer of the other.
      for (int k = 0; k < 32; ++k)
        if (((la >> k) & 1u) && (lb & ~settings->ignoredLayers[size_t(k)])) return true;
      return la == 0 || lb == 0;
    }
  };
  // Pools sized for one lane (about 60 touching pairs at most) rather
  // than Bullet's 4096 of each, which it fills in at once (about 4 MB).
  static btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
  }
  btDefaultCollisionConfiguration config{poolSizes()};
  Dispatcher dispatcher{&config, this};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  // Bullet's world, less the motion a parked body would be predicted to
  // make (it has none: Bullet skips it everywhere else already).
  struct World : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void predictUnconstraintMotion(btScalar timeStep) override {
      for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject() || body->getActivationState() == DISABLE_SIMULATION) continue;
        body->applyDamping(timeStep);
        body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
      }
    }
  };
  World world{&dispatcher, &broadphase, &solver, &config};
  WorldSettings settings;

  std::vector<std::unique_ptr<BodyEntry>> bodies;
  std::vector<std::unique_ptr<ObjectEntry>> objects;
  bool structureDirty = false;
  uint32_t nextId = 1;
  // Trigger overlaps are state, read once per 0.02 s step (after its last
  // world step): a body crosses no volume of the level within one step.
  bool testTriggers = true;

  struct Pair {
    Collider* a = nullptr;  // lower id
    Collider* b = nullptr;
    bool trigger = false;
  };
  FlatMap<uint64_t, Pair> pairs{256};
  // Trigger pairs ended by a side leaving the world; reported at the next step.
  std::vector<std::pair<Collider*, Collider*>> pendingExits;
  // Bumped whenever a Bullet object is made or removed: what was cached about
  // objects (by address) before is stale from then on.
  uint64_t epoch = 1;
  // Bumped whenever an object is made or removed, or one without a body
  // (ground, walls, volumes) is moved.
  uint64_t staticVersion = 1;
  uint64_t querySyncFrame = ~uint64_t(0);

  LayerFilter filter;

  static bool parked(const btCollisionObject& o) {
    const auto* e = static_cast<const Entry*>(o.getUserPointer());
    return e && e->isBody && static_cast<const BodyEntry*>(e)->parked;
  }

  Impl() {
    pendingExits.reserve(64);
    movers.reserve(64);
    moverObjects.reserve(64);
    events.reserve(64);
    dispatching.reserve(64);
    kidsA.reserve(16);
    kidsB.reserve(16);
    filter.settings = &settings;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Boxes of objects that do not move (the level, parked and sleeping
    // bodies) are not made again every world step; whatever moves one of
    // them here updates its box itself.
    world.setForceUpdateAllAabbs(false);
    apply();
  }
  ~Impl() {
    for (auto& b : bodies) removeBodyObject(*b);
    for (auto& o : objects)
      if (o->obj) world.removeCollisionObject(o->obj.get());
  }

  void apply() {
    unparkAll();
    // Pairs formed under other layer rules are dropped; the broadphase finds them again.
    for (auto& b : bodies)
      if (b->inWorld && b->body) world.getPairCache()->cleanProxyFromPairs(b->body->getBroadphaseHandle(), &dispatcher);
    world.setGravity(bt(settings.gravity));
    world.getSolverInfo().m_numIterations = settings.solverIterations;
    for (auto& b : bodies) {
      if (!b->body) continue;
      b->body->setSleepingThresholds(settings.sleepLinear, settings.sleepAngular);
      if (b->inWorld && b->rb->useGravity && !b->rb->isKinematic) b->body->setGravity(bt(settings.gravity));
    }
  }

  // ---- registration ----

  ObjectEntry* findObject(Collider& c) { return A::entry(c); }

  void removeObject(Collider& c) {
    ObjectEntry* e = A::entry(c);
    if (!e) return;
    ++epoch;
    ++staticVersion;
    if (e->obj) world.removeCollisionObject(e->obj.get());
    A::entry(c) = nullptr;
    auto it = std::find_if(objects.begin(), objects.end(), [&](auto& p) { return p.get() == e; });
    if (it != objects.end()) objects.erase(it);
  }

  void removeBodyObject(BodyEntry& b) {
    ++epoch;
    if (b.inWorld && b.body) world.removeRigidBody(b.body.get());
    b.inWorld = false;
  }

  void addObject(Collider& c) {
    if (A::entry(c)) return;
    auto e = std::make_unique<ObjectEntry>();
    e->col = &c;
    A::entry(c) = e.get();
    objects.push_back(std::move(e));
    buildObject(*objects.back());
  }

  // Ends every pair of c; trigger pairs report their exit at the next step.
  void endPairsOf(Collider& c) {
    pairs.eraseIf([&](uint64_t, const Pair& p) {
      if (p.a != &c && p.b != &c) return false;
      if (p.trigger) pendingExits.emplace_back(p.a, p.b);
      return true;
    });
  }

  void colliderOn(Collider& c) {
    A::id(c) = nextId++;
    if (!c.isTrigger) {
      RigidBody* b = c.attachedBody();
      if (b && b->isActiveAndEnabled() && b->enabled()) {
        // Joins its body's shape at the next rebuild.
        if (BodyEntry* be = A::entry(*b)) be->needsRebuild = true;
        structureDirty = true;
        return;
      }
    }
    addObject(c);
  }

  void colliderOff(Collider& c) {
    endPairsOf(c);
    removeObject(c);
    if (BodyEntry* be = A::body(c)) {
      auto& v = be->colliders;
      v.erase(std::remove(v.begin(), v.end(), &c), v.end());
      auto& p = be->pieceCollider;
      std::replace(p.begin(), p.end(), &c, static_cast<Collider*>(nullptr));
      be->needsRebuild = true;
      structureDirty = true;
      A::body(c) = nullptr;
    }
  }

  // Entries of bodies that left, kept for the next to come: their records
  // have grown to what a body needs, and a new lane's bodies need no more.
  std::vector<std::unique_ptr<BodyEntry>> spareBodies;

  void bodyOn(RigidBody& rb) {
    if (A::entry(rb)) return;
    std::unique_ptr<BodyEntry> e;
    if (!spareBodies.empty()) {
      e = std::move(spareBodies.back());
      spareBodies.pop_back();
      RestRecord rest[2] = {std::move(e->rest[0]), std::move(e->rest[1])};
      *e = BodyEntry{};
      for (int k = 0; k < 2; ++k) {
        e->rest[k] = std::move(rest[k]);
        e->rest[k].clear();
      }
    } else {
      e = std::make_unique<BodyEntry>();
    }
    e->isBody = true;
    e->rb = &rb;
    A::entry(rb) = e.get();
    bodies.push_back(std::move(e));
    structureDirty = true;
  }

  void bodyOff(RigidBody& rb) {
    BodyEntry* e = A::entry(rb);
    if (!e) return;
    std::vector<Collider*> cols = e->colliders;
    for (Collider* c : cols) {
      endPairsOf(*c);
      A::body(*c) = nullptr;
    }
    removeBodyObject(*e);
    A::entry(rb) = nullptr;
    auto it = std::find_if(bodies.begin(), bodies.end(), [&](auto& p) { return p.get() == e; });
    if (it != bodies.end()) {
      (*it)->body.reset();
      (*it)->motion.reset();
      (*it)->compound.reset();
      (*it)->shapes.owned.clear();
      if (spareBodies.size() < 32) spareBodies.push_back(std::move(*it));
      bodies.erase(it);
    }
    // Colliders still enabled without their body stand alone (static).
    for (Collider* c : cols)
      if (c->isActiveAndEnabled()) addObject(*c);
  }

  // ---- building ----

  void buildObject(ObjectEntry& e) {
    ++epoch;
    ++staticVersion;
    if (e.obj) world.removeCollisionObject(e.obj.get());
    e.obj.reset();
    e.compound.reset();
    e.shapes.owned.clear();
    Collider& c = *e.col;
    const Mat4 m = c.node()->worldMatrix();
    e.lastWorld = m;
    e.remember();
    e.version = c.shapeVersion();
    const auto pieces = makePieces(c, lossyScale(m), e.shapes);
    if (pieces.empty()) return;
    // One piece off the node's origin moves the object instead of becoming a
    // compound of one (a compound against a compound is the slow path).
    e.local.setIdentity();
    btCollisionShape* shape = pieces.front().shape;
    if (pieces.size() == 1) e.local = pieces.front().local;
    else shape = combine(pieces, e.compound);
    e.obj = std::make_unique<btCollisionObject>();
    e.obj->setCollisionShape(shape);
    e.obj->setWorldTransform(transformOf(*c.node()) * e.local);
    e.obj->setFriction(c.friction);
    e.obj->setRestitution(c.restitution);
    e.obj->setUserPointer(static_cast<Entry*>(&e));
    e.moving = c.attachedBody() != nullptr;
    int flags = e.moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    e.obj->setCollisionFlags(flags);
    if (e.moving) {
      e.obj->setActivationState(DISABLE_DEACTIVATION);
      world.addCollisionObject(e.obj.get(), btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
    } else {
      // Asleep: a static volume is only tested against bodies that move.
      e.obj->setActivationState(ISLAND_SLEEPING);
      world.addCollisionObject(e.obj.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
  }

  // The solid colliders of rb: on its node and below, up to nodes with a
  // body of their own.
  static void collect(Node& n, RigidBody& rb, std::vector<Collider*>& out) {
    for (auto& comp : n.components())
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && !c->isTrigger && c->isActiveAndEnabled())
        out.push_back(c);
    for (auto& ch : n.children())
      if (ch->activeInHierarchy()) {
        RigidBody* own = ch->get<RigidBody>();
        if (!own || own == &rb) collect(*ch, rb, out);
      }
  }

  void buildBody(BodyEntry& e) {
    e.needsRebuild = false;
    e.parked = e.rested = false;
    e.rest[0].clear();
    e.rest[1].clear();
    RigidBody& rb = *e.rb;
    Node& node = *rb.node();
    removeBodyObject(e);
    for (Collider* c : e.colliders) A::body(*c) = nullptr;
    e.colliders.clear();
    collect(node, rb, e.colliders);
    // Colliders that stood alone until their body came join it.
    for (Collider* c : e.colliders) {
      if (A::entry(*c)) {
        endPairsOf(*c);
        removeObject(*c);
      }
      A::body(*c) = &e;
    }
    e.versions.clear();
    for (Collider* c : e.colliders) e.versions.push_back(c->shapeVersion());

    e.body.reset();
    e.motion.reset();
    e.compound.reset();
    e.shapes.owned.clear();
    e.pieceCollider.clear();
    std::vector<Piece> all;
    std::vector<Collider*> owner;
    for (Collider* c : e.colliders) {
      btTransform rel;
      rel.setIdentity();
      Vec3 scale(1.0f);
      if (c->node() != &node) relativeTo(node, *c->node(), rel, scale);
      else scale = node.localScale;
      for (Piece p : makePieces(*c, glm::abs(scale), e.shapes)) {
        p.local = rel * p.local;
        all.push_back(p);
        owner.push_back(c);
      }
    }
    e.lastKinematic = rb.isKinematic;
    if (all.empty()) return;  // a body with nothing to collide waits for a collider

    btCollisionShape* shape = combine(all, e.compound);
    if (e.compound && e.colliders.size() > 1) e.pieceCollider = owner;

    const bool kinematic = rb.isKinematic;
    const float mass = kinematic ? 0.0f : std::max(rb.mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
      if (rb.inertia.x > 0.0f && rb.inertia.y > 0.0f && rb.inertia.z > 0.0f) inertia = bt(rb.inertia);
      else shape->calculateLocalInertia(mass, inertia);
    }
    const btTransform start = transformOf(node);
    if (kinematic) e.motion = std::make_unique<btDefaultMotionState>(start);
    btRigidBody::btRigidBodyConstructionInfo info(mass, e.motion.get(), shape, inertia);
    info.m_startWorldTransform = start;
    info.m_linearDamping = std::clamp(rb.drag, 0.0f, 1.0f);
    info.m_angularDamping = std::clamp(rb.angularDrag, 0.0f, 1.0f);
    info.m_friction = e.colliders.front()->friction;
    info.m_restitution = e.colliders.front()->restitution;
    info.m_linearSleepingThreshold = settings.sleepLinear;
    info.m_angularSleepingThreshold = settings.sleepAngular;
    e.body = std::make_unique<btRigidBody>(info);
    btRigidBody& b = *e.body;
    b.setUserPointer(static_cast<Entry*>(&e));
    if (kinematic) {
      b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      b.setActivationState(DISABLE_DEACTIVATION);
    } else {
      b.setLinearVelocity(bt(rb.velocity));
      b.setAngularVelocity(bt(rb.angularVelocity));
    }
    if (rb.continuousCollision) {
      // Swept sphere a little inside the smallest extent; the sweep starts
      // once a step moves the body by more than half of that.
      btVector3 lo, hi;
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 ext = (hi - lo) * 0.5f;
      const float r = std::min({ext.x(), ext.y(), ext.z()});
      b.setCcdSweptSphereRadius(r * 0.9f);
      b.setCcdMotionThreshold(r * 0.5f);
    }
    if (rb.freezeRotation && !kinematic) {
      b.setAngularFactor(0.0f);
      b.setAngularVelocity(btVector3(0, 0, 0));
    }
    if (!rb.useGravity || kinematic) b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    const int group = kinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
    world.addRigidBody(&b, group, btBroadphaseProxy::AllFilter);
    if (!rb.useGravity) b.setGravity(btVector3(0, 0, 0));
    if (rb.sleeping && !kinematic) b.setActivationState(ISLAND_SLEEPING);
    e.inWorld = true;
    e.lastLocalPos = node.localPosition;
    e.lastLocalRot = node.localRotation;
    e.lastVel = rb.velocity;
    e.lastAngVel = rb.angularVelocity;
  }

  void flushStructure() {
    for (auto& b : bodies) {
      BodyEntry& e = *b;
      if (!e.needsRebuild) {
        if (e.lastKinematic != e.rb->isKinematic) e.needsRebuild = true;
        for (size_t k = 0; k < e.colliders.size() && !e.needsRebuild; ++k)
          if (e.colliders[k]->shapeVersion() != e.versions[k]) e.needsRebuild = true;
      }
      if (e.needsRebuild) buildBody(e);
    }
    structureDirty = false;
  }

  // ---- the step ----

  // Static and trigger objects follow their nodes.
  void syncObjects() {
    for (auto& o : objects) {
      ObjectEntry& e = *o;
      // Most stand still, and so do the nodes above them.
      if (e.col->shapeVersion() == e.version && e.unmoved()) continue;
      const Mat4 m = e.col->node()->worldMatrix();
      // An unchanged matrix has an unchanged scale.
      if (m == e.lastWorld && e.col->shapeVersion() == e.version) {
        e.remember();
        continue;
      }
      if (e.col->shapeVersion() != e.version || lossyScale(m) != lossyScale(e.lastWorld)) {
        endPairsOf(*e.col);
        buildObject(e);
        continue;
      }
      if (m == e.lastWorld || !e.obj) continue;
      e.lastWorld = m;
      e.remember();
      if (!e.moving) ++staticVersion;
      e.obj->setWorldTransform(transformOf(*e.col->node()) * e.local);
      world.updateSingleAabb(e.obj.get());
      if (!e.moving) e.obj->setActivationState(ISLAND_SLEEPING);
    }
  }

  // Game writes since the last step: teleports, velocities, wakes, impulses.
  void syncBodiesIn(bool transformsOnly) {
    for (auto& bp : bodies) {
      BodyEntry& e = *bp;
      if (!e.inWorld) continue;
      RigidBody& rb = *e.rb;
      Node& n = *rb.node();
      btRigidBody& b = *e.body;
      if (rb.isKinematic) {
        // Bullet moves it to the node during the step and derives its
        // velocity from the move, so queries see it where it was.
        if (!transformsOnly) e.motion->setWorldTransform(transformOf(n));
        continue;
      }
      // Any write brings a parked body back first, so it applies as it
      // would to one that had been stepped all along.
      if (n.localPosition != e.lastLocalPos || n.localRotation != e.lastLocalRot) {
        unpark(e);
        const btTransform t = transformOf(n);
        b.setWorldTransform(t);
        b.setInterpolationWorldTransform(t);
        b.activate(true);
        world.updateSingleAabb(&b);
        e.lastLocalPos = n.localPosition;
        e.lastLocalRot = n.localRotation;
      }
      if (transformsOnly) continue;
      if (b.getAngularFactor().isZero() != rb.freezeRotation) {
        unpark(e);
        b.setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
        if (rb.freezeRotation) b.setAngularVelocity(btVector3(0, 0, 0));
      }
      if (rb.velocity != e.lastVel) {
        unpark(e);
        b.setLinearVelocity(bt(rb.velocity));
        b.setInterpolationLinearVelocity(bt(rb.velocity));
        b.activate(true);
      }
      if (rb.angularVelocity != e.lastAngVel && !rb.freezeRotation) {
        unpark(e);
        b.setAngularVelocity(bt(rb.angularVelocity));
        b.setInterpolationAngularVelocity(bt(rb.angularVelocity));
        b.activate(true);
      }
      if (rb.wakeRequested) {
        unpark(e);
        rb.wakeRequested = false;
        b.activate(true);
      }
      if (rb.hasPendingImpulse) {
        unpark(e);
        b.activate(true);
        b.applyCentralImpulse(bt(rb.pendingImpulse));
        b.applyTorqueImpulse(bt(rb.pendingAngularImpulse));
        rb.pendingImpulse = rb.pendingAngularImpulse = Vec3(0.0f);
        rb.hasPendingImpulse = false;
      }
    }
  }

  void syncBodiesOut() {
    const float rest = settings.restSpeed;
    for (auto& bp : bodies) {
      BodyEntry& e = *bp;
      if (!e.inWorld) continue;
      RigidBody& rb = *e.rb;
      btRigidBody& b = *e.body;
      e.rested = false;
      // Where a parked body is and how fast it goes is what it was.
      if (e.parked) continue;
      if (rb.isKinematic) {
        rb.velocity = e.lastVel = toVec(b.getLinearVelocity());
        rb.angularVelocity = e.lastAngVel = toVec(b.getAngularVelocity());
        continue;
      }
      rb.sleeping = b.getActivationState() == ISLAND_SLEEPING;
      if (!rb.sleeping && b.getLinearVelocity().length2() < rest * rest &&
          b.getAngularVelocity().length2() < rest * rest) {
        // Solver noise on a body at rest: keep it exactly where it stands
        // (game code places a ball and expects it to stay there; a standing
        // pin would otherwise creep across the deck a little every step).
        b.setWorldTransform(transformOf(*rb.node()));
        b.setInterpolationWorldTransform(b.getWorldTransform());
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
        rb.velocity = e.lastVel = Vec3(0.0f);
        rb.angularVelocity = e.lastAngVel = Vec3(0.0f);
        e.rested = true;
        continue;
      }
      if (!rb.sleeping) {
        Node& n = *rb.node();
        const btTransform& t = b.getWorldTransform();
        n.setWorldPosition(toVec(t.getOrigin()));
        n.setWorldRotation(glm::normalize(toQuat(t.getRotation())));
        e.lastLocalPos = n.localPosition;
        e.lastLocalRot = n.localRotation;
      }
      rb.velocity = e.lastVel = toVec(b.getLinearVelocity());
      rb.angularVelocity = e.lastAngVel = toVec(b.getAngularVelocity());
    }
  }

  // ---- parking ----
  //
  // Every body is kept awake, and one at rest is held exactly in place after
  // each step (syncBodiesOut). Such a body still costs a whole step: its
  // contacts are found again and solved ten times over, and the result is
  // thrown away. Once two steps in a row leave it with the same contacts
  // (the same points, impulses within a hundredth) and the same touches, it
  // is parked: Bullet's DISABLE_SIMULATION leaves it out of gravity, the
  // narrowphase, the solver and integration, while its broadphase entry and
  // its contacts stay; the touches of its last step are replayed, so its
  // pairs and events go on as they were. It comes back before any step in
  // which something could reach it: game code writes its place, velocity or
  // spin, wakes or pushes it; a body not parked (or a moving object) could
  // come within reach of its broadphase box, or the broadphase still pairs
  // it with one; anything is made, removed or moved in the world; the
  // settings change.
  //
  // What differs from stepping it: its contacts keep the warm-start impulses
  // of the step it was parked on. Stepped, they drift a little every step,
  // and jump whenever the island lists change anywhere in the world (Bullet
  // sorts them with an unstable sort, which reorders a resting body's
  // contacts for the solver). The body stands where it stood either way, but
  // the first step after the ball arrives starts from a slightly different
  // guess, so a seeded game plays out differently in its last bits.

  // Bullet's clock of time at rest runs on while a body is parked.
  static void restore(BodyEntry& e, int state = ACTIVE_TAG) {
    e.parked = false;
    e.body->forceActivationState(state);
    e.rest[0].valid = e.rest[1].valid = false;
  }
  // A body parked for as long as Bullet lets a body rest before it sleeps
  // falls asleep, as it would have; game code that keeps it awake wakes it.
  void sleepLongParked() {
    if (gDisableDeactivation || gDeactivationTime == 0.0f) return;
    for (auto& bp : bodies)
      if (bp->parked && bp->body->getDeactivationTime() > gDeactivationTime) restore(*bp, ISLAND_SLEEPING);
  }
  void unpark(BodyEntry& e) {
    if (e.parked) restore(e);
  }
  void unparkAll() {
    for (auto& b : bodies) unpark(*b);
  }
  uint64_t parkEpoch = 0, parkStatic = 0;
  bool anyParked() const {
    for (auto& b : bodies)
      if (b->parked) return true;
    return false;
  }

  // The box Bullet's broadphase pairs with: its tree leaf.
  static void leafBox(const btCollisionObject& o, btVector3& lo, btVector3& hi) {
    const auto* p = static_cast<const btDbvtProxy*>(o.getBroadphaseHandle());
    if (p && p->leaf) {
      lo = p->leaf->volume.Mins();
      hi = p->leaf->volume.Maxs();
    } else {
      o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    }
  }
  struct Box {
    btVector3 lo, hi;    // where it may be by the end of the step
    btVector3 clo, chi;  // its shape's box now
    float speed = 0.0f;  // the fastest any of its points moves
    bool kinematic = false;
    btTransform target;  // a kinematic body's node
  };
  std::vector<Box> movers;
  std::vector<const btCollisionObject*> moverObjects;

  // The fastest any point of a body moves, a kinematic one's jump to its
  // node included.
  static float speedOf(const BodyEntry& e, float dt) {
    const btRigidBody& b = *e.body;
    btVector3 lo, hi;
    b.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const float radius = std::max(lo.length(), hi.length());
    float v = b.getLinearVelocity().length() + b.getAngularVelocity().length() * radius;
    if (e.rb->isKinematic)
      v += (transformOf(*e.rb->node()).getOrigin() - b.getWorldTransform().getOrigin()).length() / dt + radius * 4.0f / dt;
    return v;
  }
  // Its leaf (Bullet pairs leaves) and its box grown by how far it can get:
  // twice its speed (struck, a body leaves faster than the striker came)
  // and gravity's pull over the step.
  static void reachOf(Box& m, const btCollisionObject& o, float g, float dt) {
    leafBox(o, m.lo, m.hi);
    const float reach = 2.0f * (m.speed + g * dt) * dt + 0.25f;
    const btVector3 r(reach, reach, reach);
    m.lo.setMin(m.clo - r);
    m.hi.setMax(m.chi + r);
    if (m.kinematic) {
      btVector3 lo, hi;
      o.getCollisionShape()->getAabb(m.target, lo, hi);
      m.lo.setMin(lo - r);
      m.hi.setMax(hi + r);
    }
  }
  void addMover(const btCollisionObject& o, float speed, const btTransform* target, float g, float dt) {
    Box m;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), m.clo, m.chi);
    m.speed = speed;
    if ((m.kinematic = target != nullptr)) m.target = *target;
    reachOf(m, o, g, dt);
    movers.push_back(m);
    moverObjects.push_back(&o);
  }
  // A body brought back is at rest but may be struck by what reached it.
  void addRestored(const BodyEntry& e, float g, float dt) {
    float speed = 0.0f;
    btVector3 lo, hi;
    leafBox(*e.body, lo, hi);
    for (const Box& m : movers)
      if (TestAabbAgainstAabb2(lo, hi, m.lo, m.hi)) speed = std::max(speed, m.speed);
    addMover(*e.body, speed, nullptr, g, dt);
  }

  // Before a step: brings back every parked body that this step could
  // treat differently from the last one.
  void unparkWhereNeeded(float dt) {
    if (parkEpoch != epoch || parkStatic != staticVersion) {
      parkEpoch = epoch;
      parkStatic = staticVersion;
      unparkAll();
      for (auto& b : bodies) b->rest[0].valid = b->rest[1].valid = false;
      return;
    }
    if (!anyParked()) return;
    const float g = bt(settings.gravity).length();
    movers.clear();
    moverObjects.clear();
    for (auto& bp : bodies) {
      const BodyEntry& e = *bp;
      if (!e.inWorld || e.parked) continue;
      btTransform target;
      if (e.rb->isKinematic) target = transformOf(*e.rb->node());
      addMover(*e.body, speedOf(e, dt), e.rb->isKinematic ? &target : nullptr, g, dt);
    }
    for (auto& o : objects)
      if (o->moving && o->obj) addMover(*o->obj, 0.0f, nullptr, g, dt);
    // A mover within reach of a faster one may be struck: it takes the
    // faster one's speed.
    for (bool again = true; again;) {
      again = false;
      for (size_t i = 0; i < movers.size(); ++i)
        for (const Box& b : movers)
          if (b.speed > movers[i].speed && TestAabbAgainstAabb2(movers[i].lo, movers[i].hi, b.lo, b.hi)) {
            movers[i].speed = b.speed;
            reachOf(movers[i], *moverObjects[i], g, dt);
            again = true;
          }
    }
    // Each body brought back can reach others in turn. A pair the
    // broadphase still holds (it drops pairs a few at a time) joins the
    // island of the other side, which must then not be parked either.
    btOverlappingPairCache* cache = world.getPairCache();
    for (bool again = true; again;) {
      again = false;
      const int np = cache->getNumOverlappingPairs();
      const btBroadphasePair* held = cache->getOverlappingPairArrayPtr();
      for (int i = 0; i < np; ++i) {
        auto* a = static_cast<btCollisionObject*>(held[i].m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(held[i].m_pProxy1->m_clientObject);
        BodyEntry* ea = bodyOf(a);
        BodyEntry* eb = bodyOf(b);
        const bool stillA = ea ? ea->parked : !a->isStaticOrKinematicObject() || a->isStaticObject();
        const bool stillB = eb ? eb->parked : !b->isStaticOrKinematicObject() || b->isStaticObject();
        if (stillA == stillB) continue;
        BodyEntry* e = stillA ? ea : eb;
        if (!e) continue;
        restore(*e);
        addRestored(*e, g, dt);
        again = true;
      }
      for (auto& bp : bodies) {
        BodyEntry& e = *bp;
        if (!e.parked) continue;
        btVector3 lo, hi;
        leafBox(*e.body, lo, hi);
        for (const Box& m : movers) {
          if (!TestAabbAgainstAabb2(lo, hi, m.lo, m.hi)) continue;
          restore(e);
          addRestored(e, g, dt);
          again = true;
          break;
        }
      }
    }
  }

  // A resting body has settled when its contacts are the same points and
  // their impulses moved by less than a hundredth of the push: the solver
  // shares a standing pin's weight among the corners of its foot a little
  // differently each step and never settles to the bit.
  static bool within(float a, float b, float tol) { return std::fabs(a - b) <= tol; }
  static bool within(const btVector3& a, const btVector3& b, float tol) {
    return within(a.x(), b.x(), tol) && within(a.y(), b.y(), tol) && within(a.z(), b.z(), tol);
  }
  static bool closeImpulse(float a, float b, float scale) { return within(a, b, 1e-2f * scale + 1e-6f); }
  static bool samePoint(const RestPoint& a, const RestPoint& b) {
    constexpr float GEOMETRY = 1e-4f;  // units
    return a.part0 == b.part0 && a.part1 == b.part1 && a.index0 == b.index0 && a.index1 == b.index1 &&
           within(a.localA, b.localA, GEOMETRY) && within(a.localB, b.localB, GEOMETRY) &&
           within(a.normal, b.normal, GEOMETRY) && within(a.distance, b.distance, GEOMETRY) &&
           closeImpulse(a.impulse, b.impulse, std::fabs(a.impulse)) &&
           closeImpulse(a.lateral1, b.lateral1, std::fabs(a.impulse)) &&
           closeImpulse(a.lateral2, b.lateral2, std::fabs(a.impulse));
  }
  // The same pair on the same side of every line a touch is judged by.
  static bool sameTouch(const RestTouch& x, const RestTouch& y) {
    auto side = [](float d) { return int(d < 0.0f) + int(d <= TOUCH_DISTANCE) + int(d <= TRIGGER_EXIT_SLACK); };
    return x.key == y.key && x.a == y.a && x.b == y.b && side(x.minDist) == side(y.minDist) &&
           within(x.minDist, y.minDist, 1e-4f);
  }
  static bool sameRecord(const RestRecord& x, const RestRecord& y) {
    if (!x.valid || !y.valid || x.manifolds != y.manifolds || x.counts != y.counts || x.points.size() != y.points.size() ||
        x.touches.size() != y.touches.size())
      return false;
    for (int k = 0; k < 3; ++k)
      if (!within(x.place.getBasis()[k], y.place.getBasis()[k], 0.0f)) return false;
    if (!within(x.place.getOrigin(), y.place.getOrigin(), 0.0f)) return false;
    for (size_t k = 0; k < x.points.size(); ++k)
      if (!samePoint(x.points[k], y.points[k])) return false;
    for (size_t k = 0; k < x.touches.size(); ++k)
      if (!sameTouch(x.touches[k], y.touches[k])) return false;
    return true;
  }

  static BodyEntry* bodyOf(const btCollisionObject* o) {
    auto* e = static_cast<Entry*>(o->getUserPointer());
    return e && e->isBody ? static_cast<BodyEntry*>(e) : nullptr;
  }

  // After a step: records each body held in place, and parks those that
  // have settled.
  void parkRepeatedSteps() {
    bool anyRested = false;
    for (auto& bp : bodies) {
      BodyEntry& e = *bp;
      if (!e.inWorld || e.parked) continue;
      RestRecord& prev = e.rest[e.restCur];
      e.restCur ^= 1;
      RestRecord& cur = e.rest[e.restCur];
      cur.clear();
      if (!e.rested || e.rb->isKinematic || e.body->getActivationState() != ACTIVE_TAG) {
        prev.valid = false;
        continue;
      }
      anyRested = true;
      const btRigidBody& b = *e.body;
      cur.valid = true;
      cur.place = b.getWorldTransform();
    }
    if (!anyRested) return;
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      for (BodyEntry* e : {bodyOf(m->getBody0()), bodyOf(m->getBody1())}) {
        if (!e || !e->rest[e->restCur].valid) continue;
        RestRecord& r = e->rest[e->restCur];
        r.manifolds.push_back(m);
        r.counts.push_back(m->getNumContacts());
        for (int k = 0; k < m->getNumContacts(); ++k) {
          const btManifoldPoint& p = m->getContactPoint(k);
          r.points.push_back({p.m_partId0, p.m_partId1, p.m_index0, p.m_index1, p.m_localPointA, p.m_localPointB,
                              p.m_normalWorldOnB, p.m_distance1, p.m_appliedImpulse, p.m_appliedImpulseLateral1,
                              p.m_appliedImpulseLateral2});
        }
      }
    }
    for (auto& [key, t] : touches) {
      for (BodyEntry* e : {A::body(*t.a), A::body(*t.b)}) {
        if (!e || !e->rest[e->restCur].valid) continue;
        e->rest[e->restCur].touches.push_back({key, t.a, t.b, t.minDist, t.point, t.relVel});
        if (A::body(*t.a) == A::body(*t.b)) break;
      }
    }
    // Parkable: two records in a row that agree.
    for (auto& bp : bodies) {
      BodyEntry& e = *bp;
      if (!e.inWorld || e.parked) continue;
      if (!sameRecord(e.rest[e.restCur], e.rest[e.restCur ^ 1])) continue;
      e.parked = true;  // provisional until every party of its touches is settled
    }
    // A touch with a body that goes on moving, or with an object that moves,
    // will not repeat.
    for (bool again = true; again;) {
      again = false;
      for (auto& bp : bodies) {
        BodyEntry& e = *bp;
        if (!e.parked || e.body->getActivationState() == DISABLE_SIMULATION) continue;
        for (const RestTouch& t : e.rest[e.restCur].touches) {
          bool still = true;
          for (Collider* c : {t.a, t.b}) {
            if (BodyEntry* o = A::body(*c)) still = still && o->parked;
            else if (ObjectEntry* oe = A::entry(*c)) still = still && !oe->moving;
          }
          if (!still) {
            e.parked = false;
            again = true;
            break;
          }
        }
      }
    }
    for (auto& bp : bodies)
      if (bp->parked && bp->body->getActivationState() != DISABLE_SIMULATION)
        bp->body->forceActivationState(DISABLE_SIMULATION);
  }

  // The touches parked bodies reported when last stepped.
  void replayParked() {
    for (auto& bp : bodies) {
      const BodyEntry& e = *bp;
      if (!e.parked) continue;
      for (const RestTouch& r : e.rest[e.restCur].touches) {
        Touch& t = touches[r.key];
        if (!t.a) {
          t.a = r.a;
          t.b = r.b;
        }
        if (r.minDist < t.minDist) {
          t.minDist = r.minDist;
          t.point = r.point;
          t.relVel = r.relVel;
        }
      }
    }
  }

  // ---- events ----

  enum class Kind { Enter, Exit, Collide };
  struct Event {
    Kind kind;
    Collider* a;
    Collider* b;
    Vec3 point{0.0f};
    Vec3 relVel{0.0f};  // velocity of a relative to b
  };
  struct Touch {
    Collider* a = nullptr;
    Collider* b = nullptr;
    float minDist = 1e30f;
    Vec3 point{0.0f};
    Vec3 relVel{0.0f};
  };
  FlatMap<uint64_t, Touch> touches{256};  // reused each step
  std::vector<Event> events, dispatching;

  // What the distance tests of a trigger pair found, kept while neither
  // object has moved far enough to change what they mean (a rack standing
  // in its fall volume, jittering by a hair between balls). Only which side
  // of 0 and of TRIGGER_EXIT_SLACK a distance lies on decides anything, and
  // a move by m changes a distance by at most m: results farther than that
  // from both lines are replayed, the rest are tested again.
  struct TriggerHit {
    Collider* a;
    Collider* b;
    float d;
  };
  struct TriggerCache {
    uint64_t epoch = 0;  // 0: none
    btTransform ta = btTransform::getIdentity(), tb = btTransform::getIdentity();
    float radiusA = 0.0f, radiusB = 0.0f;  // farthest point of each shape from its origin
    float room = 0.0f;                      // how far the pair may move before a result could change
    int count = 0;
    std::array<TriggerHit, 16> hits;
  };
  // Largest distance any point of a shape of that radius moved from t0 to t1.
  static float moved(const btTransform& t0, const btTransform& t1, float radius) {
    const double dot = std::min(1.0, std::fabs(static_cast<double>(t0.getRotation().dot(t1.getRotation()))));
    const double angle = 2.0 * std::acos(dot);
    return (t1.getOrigin() - t0.getOrigin()).length() + static_cast<float>(angle) * radius;
  }
  static float radiusOf(const btCollisionShape& s) {
    btVector3 lo, hi;
    s.getAabb(btTransform::getIdentity(), lo, hi);
    return btVector3(std::max(std::fabs(lo.x()), std::fabs(hi.x())), std::max(std::fabs(lo.y()), std::fabs(hi.y())),
                     std::max(std::fabs(lo.z()), std::fabs(hi.z())))
        .length();
  }
  FlatMap<std::pair<const void*, const void*>, TriggerCache> triggerCache{128};
  uint64_t prunedEpoch = 0;

  static Vec3 velocityAt(const btCollisionObject* o, const btVector3& p) {
    if (const btRigidBody* r = btRigidBody::upcast(o)) return toVec(r->getVelocityInLocalPoint(p - r->getCenterOfMassPosition()));
    return Vec3(0.0f);
  }

  struct Child {
    const btCollisionShape* shape;
    btTransform world;
    int index;
  };
  static void childrenOf(const btCollisionObject& o, std::vector<Child>& out) {
    out.clear();
    const btCollisionShape* s = o.getCollisionShape();
    if (s->isCompound()) {
      const auto* c = static_cast<const btCompoundShape*>(s);
      for (int i = 0; i < c->getNumChildShapes(); ++i)
        out.push_back({c->getChildShape(i), o.getWorldTransform() * c->getChildTransform(i), i});
    } else {
      out.push_back({s, o.getWorldTransform(), -1});
    }
  }
  std::vector<Child> kidsA, kidsB;

  void touch(Collider* ca, Collider* cb, float d) {
    if (!ca || !cb || ca == cb) return;
    Touch& t = touches[pairKey(*ca, *cb)];
    if (!t.a) {
      const bool aFirst = A::id(*ca) < A::id(*cb);
      t.a = aFirst ? ca : cb;
      t.b = aFirst ? cb : ca;
    }
    t.minDist = std::min(t.minDist, d);
  }

  // A pair with a trigger on one side, once per world step while their
  // boxes overlap. When both sides sleep the overlap stands as it was.
  void triggerPair(const btCollisionObject& a, const btCollisionObject& b, bool awake) {
    auto* ea = static_cast<Entry*>(a.getUserPointer());
    auto* eb = static_cast<Entry*>(b.getUserPointer());
    if (!ea || !eb) return;
    if (!awake) {
      for (auto& [key, p] : pairs)
        if ((owner(*p.a) == ea && owner(*p.b) == eb) || (owner(*p.a) == eb && owner(*p.b) == ea)) touch(p.a, p.b, -1.0f);
      return;
    }
    TriggerCache& cache = triggerCache[{&a, &b}];
    if (cache.epoch == epoch) {
      const float m = moved(cache.ta, a.getWorldTransform(), cache.radiusA) + moved(cache.tb, b.getWorldTransform(), cache.radiusB);
      if (m < cache.room) {
        for (int k = 0; k < cache.count; ++k) touch(cache.hits[size_t(k)].a, cache.hits[size_t(k)].b, cache.hits[size_t(k)].d);
        return;
      }
    }
    cache.epoch = epoch;
    cache.ta = a.getWorldTransform();
    cache.tb = b.getWorldTransform();
    cache.radiusA = radiusOf(*a.getCollisionShape());
    cache.radiusB = radiusOf(*b.getCollisionShape());
    cache.count = 0;
    // Room: half the clearance to the nearest line, less a thousandth for
    // the distance test's own rounding; boxes apart by a gap may move by a
    // quarter of it (a turning box's bounds move faster than its points).
    constexpr float ROUNDING = 1e-3f;
    float room = 1e30f;
    childrenOf(a, kidsA);
    childrenOf(b, kidsB);
    for (const Child& x : kidsA) {
      if (!x.shape->isConvex()) continue;
      btVector3 loA, hiA;
      x.shape->getAabb(x.world, loA, hiA);
      for (const Child& y : kidsB) {
        if (!y.shape->isConvex()) continue;
        btVector3 loB, hiB;
        y.shape->getAabb(y.world, loB, hiB);
        if (!TestAabbAgainstAabb2(loA, hiA, loB, hiB)) {
          float gap = 0.0f;
          for (int k = 0; k < 3; ++k) gap = std::max({gap, loB[k] - hiA[k], loA[k] - hiB[k]});
          room = std::min(room, gap * 0.25f);
          continue;
        }
        const auto* sx = static_cast<const btConvexShape*>(x.shape);
        const auto* sy = static_cast<const btConvexShape*>(y.shape);
        btGjkEpaSolver2::sResults r;
        // Distance works on the shapes without their margins and says false
        // when those cores already overlap.
        float d = -1.0f;
        // Cores overlapping: the shapes overlap by at least both margins.
        float clearance = sx->getMargin() + sy->getMargin();
        if (btGjkEpaSolver2::Distance(sx, x.world, sy, y.world, btVector3(1, 0, 0), r)) {
          d = r.distance - sx->getMargin() - sy->getMargin();
          clearance = d < 0.0f ? -d : d > TRIGGER_EXIT_SLACK ? d - TRIGGER_EXIT_SLACK : 0.0f;
        }
        room = std::min(room, (clearance - ROUNDING) * 0.5f);
        Collider* ca = ea->colliderFor(x.index);
        Collider* cb = eb->colliderFor(y.index);
        touch(ca, cb, d);
        if (cache.count < static_cast<int>(cache.hits.size())) cache.hits[size_t(cache.count++)] = {ca, cb, d};
        else room = -1.0f;  // too many to keep: tested afresh next time
      }
    }
    cache.room = room;
  }

  static Entry* owner(Collider& c) {
    if (A::entry(c)) return A::entry(c);
    return A::body(c);
  }

  // Adds the contacts of the world step just taken (a fast pin can touch
  // and leave within one 0.02 s step, so every world step is read).
  void gatherTouches() {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int pts = m->getNumContacts();
      if (pts == 0) continue;
      auto* ea = static_cast<Entry*>(m->getBody0()->getUserPointer());
      auto* eb = static_cast<Entry*>(m->getBody1()->getUserPointer());
      if (!ea || !eb) continue;
      // A parked body's touches are replayed from its record.
      if (parked(*m->getBody0()) || parked(*m->getBody1())) continue;
      for (int k = 0; k < pts; ++k) {
        const btManifoldPoint& p = m->getContactPoint(k);
        Collider* ca = ea->colliderFor(p.m_index0);
        Collider* cb = eb->colliderFor(p.m_index1);
        if (!ca || !cb || ca == cb) continue;
        // A swept (predictive) contact of a fast body can push before the
        // shapes meet: it counts as touching once it has pushed.
        const float d = p.getAppliedImpulse() > 0.0f ? std::min(p.getDistance(), 0.0f) : p.getDistance();
        const uint64_t key = pairKey(*ca, *cb);
        Touch& t = touches[key];
        if (!t.a) {
          const bool aFirst = A::id(*ca) < A::id(*cb);
          t.a = aFirst ? ca : cb;
          t.b = aFirst ? cb : ca;
        }
        if (d < t.minDist) {
          t.minDist = d;
          t.point = toVec(p.getPositionWorldOnB());
          const Vec3 rel = velocityAt(m->getBody0(), p.getPositionWorldOnB()) - velocityAt(m->getBody1(), p.getPositionWorldOnB());
          t.relVel = t.a == ca ? rel : -rel;
        }
      }
    }
  }

  void updatePairs() {
    events.clear();
    for (auto& [a, b] : pendingExits) {
      // Both sides back in the world before the exit came due (the lane
      // hidden under the pause menu while time stood still): nothing left;
      // if they still overlap the pair simply begins again.
      if (registered(*a) && registered(*b)) continue;
      events.push_back({Kind::Exit, a, b});
    }
    pendingExits.clear();
    // Pairs that ended.
    pairs.eraseIf([&](uint64_t key, const Pair& p) {
      auto t = touches.find(key);
      const bool keep = t != touches.end() && (!p.trigger || t->second.minDist <= TRIGGER_EXIT_SLACK);
      if (!keep && p.trigger) events.push_back({Kind::Exit, p.a, p.b});
      return !keep;
    });
    // Pairs that began.
    for (auto& [key, t] : touches) {
      if (pairs.contains(key)) continue;
      const bool trigger = t.a->isTrigger || t.b->isTrigger;
      if (trigger ? t.minDist >= 0.0f : t.minDist > TOUCH_DISTANCE) continue;
      pairs[key] = Pair{t.a, t.b, trigger};
      events.push_back({trigger ? Kind::Enter : Kind::Collide, t.a, t.b, t.point, t.relVel});
    }
  }

  static bool registered(Collider& c) { return A::entry(c) || A::body(c); }

  // The one object in the world with a collider on a layer of the mask, or
  // null (none, or more than one); worked out once a frame per mask.
  struct Carrier {
    int mask = 0;
    uint64_t frame = 0, epoch = 0;
    const btCollisionObject* only = nullptr;
  };
  std::array<Carrier, 4> carriers;
  const btCollisionObject* onlyCarrier(int mask, uint64_t frame) {
    Carrier* c = nullptr;
    for (Carrier& k : carriers)
      if (k.mask == mask) c = &k;
    if (!c) {
      // The one asked for longest ago makes way.
      c = &carriers[0];
      for (Carrier& k : carriers)
        if (k.frame < c->frame) c = &k;
      *c = Carrier{mask, frame, epoch - 1};
    }
    if (c->frame == frame && c->epoch == epoch) return c->only;
    c->frame = frame;
    c->epoch = epoch;
    c->only = nullptr;
    int n = 0;
    auto consider = [&](const btCollisionObject* o, const Entry& e) {
      if (!o || !(e.layerBits() & mask)) return;
      ++n;
      c->only = o;
    };
    for (auto& o : objects) consider(o->obj.get(), *o);
    for (auto& b : bodies)
      if (b->inWorld) consider(b->body.get(), *b);
    if (n != 1) c->only = nullptr;
    return c->only;
  }

  void dispatch() {
    // Handlers may change the world; they read a copy of the list (into a
    // buffer kept from step to step).
    dispatching.assign(events.begin(), events.end());
    for (const Event& ev : dispatching) {
      if (ev.kind == Kind::Exit) {
        deliver(*ev.a, [&](Component& k) { k.onTriggerExit(*ev.b); });
        deliver(*ev.b, [&](Component& k) { k.onTriggerExit(*ev.a); });
        continue;
      }
      if (!registered(*ev.a) || !registered(*ev.b)) continue;  // left during an earlier handler
      if (ev.kind == Kind::Enter) {
        deliver(*ev.a, [&](Component& k) { k.onTriggerEnter(*ev.b); });
        deliver(*ev.b, [&](Component& k) { k.onTriggerEnter(*ev.a); });
      } else {
        const Collision forA{ev.b, ev.point, ev.relVel};
        const Collision forB{ev.a, ev.point, -ev.relVel};
        deliver(*ev.a, [&](Component& k) { k.onCollisionEnter(forA); });
        deliver(*ev.b, [&](Component& k) { k.onCollisionEnter(forB); });
      }
    }
  }

  // A component is going away: report its ended trigger pairs now, while
  // the other side can still read it.
  void purgeExits(Collider& c) {
    std::vector<std::pair<Collider*, Collider*>> mine;
    for (auto it = pendingExits.begin(); it != pendingExits.end();) {
      if (it->first == &c || it->second == &c) {
        mine.push_back(*it);
        it = pendingExits.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [a, b] : mine) {
      Collider& other = a == &c ? *b : *a;
      deliver(other, [&](Component& k) { k.onTriggerExit(c); });
    }
  }
};

// ---------------------------------------------------------------- module

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() {
  if (Physics::queries() == this) Physics::setQueries(nullptr);
}

PhysicsWorld* PhysicsWorld::existing() { return instance(); }

PhysicsWorld& PhysicsWorld::get() {
  PhysicsWorld*& w = instance();
  if (!w) w = new PhysicsWorld;
  if (Engine::exists()) w->attach(Engine::get());
  return *w;
}

void PhysicsWorld::attach(Engine& e) {
  if (engine_ == &e && !alive_.expired()) return;
  if (engine_ && !alive_.expired()) {
    engine_->removeModule(this);
    engine_->removeSceneLoadedListener(this);
  }
  // A new engine starts from an empty world with default values. The
  // engine owns its listeners, so a token held by one tells us when it is gone.
  impl_ = std::make_unique<Impl>();
  auto token = std::make_shared<int>(0);
  alive_ = token;
  e.addSceneLoadedListener(this, [this, token](const std::string& name, LoadMode) {
    Engine& eng = Engine::get();
    Scene* s = eng.sceneByName(name);
    if (!s || !s->settings().contains("physics")) return;
    std::string err;
    setSettings(WorldSettings::fromJson(s->settings().at("physics"), err));
    if (!err.empty()) logError("scene \"" + name + "\": physics settings: " + err);
  });
  e.addModule(this);
  engine_ = &e;
  Physics::setQueries(this);
  for (auto& s : e.scenes())
    if (s->settings().contains("physics")) {
      std::string err;
      setSettings(WorldSettings::fromJson(s->settings().at("physics"), err));
    }
}

const WorldSettings& PhysicsWorld::settings() const { return impl_->settings; }
void PhysicsWorld::setSettings(const WorldSettings& s) {
  impl_->settings = s;
  impl_->apply();
}

size_t PhysicsWorld::bodyCount() const {
  return static_cast<size_t>(std::count_if(impl_->bodies.begin(), impl_->bodies.end(), [](auto& b) { return b->inWorld; }));
}
size_t PhysicsWorld::objectCount() const { return impl_->objects.size(); }
size_t PhysicsWorld::pairCount() const { return impl_->pairs.size(); }
bool PhysicsWorld::isParked(const RigidBody& b) const {
  const BodyEntry* e = A::entry(const_cast<RigidBody&>(b));
  return e && e->parked;
}
size_t PhysicsWorld::parkedCount() const {
  return static_cast<size_t>(std::count_if(impl_->bodies.begin(), impl_->bodies.end(), [](auto& b) { return b->parked; }));
}
uint64_t PhysicsWorld::staticVersion() const { return impl_->staticVersion; }

void PhysicsWorld::bodyEnabled(RigidBody& b) { impl_->bodyOn(b); }
void PhysicsWorld::bodyDisabled(RigidBody& b) { impl_->bodyOff(b); }
void PhysicsWorld::colliderEnabled(Collider& c) { impl_->colliderOn(c); }
void PhysicsWorld::colliderDisabled(Collider& c) { impl_->colliderOff(c); }

void PhysicsWorld::forget(Collider& c) {
  impl_->colliderOff(c);
  impl_->purgeExits(c);
}
void PhysicsWorld::forget(RigidBody& b) {
  if (BodyEntry* e = A::entry(b)) {
    const std::vector<Collider*> cols = e->colliders;
    impl_->bodyOff(b);
    for (Collider* c : cols) impl_->purgeExits(*c);
  }
}

void PhysicsWorld::onPhysicsStep(float dt) {
  Impl& w = *impl_;
  w.flushStructure();
  w.syncObjects();
  w.syncBodiesIn(false);
  const int n = std::max(1, w.settings.substeps);
  const float h = dt / static_cast<float>(n);
  w.unparkWhereNeeded(dt);
  w.touches.clear();
  if (w.prunedEpoch != w.epoch) {
    // Objects were made or removed: cached tests of old ones go.
    w.prunedEpoch = w.epoch;
    w.triggerCache.eraseIf([&](const auto&, const Impl::TriggerCache& c) { return c.epoch != w.epoch; });
  }
  for (int k = 0; k < n; ++k) {
    w.testTriggers = k == n - 1;
    w.world.stepSimulation(h, 0, h);
    w.gatherTouches();
  }
  w.replayParked();
  w.sleepLongParked();
  w.syncBodiesOut();
  w.updatePairs();
  w.parkRepeatedSteps();
  w.dispatch();
}

// ---------------------------------------------------------------- queries

namespace {
struct LayerRay : btCollisionWorld::RayResultCallback {
  int mask = 0;
  // Objects with no collider on a masked layer are not tested at all.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const auto* e = static_cast<const Entry*>(o->getUserPointer());
    return e && (e->layerBits() & mask) != 0;
  }
  Collider* collider = nullptr;
  btVector3 normal{0, 1, 0};
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    auto* e = static_cast<Entry*>(r.m_collisionObject->getUserPointer());
    const int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = e ? e->colliderFor(idx) : nullptr;
    if (!c || c->node()->layer < 0 || c->node()->layer > 31 || !(mask & (1 << c->node()->layer))) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    collider = c;
    normal = normalInWorldSpace ? r.m_hitNormalLocal : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};
}  // namespace

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, RaycastHit& hit) {
  Impl& w = *impl_;
  const float len = glm::length(dir);
  if (!(len > 1e-9f) || !(maxDistance > 0.0f) || layerMask == 0) return false;
  if (w.structureDirty) w.flushStructure();
  // Nodes moved since the last step are where the ray should find them;
  // once a frame is enough.
  const uint64_t frame = engine_ && !alive_.expired() ? engine_->frameCount() : 0;
  if (frame != w.querySyncFrame) {
    w.querySyncFrame = frame;
    w.syncObjects();
    w.syncBodiesIn(true);
  }
  const float dist = std::min(maxDistance, 1e6f);
  const Vec3 d = dir / len;
  const btVector3 from = bt(origin), to = bt(origin + d * dist);
  LayerRay cb;
  cb.mask = layerMask;
  // A mask only one object carries (a pin's shadow looks for the shadow
  // surface) tests that object alone, as the broadphase would have.
  if (const btCollisionObject* only = w.onlyCarrier(layerMask, frame)) {
    btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
    a.setOrigin(from);
    b.setOrigin(to);
    btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(only), only->getCollisionShape(),
                                    only->getWorldTransform(), cb);
  } else {
    w.world.rayTest(from, to, cb);
  }
  if (!cb.collider) return false;
  hit.collider = cb.collider;
  hit.distance = cb.m_closestHitFraction * dist;
  hit.point = origin + d * hit.distance;
  hit.normal = glm::normalize(toVec(cb.normal));
  return true;
}

}  // namespace pf::physics
