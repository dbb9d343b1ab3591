#pragma once
// A flat surface that mirrors what stands above it (the lane mirrors the pins
// and the ball). Each camera that is about to draw the surface first renders
// the scene mirrored in the surface's plane into a square texture, which the
// surface's material reads as "_ReflectionTex".
#include <unordered_map>

#include "platform/Camera.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/render/RenderHook.h"

namespace pf {
class MeshRenderer;
class RenderTexture;
}  // namespace pf

class DiffuseReflection : public pf::ComponentT<DiffuseReflection>, public pf::RenderHook {
 public:
  DiffuseReflection();
  DiffuseReflection(const DiffuseReflection& o);
  const char* typeName() const override { return "DiffuseReflection"; }

  bool m_DisablePixelLights = true;   ///< no per-pixel lights while the mirror renders
  int m_TextureSize = 256;            ///< reflection texture width and height, pixels
  float m_ClipPlaneOffset = 0.07f;    ///< mirror and clip plane above the surface, world units
  int m_ReflectLayers = -1;           ///< layers mirrored; layer 4 never is

  std::unordered_map<pf::Camera*, pf::Camera*> m_ReflectionCameras;
  pf::RenderTexture* m_ReflectionTexture = nullptr;
  int m_OldReflectionTextureSize = 0;
  static bool s_InsideRendering;

  /// The reflection pass, run before the current camera draws the surface.
  void onWillRenderObject() override;
  void onDisable() override;
  void fields(pf::FieldVisitor& v) override;
  void load(pf::FieldReader& r) override;
  void dump(pf::Json& j) const override;

  pf::Camera* CreateMirrorObjects(pf::Camera* currentCamera);
  static void UpdateCameraModes(pf::Camera* src, pf::Camera* dest);
  /// Culls the reflection camera to what can be seen through the surface
  /// from eye (the mirrored camera position).
  void PortalPlanes(const pf::MeshRenderer& rend, const pf::Vec3& eye, pf::Camera& cam) const;
  pf::Vec4 CameraSpacePlane(const pf::Camera& cam, const pf::Vec3& pos, const pf::Vec3& normal, float sideSign) const;
  /// Mirror about the plane a·x + b·y + c·z + d = 0 ((a, b, c) unit length).
  static void CalculateReflectionMatrix(pf::Mat4& reflectionMat, const pf::Vec4& plane);

  int instanceId() const { return id_; }

 private:
  int id_;
};
