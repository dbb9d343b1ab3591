#pragma once
// Drawable components: meshes, two-point lines and particle effects. The
// renderer reads them; headless runs keep only their state (particles are
// still simulated, so effects start and end the same way in every run).
// Engine interface: game code may include this header.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class RenderTexture;

/// A material's state as the game changes it at run time.
struct Material {
  std::string name;         ///< the material definition (generator name)
  std::string mainTexture;  ///< overrides the definition's texture when set
  Vec4 color{1.0f};         ///< multiplies the definition's colour
  /// Whether the material's shader reads a texture property ("_MainTex",
  /// "_ReflectionTex"); an unknown material reads none.
  bool hasProperty(const std::string& prop) const;
  /// Sets a render texture property (kept only for properties it reads).
  void setTexture(const std::string& prop, RenderTexture* t);
  RenderTexture* getTexture(const std::string& prop) const;

 private:
  std::vector<std::pair<std::string, RenderTexture*>> textures_;
};

class MeshRenderer : public ComponentT<MeshRenderer> {
 public:
  const char* typeName() const override { return "MeshRenderer"; }
  std::string mesh;      ///< generator name
  Material material;     ///< this renderer's material
  /// True when it names a material to draw with.
  bool hasMaterial() const { return !material.name.empty(); }
  void fields(FieldVisitor& v) override;
  void load(FieldReader& r) override;
};

class LineRenderer : public ComponentT<LineRenderer> {
 public:
  const char* typeName() const override { return "LineRenderer"; }
  float width = 0.1f;   ///< world units, facing the camera
  std::string material;
  Vec4 color{1.0f};
  std::array<Vec3, 2> positions{Vec3(0.0f), Vec3(0.0f)};
  void setPosition(int i, const Vec3& p) { positions[static_cast<size_t>(i & 1)] = p; }
  void load(FieldReader& r) override;
  void dump(Json& j) const override;
};

/// One live particle, world space.
struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 1.0f;     ///< start size; the renderer scales it over life
  float rotation = 0.0f; ///< degrees
  float spin = 0.0f;     ///< degrees a second
  Vec4 color{1.0f};      ///< start colour; faded toward colorEnd over life
};

class ParticleSystem : public ComponentT<ParticleSystem> {
 public:
  const char* typeName() const override { return "ParticleSystem"; }
  bool playOnAwake = false;
  bool useUnscaledTime = false;
  std::string material;

  // Emission and motion (scene fields of the same names).
  int maxParticles = 64;
  bool looping = true;
  float duration = 1.0f;        ///< seconds of emission per cycle
  float rate = 10.0f;           ///< particles a second
  float rateOverDistance = 0.0f;///< particles per world unit the emitter moves
  int burst = 0;                ///< particles at the start of each cycle
  Vec2 lifetime{1.0f, 1.0f};    ///< seconds, drawn from [x, y]
  Vec2 speed{1.0f, 2.0f};       ///< world units a second, drawn from [x, y]
  Vec2 startSize{0.3f, 0.5f};   ///< drawn from [x, y]
  float endSizeScale = 1.0f;    ///< size at the end of life / start size
  Vec4 colorStart{1.0f};
  Vec4 colorStartAlt{1.0f};     ///< start colour drawn between colorStart and this
  Vec4 colorEnd{1.0f, 1.0f, 1.0f, 0.0f};
  float gravity = 0.0f;         ///< world units / s² downward
  float drag = 0.0f;            ///< velocity lost per second, fraction
  Vec3 direction{0.0f, 1.0f, 0.0f};  ///< emission axis in the node's space
  float spread = 30.0f;         ///< cone half-angle, degrees
  float shapeRadius = 0.0f;     ///< particles start within this sphere
  float spinSpeed = 0.0f;       ///< max degrees a second either way
  uint32_t seed = 1;            ///< own random sequence (never the game's)

  void play();
  void stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }
  void awake() override {
    if (playOnAwake) play();
  }
  void update() override;
  /// Advances by dt seconds (emission, motion, ageing).
  void simulate(float dt);
  const std::vector<Particle>& particles() const { return particles_; }
  void clear() { particles_.clear(); }

  void load(FieldReader& r) override;
  void dump(Json& j) const override;

 private:
  float rand01();
  void emit(int n, const Vec3& origin, const Quat& rot);
  bool playing_ = false;
  int playCount_ = 0;
  float cycleTime_ = 0.0f;
  float emitAcc_ = 0.0f;
  bool hasLast_ = false;
  Vec3 lastPos_{0.0f};
  uint32_t rng_ = 1;
  std::vector<Particle> particles_;
};

}  // namespace pf
