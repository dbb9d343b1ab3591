/*
 * Works out what a camera sees: its projection and view matrices, and the way back from a pixel to
 * a ray or a world point. Matrices set from code win over those computed from the fields and the
 * node until they are reset. The pixel functions read the node and the engine directly, so both
 * must exist when they are called.
 */
#include "platform/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/FieldReader.h"
#include "platform/Node.h"
#include "platform/render/RenderTexture.h"

namespace pf {
namespace {
int g_nextId = 1;
Camera* g_current = nullptr;
}  // namespace

Camera::Camera() : id_(g_nextId++) {}
Camera::Camera(const Camera& o)
    : ComponentT<Camera>(o),
      fieldOfView(o.fieldOfView),
      nearClip(o.nearClip),
      farClip(o.farClip),
      depth(o.depth),
      cullingMask(o.cullingMask),
      clearColor(o.clearColor),
      clearFlags(o.clearFlags),
      orthographic(o.orthographic),
      orthographicSize(o.orthographicSize),
      targetTexture(o.targetTexture),
      id_(g_nextId++) {}

Camera* Camera::current() { return g_current; }
void Camera::setCurrent(Camera* c) { g_current = c; }

// The first answer wins: a set aspect, the target given in code, the named texture, then the
// screen. A name that finds no texture falls through to the screen, and 1 is returned without an
// engine or with a screen of no height.
float Camera::aspect() const {
  if (aspect_ > 0.0f) return aspect_;
  const RenderTexture* rt = targetRenderTexture ? targetRenderTexture
                            : targetTexture.empty() ? nullptr
                                                    : RenderTexture::find(targetTexture);
  if (rt) return static_cast<float>(rt->width()) / static_cast<float>(rt->height());
  if (!Engine::exists()) return 1.0f;
  const Engine& e = Engine::get();
  return e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / static_cast<float>(e.screenHeight()) : 1.0f;
}

Mat4 Camera::projectionMatrix() const {
  if (hasProj_) return proj_;
  if (orthographic) {
    // orthographicSize is half the height: size 5 at aspect 2 shows 10 units by 20.
    const float h = orthographicSize, w = h * aspect();
    return glm::ortho(-w, w, -h, h, nearClip, farClip);
  }
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClip, farClip);
}

Mat4 Camera::worldToCameraMatrix() const {
  if (hasView_) return view_;
  // Inverse of the node's rotation and position, then z flipped so the
  // camera looks down -z as GL projections expect.
  const Vec3 pos = node() ? node()->worldPosition() : Vec3(0.0f);
  const Quat rot = node() ? node()->worldRotation() : Quat(1, 0, 0, 0);
  // The conjugate inverts a unit quaternion. The translation applies first, so a point 10 ahead of
  // the node becomes (0, 0, 10) here and (0, 0, -10) after the flip.
  Mat4 inv = glm::mat4_cast(glm::conjugate(rot)) * glm::translate(Mat4(1.0f), -pos);
  return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * inv;
}

Mat4 Camera::calculateObliqueMatrix(const Vec4& clip) const {
  // The near plane becomes the clip plane; the far plane is tilted to keep
  // depth in range (Lengyel, "Oblique view frustum depth projection").
  Mat4 p = projectionMatrix();
  auto sgn = [](float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; };
  // q is the frustum corner farthest towards the clip plane's kept side, in camera space. Scaling
  // the plane so that its product with q is 2 makes the new far plane pass through q.
  const Vec4 q = glm::inverse(p) * Vec4(sgn(clip.x), sgn(clip.y), 1.0f, 1.0f);
  const Vec4 c = clip * (2.0f / glm::dot(clip, q));
  // Row 2 = c - row 3 (glm is column-major: m[col][row]).
  for (int col = 0; col < 4; ++col) p[col][2] = c[col] - p[col][3];
  return p;
}

void Camera::screenPointToRay(Vec2 pixel, Vec3& origin, Vec3& dir) const {
  const Engine& e = Engine::get();
  const float nx = pixel.x / static_cast<float>(e.screenWidth()) * 2.0f - 1.0f;
  const float ny = pixel.y / static_cast<float>(e.screenHeight()) * 2.0f - 1.0f;
  const Quat rot = node()->worldRotation();
  origin = node()->worldPosition();
  if (orthographic) {
    origin += rot * Vec3(nx * orthographicSize * aspect(), ny * orthographicSize, 0.0f);
    dir = rot * Vec3(0, 0, 1);
    return;
  }
  const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
  dir = glm::normalize(rot * Vec3(nx * t * aspect(), ny * t, 1.0f));
}

Vec3 Camera::screenToWorldPoint(Vec2 pixel, float distance) const {
  Vec3 o, d;
  screenPointToRay(pixel, o, d);
  const Vec3 fwd = node()->worldRotation() * Vec3(0, 0, 1);
  // distance is measured along the camera's forward, not along the ray: where along is 0.5, a
  // distance of 10 goes 20 down the ray. The guard avoids dividing by almost zero.
  const float along = glm::dot(d, fwd);
  return o + d * (along > 1e-6f ? distance / along : distance);
}

namespace {
// In ClearFlags order.
constexpr std::array<const char*, 4> CLEAR_FLAG_NAMES = {"skybox", "solidColor", "depth", "nothing"};
}  // namespace

void Camera::fields(FieldVisitor& v) {
  v("fieldOfView", fieldOfView);
  v("nearClip", nearClip);
  v("farClip", farClip);
  v("depth", depth);
  v("cullingMask", cullingMask);
  v("clearColor", clearColor);
  v("orthographic", orthographic);
  v("orthographicSize", orthographicSize);
  v("targetTexture", targetTexture);
  choiceField(v, "clearFlags", clearFlags, CLEAR_FLAG_NAMES);
}

}  // namespace pf
