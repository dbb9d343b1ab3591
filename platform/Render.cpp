/*
 * Gives the drawable components their run-time behaviour: material texture overrides, scene fields
 * with generator names checked at load, and particles simulated on the CPU. Each frame, update
 * picks a clock and hands its step to simulate, which ages and moves live particles, then calls
 * emit while the system plays. Nothing is emitted before play, which sets the playing flag and
 * prepares the cycle and random state.
 */
#include "platform/Render.h"

#include <glm/gtc/constants.hpp>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/render/Assets.h"

namespace pf {

bool Material::hasProperty(const std::string& prop) const {
  const MaterialDef* d = Assets::material(name);
  return d && d->hasTextureProperty(prop);
}

// Replaces the entry of the same name or appends one, so a name appears once. The pointer is
// stored, not owned; storing null makes getTexture answer as if unset.
void Material::setTexture(const std::string& prop, RenderTexture* t) {
  if (!hasProperty(prop)) return;
  for (auto& [k, v] : textures_)
    if (k == prop) {
      v = t;
      return;
    }
  textures_.emplace_back(prop, t);
}

RenderTexture* Material::getTexture(const std::string& prop) const {
  for (auto& [k, v] : textures_)
    if (k == prop) return v;
  return nullptr;
}

namespace {
// Generator names are checked once art is registered, so a scene that names
// a missing one fails to load with its node's path.
void checkName(FieldReader& r, const char* kind, const std::string& name, bool (*has)(const std::string&)) {
  // An empty name means none was chosen and passes.
  if (!name.empty() && Assets::any() && !has(name)) r.error(std::string("no ") + kind + " generator \"" + name + "\"");
}
}  // namespace

void MeshRenderer::fields(FieldVisitor& v) {
  v("mesh", mesh);
  v("material", material.name);
  v("texture", material.mainTexture);
}

void MeshRenderer::load(FieldReader& r) {
  fields(r);
  checkName(r, "mesh", mesh, &Assets::hasMesh);
  checkName(r, "material", material.name, &Assets::hasMaterial);
  checkName(r, "texture", material.mainTexture, &Assets::hasTexture);
}

// The end points are not scene fields; they start at the origin and change through setPosition.
void LineRenderer::load(FieldReader& r) {
  r.field("width", width);
  r.field("material", material);
  r.field("color", color);
  checkName(r, "material", material, &Assets::hasMaterial);
}
void LineRenderer::dump(Json& j) const {
  j["p0"] = {positions[0].x, positions[0].y, positions[0].z};
  j["p1"] = {positions[1].x, positions[1].y, positions[1].z};
}

// ---- particles ----

void ParticleSystem::play() {
  // Playing again while already playing keeps the cycle, so it triggers no new burst.
  if (!playing_) {
    cycleTime_ = 0.0f;
    emitAcc_ = 0.0f;
    hasLast_ = false;
  }
  playing_ = true;
  ++playCount_;
  if (particles_.capacity() < static_cast<size_t>(maxParticles)) particles_.reserve(static_cast<size_t>(maxParticles));
  // Seeded on the first play, so later plays continue the sequence. The low bit is forced on
  // because xorshift never leaves zero: seed 0 gives 1.
  if (playCount_ == 1) rng_ = seed * 2654435761u | 1u;
}

float ParticleSystem::rand01() {
  // xorshift32: a cheap private sequence, so effects never move the game's
  // seeded random source.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // 24 bits fit a float exactly, so both 0 and 1 can come out.
  return static_cast<float>(rng_ & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void ParticleSystem::update() {
  if (!Engine::exists()) return;
  const Engine& e = Engine::get();
  simulate(useUnscaledTime ? e.unscaledDeltaTime() : e.deltaTime());
}

void ParticleSystem::emit(int n, const Vec3& origin, const Quat& rot) {
  const Vec3 axis = glm::length(direction) > 1e-6f ? glm::normalize(rot * direction) : Vec3(0, 1, 0);
  // Two axes perpendicular to the emission axis for the cone.
  const Vec3 side = std::fabs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, Vec3(0, 1, 0))) : Vec3(1, 0, 0);
  const Vec3 up = glm::cross(side, axis);
  // Spread 30 gives about 0.866, so cz below falls between 0.866 and 1; 180 gives -1, the whole
  // sphere. Drawing the cosine evenly spreads directions evenly over the cap instead of crowding
  // the axis.
  const float cosMax = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
  // Particles beyond maxParticles are dropped, not queued.
  for (int i = 0; i < n && particles_.size() < static_cast<size_t>(maxParticles); ++i) {
    Particle p;
    const float cz = 1.0f - rand01() * (1.0f - cosMax);
    const float sz = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
    const float ph = rand01() * glm::two_pi<float>();
    const Vec3 dir = axis * cz + (side * std::cos(ph) + up * std::sin(ph)) * sz;
    Vec3 offset(0.0f);
    if (shapeRadius > 0.0f) {
      const Vec3 r(rand01() * 2.0f - 1.0f, rand01() * 2.0f - 1.0f, rand01() * 2.0f - 1.0f);
      offset = r * shapeRadius;
    }
    p.position = origin + offset;
    p.velocity = dir * (speed.x + (speed.y - speed.x) * rand01());
    p.lifetime = std::max(0.01f, lifetime.x + (lifetime.y - lifetime.x) * rand01());
    p.size = startSize.x + (startSize.y - startSize.x) * rand01();
    p.rotation = rand01() * 360.0f;
    p.spin = (rand01() * 2.0f - 1.0f) * spinSpeed;
    p.color = glm::mix(colorStart, colorStartAlt, rand01());
    particles_.push_back(p);
  }
}

void ParticleSystem::simulate(float dt) {
  if (dt <= 0.0f) return;
  // Age and move what is alive; dead ones are swapped out (order is free).
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The index stays put, so the particle moved into this slot is still processed in this step.
      particles_[i] = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity.y -= gravity * dt;
    // Clamped so strong drag stops a particle rather than reversing it: drag 5 with dt 0.25 would
    // give -0.25.
    p.velocity *= std::max(0.0f, 1.0f - drag * dt);
    p.position += p.velocity * dt;
    p.rotation += p.spin * dt;
    ++i;
  }
  // Tested after the loop above, so particles already alive finish their lives after stop.
  if (!playing_ || !node()) return;
  const Vec3 pos = node()->worldPosition();
  const Quat rot = node()->worldRotation();
  // Exactly zero marks a cycle's start, set by play and by the loop wrap below, so a looping
  // system bursts every cycle.
  if (cycleTime_ == 0.0f && burst > 0) emit(burst, pos, rot);
  cycleTime_ += dt;
  float want = 0.0f;
  if (looping || cycleTime_ <= duration) {
    want = rate * dt;
    if (rateOverDistance > 0.0f && hasLast_) want += glm::length(pos - lastPos_) * rateOverDistance;
  }
  lastPos_ = pos;
  hasLast_ = true;
  // The fraction carries over: rate 10 at dt 0.016 adds 0.16 a step, so the seventh step reaches
  // 1.12, emits one and keeps 0.12.
  emitAcc_ += want;
  const int n = static_cast<int>(emitAcc_);
  emitAcc_ -= static_cast<float>(n);
  if (n > 0) emit(n, pos, rot);
  if (cycleTime_ >= duration) {
    if (looping) cycleTime_ = 0.0f;
    else if (particles_.empty()) playing_ = false;  // a one-shot ends when its last particle fades
  }
}

void ParticleSystem::load(FieldReader& r) {
  r.field("playOnAwake", playOnAwake);
  r.field("useUnscaledTime", useUnscaledTime);
  r.field("material", material);
  checkName(r, "material", material, &Assets::hasMaterial);
  r.field("maxParticles", maxParticles);
  r.field("looping", looping);
  r.field("duration", duration);
  r.field("rate", rate);
  r.field("rateOverDistance", rateOverDistance);
  r.field("burst", burst);
  r.field("lifetime", lifetime);
  r.field("speed", speed);
  r.field("startSize", startSize);
  r.field("endSizeScale", endSizeScale);
  r.field("colorStart", colorStart);
  // Must follow the colorStart read; without an alternative, all particles start in one colour.
  if (!r.field("colorStartAlt", colorStartAlt)) colorStartAlt = colorStart;
  r.field("colorEnd", colorEnd);
  r.field("gravity", gravity);
  r.field("drag", drag);
  r.field("direction", direction);
  r.field("spread", spread);
  r.field("shapeRadius", shapeRadius);
  r.field("spinSpeed", spinSpeed);
  int s = 1;
  if (r.field("seed", s)) seed = static_cast<uint32_t>(s);
  // Keeps a negative count from a scene file from becoming huge in the size_t casts of play and
  // emit.
  maxParticles = std::clamp(maxParticles, 0, 4096);
}
void ParticleSystem::dump(Json& j) const {
  j["playing"] = playing_;
  j["playCount"] = playCount_;
  j["alive"] = particles_.size();
}

}  // namespace pf
