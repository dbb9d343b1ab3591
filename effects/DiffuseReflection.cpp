/*
 * Draws a planar mirror through a nested camera pass: when a camera is about to draw the surface,
 * a partner camera is set up, rendered into a texture, and that texture is handed to the surface's
 * material. The pass mirrors the viewing camera's matrix in the surface's plane, clips at that
 * plane and culls to the surface's outline before it renders. Texture and partner cameras are made
 * on first use, kept between passes and released on disable. The pass also changes global render
 * settings and a static flag shared by all mirrors, which must be put back before it ends.
 */
#include "effects/DiffuseReflection.h"

#include <string>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/Render.h"
#include "platform/Scene.h"
#include "platform/render/Assets.h"
#include "platform/render/FlareLayer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderTexture.h"
#include "platform/render/Renderer.h"
#include "platform/render/Skybox.h"

using pf::Camera;
using pf::Mat4;
using pf::Vec3;
using pf::Vec4;

bool DiffuseReflection::s_InsideRendering = false;

namespace {
int g_nextId = 1;
}

DiffuseReflection::DiffuseReflection() : id_(g_nextId++) {}
// Copies the settings only. The texture, the camera map and the old size keep their defaults, so
// the copy builds its own set on its first pass and two mirrors never destroy the same texture;
// the fresh id keeps their object names apart.
DiffuseReflection::DiffuseReflection(const DiffuseReflection& o)
    : pf::ComponentT<DiffuseReflection>(o),
      pf::RenderHook(),
      m_DisablePixelLights(o.m_DisablePixelLights),
      m_TextureSize(o.m_TextureSize),
      m_ClipPlaneOffset(o.m_ClipPlaneOffset),
      m_ReflectLayers(o.m_ReflectLayers),
      id_(g_nextId++) {}

void DiffuseReflection::onWillRenderObject() {
  if (!isActiveAndEnabled()) return;
  auto* rend = node()->get<pf::MeshRenderer>();
  if (!rend || !rend->isActiveAndEnabled() || !rend->hasMaterial()) return;
  Camera* cam = Camera::current();
  if (!cam) return;
  // A mirror seen by a reflection camera is drawn without its own mirror.
  if (s_InsideRendering) return;
  // Stays set until the last line of the pass. A return added in between would leave it set, and
  // every mirror would then stop at the check above.
  s_InsideRendering = true;

  // Must come before the texture is assigned below, since this call may replace
  // m_ReflectionTexture.
  Camera* reflectionCamera = CreateMirrorObjects(cam);
  const Vec3 pos = node()->worldPosition();
  const Vec3 normal = node()->up();

  const int oldPixelLightCount = pf::RenderSettings::pixelLightCount;
  if (m_DisablePixelLights) pf::RenderSettings::pixelLightCount = 0;

  UpdateCameraModes(cam, reflectionCamera);

  // The plane is raised along the normal by the offset. For a surface at y = 0 facing up with
  // offset 0.07, d is -0.07, which puts the mirror plane at y = 0.07.
  const float d = -glm::dot(normal, pos) - m_ClipPlaneOffset;
  const Vec4 reflectionPlane(normal.x, normal.y, normal.z, d);
  Mat4 reflection(0.0f);
  CalculateReflectionMatrix(reflection, reflectionPlane);
  const Vec3 oldpos = cam->node()->worldPosition();
  const Vec3 newpos = Vec3(reflection * Vec4(oldpos, 1.0f));
  // Reflection is applied first, then the camera's own view. This has to be set before
  // CameraSpacePlane is called, because that reads the matrix back from the reflection camera.
  reflectionCamera->setWorldToCameraMatrix(cam->worldToCameraMatrix() * reflection);

  // The near plane becomes the mirror plane, so nothing under the surface
  // shows in the mirror.
  const Vec4 clipPlane = CameraSpacePlane(*reflectionCamera, pos, normal, 1.0f);
  reflectionCamera->setProjectionMatrix(cam->calculateObliqueMatrix(clipPlane));

  // Clears bit 4 whatever the setting says: a mask of 24 (layers 3 and 4) becomes 8 (layer 3).
  reflectionCamera->cullingMask = ~(1 << 4) & m_ReflectLayers;
  reflectionCamera->targetRenderTexture = m_ReflectionTexture;
  // Only what is seen through the surface itself: the pins, the ball and
  // the deck, not the hall around the lane; and no redraw while the view
  // and all of that stand still.
  PortalPlanes(*rend, newpos, *reflectionCamera);
  reflectionCamera->reuseUnchanged = true;

  // The mirrored view turns windings around.
  pf::RenderSettings::invertCulling = true;
  pf::Node* rn = reflectionCamera->node();
  rn->setWorldPosition(newpos);
  const Vec3 euler = pf::toEulerDeg(cam->node()->worldRotation());
  rn->setWorldRotation(pf::eulerDeg(Vec3(0.0f, euler.y, euler.z)));
  if (pf::Renderer* r = pf::Renderer::current()) r->render(*reflectionCamera);
  rn->setWorldPosition(oldpos);
  pf::RenderSettings::invertCulling = false;

  if (rend->material.hasProperty("_ReflectionTex")) rend->material.setTexture("_ReflectionTex", m_ReflectionTexture);

  if (m_DisablePixelLights) pf::RenderSettings::pixelLightCount = oldPixelLightCount;
  s_InsideRendering = false;
}

// Releases the texture and the cameras. The material is cleared only if it still holds this
// mirror's texture, so one set by other code stays. With m_ReflectionTexture null, the next pass
// creates a new texture even if the size has not changed.
void DiffuseReflection::onDisable() {
  if (m_ReflectionTexture) {
    if (auto* rend = node() ? node()->get<pf::MeshRenderer>() : nullptr)
      if (rend->material.getTexture("_ReflectionTex") == m_ReflectionTexture) rend->material.setTexture("_ReflectionTex", nullptr);
    pf::RenderTexture::destroy(m_ReflectionTexture);
    m_ReflectionTexture = nullptr;
  }
  for (auto& [src, refl] : m_ReflectionCameras) {
    if (!refl || !refl->node()) continue;
    // Out of every pass at once; the node itself goes at the end of the frame.
    refl->node()->setActive(false);
    if (pf::Engine::exists()) pf::Engine::get().destroy(refl->node());
  }
  m_ReflectionCameras.clear();
}

// Returns the partner of the given camera, creating it on the first request. Partners are kept per
// viewing camera, but all share one texture, which is rebuilt when m_TextureSize differs from the
// size it was made with.
Camera* DiffuseReflection::CreateMirrorObjects(Camera* currentCamera) {
  if (!m_ReflectionTexture || m_OldReflectionTextureSize != m_TextureSize) {
    if (m_ReflectionTexture) {
      // The material must not keep the texture that is going away: the
      // mirror pass below draws this very surface.
      if (auto* rend = node()->get<pf::MeshRenderer>())
        if (rend->material.getTexture("_ReflectionTex") == m_ReflectionTexture) rend->material.setTexture("_ReflectionTex", nullptr);
      pf::RenderTexture::destroy(m_ReflectionTexture);
    }
    m_ReflectionTexture = pf::RenderTexture::create("__MirrorReflection" + std::to_string(id_), m_TextureSize, m_TextureSize, 16);
    m_ReflectionTexture->isPowerOfTwo = true;
    m_ReflectionTexture->dontSave = true;
    m_OldReflectionTextureSize = m_TextureSize;
  }
  auto it = m_ReflectionCameras.find(currentCamera);
  if (it != m_ReflectionCameras.end()) return it->second;

  auto go = std::make_unique<pf::Node>("Mirror Refl Camera id" + std::to_string(id_) + " for " +
                                       std::to_string(currentCamera->instanceId()));
  go->localPosition = node()->worldPosition();
  go->localRotation = node()->worldRotation();
  auto* reflectionCamera = go->addComponent<Camera>();
  go->addComponent<pf::Skybox>();
  go->addComponent<pf::FlareLayer>();
  // Disabled: it draws only when the pass asks it to.
  reflectionCamera->setEnabled(false);
  pf::Node* raw = node()->scene() ? node()->scene()->addRoot(std::move(go)) : nullptr;
  if (!raw) return nullptr;
  // The map only borrows the camera: its node was moved into the scene above, and onDisable is
  // what asks the engine to destroy it.
  m_ReflectionCameras[currentCamera] = reflectionCamera;
  return reflectionCamera;
}

// Runs on every pass, so changes to the viewing camera's lens or background reach the mirror. The
// culling mask and the projection are left to the caller, which sets the projection after this.
void DiffuseReflection::UpdateCameraModes(Camera* src, Camera* dest) {
  if (!dest) return;
  dest->clearFlags = src->clearFlags;
  dest->clearColor = src->clearColor;
  if (src->clearFlags == pf::ClearFlags::Skybox) {
    auto* sky = src->node()->get<pf::Skybox>();
    auto* mysky = dest->node()->get<pf::Skybox>();
    if (mysky) {
      // Without a source sky the partner's skybox is switched off, or it would go on showing a
      // material copied in an earlier pass.
      if (!sky || sky->material.empty()) {
        mysky->setEnabled(false);
      } else {
        mysky->setEnabled(true);
        mysky->material = sky->material;
      }
    }
  }
  dest->farClip = src->farClip;
  dest->nearClip = src->nearClip;
  dest->orthographic = src->orthographic;
  dest->fieldOfView = src->fieldOfView;
  dest->setAspect(src->aspect());
  dest->orthographicSize = src->orthographicSize;
}

void DiffuseReflection::PortalPlanes(const pf::MeshRenderer& rend, const Vec3& eye, Camera& cam) const {
  // Zeroed first and set to 4 only at the end, so an early return means no portal culling and
  // never a half-filled set of planes.
  cam.cullPlaneCount = 0;
  const pf::MeshData* mesh = pf::Assets::mesh(rend.mesh);
  if (!mesh || mesh->vertices.empty()) return;
  // The surface's top rectangle in the world, and the mirrored eye below it:
  // what the mirror shows lies inside the pyramid from the eye through it.
  const Mat4 w = node()->worldMatrix();
  const Vec3 lo = mesh->boundsMin, hi = mesh->boundsMax;
  // Listed in order around the rectangle, so that neighbours form its edges and corners 0 and 2
  // are opposite. The loop relies on this, wrapping from corner 3 to corner 0.
  const Vec3 corners[4] = {Vec3(w * Vec4(lo.x, hi.y, lo.z, 1.0f)), Vec3(w * Vec4(hi.x, hi.y, lo.z, 1.0f)),
                           Vec3(w * Vec4(hi.x, hi.y, hi.z, 1.0f)), Vec3(w * Vec4(lo.x, hi.y, hi.z, 1.0f))};
  // A point above the middle of the surface, known to be within the wanted volume; it decides
  // which way each plane faces.
  const Vec3 inside = (corners[0] + corners[2]) * 0.5f + node()->up();
  for (int k = 0; k < 4; ++k) {
    // Each plane holds the eye and one edge, so the cross product of the two rays is its normal.
    const Vec3 n = glm::cross(corners[k] - eye, corners[(k + 1) % 4] - eye);
    const float len = glm::length(n);
    if (!(len > 1e-6f)) return;  // the eye in the surface's plane: no portal
    Vec4 p(n / len, 0.0f);
    p.w = -glm::dot(Vec3(p), eye);
    // The sign of the cross product depends on the corner order and on the side the eye is on, so
    // the plane is flipped where needed to make the inside positive.
    if (glm::dot(Vec3(p), inside) + p.w < 0.0f) p = -p;
    cam.cullPlanes[static_cast<size_t>(k)] = p;
  }
  cam.cullPlaneCount = 4;
}

// Gives the surface's plane in the camera's space, raised by the same offset as the mirror plane
// so that the two coincide. The normal is transformed with w = 0, which leaves out the
// translation; the position uses w = 1.
Vec4 DiffuseReflection::CameraSpacePlane(const Camera& cam, const Vec3& pos, const Vec3& normal, float sideSign) const {
  const Vec3 offsetPos = pos + normal * m_ClipPlaneOffset;
  const Mat4 m = cam.worldToCameraMatrix();
  const Vec3 cpos = Vec3(m * Vec4(offsetPos, 1.0f));
  const Vec3 cnormal = glm::normalize(Vec3(m * Vec4(normal, 0.0f))) * sideSign;
  return Vec4(cnormal.x, cnormal.y, cnormal.z, -glm::dot(cpos, cnormal));
}

// Builds I - 2nnᵀ with the translation -2dn. For the plane (0, 1, 0, -0.07) the y row gives y' =
// -y + 0.14, so an eye at y = 2 lands at -1.86, equally far from 0.07 on the other side.
void DiffuseReflection::CalculateReflectionMatrix(Mat4& m, const Vec4& plane) {
  // glm is column-major: m[column][row].
  m[0][0] = 1.0f - 2.0f * plane[0] * plane[0];
  m[1][0] = -2.0f * plane[0] * plane[1];
  m[2][0] = -2.0f * plane[0] * plane[2];
  m[3][0] = -2.0f * plane[3] * plane[0];

  m[0][1] = -2.0f * plane[1] * plane[0];
  m[1][1] = 1.0f - 2.0f * plane[1] * plane[1];
  m[2][1] = -2.0f * plane[1] * plane[2];
  m[3][1] = -2.0f * plane[3] * plane[1];

  m[0][2] = -2.0f * plane[2] * plane[0];
  m[1][2] = -2.0f * plane[2] * plane[1];
  m[2][2] = 1.0f - 2.0f * plane[2] * plane[2];
  m[3][2] = -2.0f * plane[3] * plane[2];

  // This bottom row keeps w at 1, which is why the caller can take the mirrored position without
  // dividing.
  m[0][3] = 0.0f;
  m[1][3] = 0.0f;
  m[2][3] = 0.0f;
  m[3][3] = 1.0f;
}

void DiffuseReflection::fields(pf::FieldVisitor& v) {
  v("m_DisablePixelLights", m_DisablePixelLights);
  v("m_TextureSize", m_TextureSize);
  v("m_ClipPlaneOffset", m_ClipPlaneOffset);
  v("m_ReflectLayers", m_ReflectLayers);
}

void DiffuseReflection::load(pf::FieldReader& r) {
  fields(r);
  // Checked after the fields are read, because the value is used directly as the texture's width
  // and height.
  if (m_TextureSize < 1 || m_TextureSize > 4096) r.error("field \"m_TextureSize\" must be 1 to 4096");
}

void DiffuseReflection::dump(pf::Json& j) const {
  dumpFields(j);
  j["reflectionCameras"] = m_ReflectionCameras.size();
  j["hasTexture"] = m_ReflectionTexture != nullptr;
}
