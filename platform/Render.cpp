#include "platform/Render.h"

namespace pf {

void MeshRenderer::load(FieldReader& r) {
  r.field("mesh", mesh);
  r.field("material", material.name);
  r.field("texture", material.mainTexture);
}
void MeshRenderer::dump(Json& j) const {
  j["mesh"] = mesh;
  j["material"] = material.name;
  j["texture"] = material.mainTexture;
}

void LineRenderer::load(FieldReader& r) {
  r.field("width", width);
  r.field("material", material);
}
void LineRenderer::dump(Json& j) const {
  j["p0"] = {positions[0].x, positions[0].y, positions[0].z};
  j["p1"] = {positions[1].x, positions[1].y, positions[1].z};
}

void ParticleSystem::load(FieldReader& r) {
  r.field("playOnAwake", playOnAwake);
  r.field("useUnscaledTime", useUnscaledTime);
  r.field("material", material);
}
void ParticleSystem::dump(Json& j) const {
  j["playing"] = playing_;
  j["playCount"] = playCount_;
}

}  // namespace pf
