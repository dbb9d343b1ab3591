#include "platform/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/Node.h"

namespace pf {

float Camera::aspect() const {
  const Engine& e = Engine::get();
  return e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / static_cast<float>(e.screenHeight()) : 1.0f;
}

Mat4 Camera::projection() const {
  if (orthographic) {
    const float h = orthographicSize, w = h * aspect();
    return glm::ortho(-w, w, -h, h, nearClip, farClip);
  }
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClip, farClip);
}

Mat4 Camera::view() const {
  // Cameras look down their +z axis with y up (the lane runs along +z).
  const Vec3 pos = node()->worldPosition();
  const Quat rot = node()->worldRotation();
  return glm::lookAtLH(pos, pos + rot * Vec3(0, 0, 1), rot * Vec3(0, 1, 0));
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
  const float along = glm::dot(d, fwd);
  return o + d * (along > 1e-6f ? distance / along : distance);
}

void Camera::load(FieldReader& r) {
  r.field("fieldOfView", fieldOfView);
  r.field("nearClip", nearClip);
  r.field("farClip", farClip);
  r.field("depth", depth);
  r.field("cullingMask", cullingMask);
  r.field("clearColor", clearColor);
  r.field("orthographic", orthographic);
  r.field("orthographicSize", orthographicSize);
  r.field("targetTexture", targetTexture);
}

void Camera::dump(Json& j) const {
  j["fieldOfView"] = fieldOfView;
  j["cullingMask"] = cullingMask;
  j["orthographic"] = orthographic;
}

}  // namespace pf
