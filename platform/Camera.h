#pragma once
// A camera: projection settings and culling; the renderer draws with them.
#include "platform/Component.h"
#include "platform/FieldReader.h"
#include "platform/Math.h"

namespace pf {

class Camera : public ComponentT<Camera> {
 public:
  const char* typeName() const override { return "Camera"; }
  float fieldOfView = 60.0f;  ///< vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  float depth = 0.0f;          ///< draw order among cameras, lower first
  int cullingMask = -1;        ///< layers drawn
  Vec4 clearColor{0.1f, 0.1f, 0.12f, 1.0f};
  bool orthographic = false;
  float orthographicSize = 5.0f;
  std::string targetTexture;   ///< render texture name; empty = the screen

  /// Width / height of what the camera draws into.
  float aspect() const;
  Mat4 projection() const;
  Mat4 view() const;
  /// World-space ray through a pixel (origin bottom-left).
  void screenPointToRay(Vec2 pixel, Vec3& origin, Vec3& dir) const;
  /// World point at distance in front of the camera under a pixel.
  Vec3 screenToWorldPoint(Vec2 pixel, float distance) const;

  void load(FieldReader& r) override;
  void dump(Json& j) const override;
};

}  // namespace pf
