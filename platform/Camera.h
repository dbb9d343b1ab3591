#pragma once
// A camera: projection settings and culling; the renderer draws with them.
//
// Matrices follow the GL convention: the camera looks down its node's +z in
// the world but down -z in camera space (worldToCameraMatrix flips z), and
// projectionMatrix maps camera space to GL clip space.
// Engine interface: game code may include this header.
#include <array>
#include <cstdint>

#include "platform/Component.h"
#include "platform/Math.h"

namespace pf {

class RenderTexture;

enum class ClearFlags { Skybox = 0, SolidColor = 1, Depth = 2, Nothing = 3 };

class Camera : public ComponentT<Camera> {
 public:
  Camera();
  Camera(const Camera& o);
  const char* typeName() const override { return "Camera"; }
  float fieldOfView = 60.0f;  ///< vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  float depth = 0.0f;          ///< draw order among cameras, lower first
  int cullingMask = -1;        ///< layers drawn
  Vec4 clearColor{0.1f, 0.1f, 0.12f, 1.0f};
  ClearFlags clearFlags = ClearFlags::SolidColor;
  bool orthographic = false;
  float orthographicSize = 5.0f;
  std::string targetTexture;   ///< render texture name; empty = the screen
  /// Render target set from code; wins over targetTexture.
  RenderTexture* targetRenderTexture = nullptr;
  /// Extra culling planes, world space ((n, d): kept where n·p + d >= 0), up
  /// to four: a mirror's camera sees only through the mirror's edges.
  std::array<Vec4, 4> cullPlanes{};
  int cullPlaneCount = 0;
  /// Drawing into a texture: keep the last picture when the view and
  /// everything it would draw are as they were (no redraw at all).
  bool reuseUnchanged = false;

  /// Width / height of what the camera draws into, unless set.
  float aspect() const;
  void setAspect(float a) { aspect_ = a; }
  void resetAspect() { aspect_ = 0.0f; }

  Mat4 projectionMatrix() const;
  void setProjectionMatrix(const Mat4& m) {
    proj_ = m;
    hasProj_ = true;
  }
  void resetProjectionMatrix() { hasProj_ = false; }
  Mat4 worldToCameraMatrix() const;
  void setWorldToCameraMatrix(const Mat4& m) {
    view_ = m;
    hasView_ = true;
  }
  void resetWorldToCameraMatrix() { hasView_ = false; }
  /// The projection with its near plane replaced by clipPlane (camera space,
  /// (n, d) with n pointing into the kept half-space).
  Mat4 calculateObliqueMatrix(const Vec4& clipPlane) const;

  Mat4 projection() const { return projectionMatrix(); }
  Mat4 view() const { return worldToCameraMatrix(); }
  /// World-space ray through a pixel (origin bottom-left).
  void screenPointToRay(Vec2 pixel, Vec3& origin, Vec3& dir) const;
  /// World point at distance in front of the camera under a pixel.
  Vec3 screenToWorldPoint(Vec2 pixel, float distance) const;

  /// Unique per camera, never reused in a run.
  int instanceId() const { return id_; }
  /// The camera being drawn right now, or null outside drawing.
  static Camera* current();
  static void setCurrent(Camera* c);

  void fields(FieldVisitor& v) override;

 private:
  float aspect_ = 0.0f;
  bool hasProj_ = false, hasView_ = false;
  Mat4 proj_{1.0f}, view_{1.0f};
  int id_ = 0;
};

}  // namespace pf
