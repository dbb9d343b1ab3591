#pragma once
// Drawable components: meshes, two-point lines and particle effects. The
// renderer reads them; headless runs keep only their state.
#include <array>
#include <string>

#include "platform/Component.h"
#include "platform/FieldReader.h"
#include "platform/Math.h"

namespace pf {

/// A material's state as the game changes it at run time.
struct Material {
  std::string name;
  std::string mainTexture;
  Vec4 color{1.0f};
};

class MeshRenderer : public ComponentT<MeshRenderer> {
 public:
  const char* typeName() const override { return "MeshRenderer"; }
  std::string mesh;      ///< generator name
  Material material;     ///< this renderer's (shared) material
  void load(FieldReader& r) override;
  void dump(Json& j) const override;
};

class LineRenderer : public ComponentT<LineRenderer> {
 public:
  const char* typeName() const override { return "LineRenderer"; }
  float width = 0.1f;
  std::string material;
  std::array<Vec3, 2> positions{Vec3(0.0f), Vec3(0.0f)};
  void setPosition(int i, const Vec3& p) { positions[static_cast<size_t>(i & 1)] = p; }
  void load(FieldReader& r) override;
  void dump(Json& j) const override;
};

class ParticleSystem : public ComponentT<ParticleSystem> {
 public:
  const char* typeName() const override { return "ParticleSystem"; }
  bool playOnAwake = false;
  bool useUnscaledTime = false;
  std::string material;
  void play() { playing_ = true; ++playCount_; }
  void stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }
  void awake() override {
    if (playOnAwake) play();
  }
  void load(FieldReader& r) override;
  void dump(Json& j) const override;

 private:
  bool playing_ = false;
  int playCount_ = 0;
};

}  // namespace pf
