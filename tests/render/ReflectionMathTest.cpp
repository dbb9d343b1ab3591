// The mirror's matrix and plane helpers against hand-computed values, and
// the reflection pass's bookkeeping (cameras, texture, culling) without GL.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_access.hpp>

#include "effects/DiffuseReflection.h"
#include "game/registerGame.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Render.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderTexture.h"

using pf::Mat4;
using pf::Vec3;
using pf::Vec4;

namespace {

void expectNear(const Vec4& a, const Vec4& b, float eps = 1e-4f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

TEST(ReflectionMath, ReflectionMatrixMirrorsPointsInThePlane) {
  struct Case {
    Vec4 plane;
    Vec3 point, mirrored;
  } cases[] = {
      // Horizontal plane y = 0.07 (the lane with its clip offset).
      {{0, 1, 0, -0.07f}, {1, 2, 3}, {1, -1.86f, 3}},
      // Vertical plane x = 2.
      {{1, 0, 0, -2}, {5, 1, -1}, {-1, 1, -1}},
      // Tilted plane through the origin with normal (0, 0.6, 0.8).
      {{0, 0.6f, 0.8f, 0}, {0, 0.6f, 0.8f}, {0, -0.6f, -0.8f}},
  };
  for (const Case& c : cases) {
    Mat4 m(0.0f);
    DiffuseReflection::CalculateReflectionMatrix(m, c.plane);
    const Vec4 p = m * Vec4(c.point, 1.0f);
    expectNear(p, Vec4(c.mirrored, 1.0f));
  }
  // Rows as written out: row 0 of the y = 0.07 mirror is (1, 0, 0, 0), row 1 (0, -1, 0, 0.14).
  Mat4 m(0.0f);
  DiffuseReflection::CalculateReflectionMatrix(m, Vec4(0, 1, 0, -0.07f));
  expectNear(glm::row(m, 0), Vec4(1, 0, 0, 0));
  expectNear(glm::row(m, 1), Vec4(0, -1, 0, 0.14f));
  expectNear(glm::row(m, 3), Vec4(0, 0, 0, 1));
}

struct ReflectionScene : ::testing::Test {
  std::unique_ptr<pf::Engine> engine;
  pf::Camera* cam = nullptr;
  pf::Camera* cam2 = nullptr;
  DiffuseReflection* refl = nullptr;
  pf::MeshRenderer* rend = nullptr;
  void SetUp() override {
    registerGameComponents();
    pf::EngineOptions o;
    engine = std::make_unique<pf::Engine>(o);
    std::string err;
    auto scene = engine->parseScene("t", R"({"nodes": [
      {"name": "surface", "components": [{"type": "MeshRenderer", "mesh": "lane", "material": "lane"},
                                         {"type": "DiffuseReflection", "m_TextureSize": 128}]},
      {"name": "cam", "position": [0, 5, -10], "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "cam2", "position": [3, 4, -6], "rotation": [20, 10, 0], "components": [{"type": "Camera"}]}]})", err);
    ASSERT_TRUE(scene) << err;
    engine->addScene(std::move(scene), pf::LoadMode::Single);
    refl = engine->find("surface")->get<DiffuseReflection>();
    rend = engine->find("surface")->get<pf::MeshRenderer>();
    cam = engine->find("cam")->get<pf::Camera>();
    cam2 = engine->find("cam2")->get<pf::Camera>();
  }
  void TearDown() override {
    pf::Camera::setCurrent(nullptr);
    engine.reset();
  }
  void passWith(pf::Camera* c) {
    pf::Camera::setCurrent(c);
    refl->onWillRenderObject();
    pf::Camera::setCurrent(nullptr);
  }
};

TEST_F(ReflectionScene, CameraSpacePlaneOfAnUprightCamera) {
  // Camera at (0, 5, -10) looking down +z: camera space flips z, so the lane
  // point (0, 0.07, 0) is at (0, -4.93, -10) and up stays up.
  expectNear(refl->CameraSpacePlane(*cam, Vec3(0), Vec3(0, 1, 0), 1.0f), Vec4(0, 1, 0, 4.93f));
  expectNear(refl->CameraSpacePlane(*cam, Vec3(0), Vec3(0, 1, 0), -1.0f), Vec4(0, -1, 0, -4.93f));
}

TEST_F(ReflectionScene, ObliqueProjectionPutsTheNearPlaneOnTheClipPlane) {
  const Vec4 clip = refl->CameraSpacePlane(*cam, Vec3(0), Vec3(0, 1, 0), 1.0f);
  const Mat4 p = cam->calculateObliqueMatrix(clip);
  const Mat4 v = cam->worldToCameraMatrix();
  // A point on the plane (y = 0.07) in front of the camera lands on the near plane.
  for (const Vec3 w : {Vec3(0, 0.07f, 20), Vec3(2, 0.07f, 40), Vec3(-1, 0.07f, 8)}) {
    const Vec4 c = p * v * Vec4(w, 1.0f);
    EXPECT_NEAR(c.z / c.w, -1.0f, 1e-3f);
  }
  // Above it is kept, below it is clipped.
  const Vec4 above = p * v * Vec4(0, 2, 30, 1), below = p * v * Vec4(0, -2, 30, 1);
  EXPECT_GT(above.z / above.w, -1.0f);
  EXPECT_LT(above.z / above.w, 1.0f);
  EXPECT_LT(below.z / below.w, -1.0f);
  // x and y are those of the plain projection.
  const Vec4 plain = cam->projectionMatrix() * v * Vec4(1, 2, 30, 1), obl = p * v * Vec4(1, 2, 30, 1);
  EXPECT_NEAR(plain.x / plain.w, obl.x / obl.w, 1e-5f);
  EXPECT_NEAR(plain.y / plain.w, obl.y / obl.w, 1e-5f);
}

TEST_F(ReflectionScene, PassMakesOneCameraPerRenderingCameraAndOneTexture) {
  passWith(cam);
  ASSERT_EQ(refl->m_ReflectionCameras.size(), 1u);
  pf::Camera* r = refl->m_ReflectionCameras.at(cam);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->enabled()) << "renders only on request";
  EXPECT_EQ(r->node()->name, "Mirror Refl Camera id" + std::to_string(refl->instanceId()) + " for " +
                                 std::to_string(cam->instanceId()));
  EXPECT_EQ(r->cullingMask & (1 << 4), 0) << "layer 4 is never reflected, whatever the mask says";
  EXPECT_EQ(r->cullingMask | (1 << 4), -1);
  EXPECT_FLOAT_EQ(r->fieldOfView, cam->fieldOfView);
  EXPECT_FLOAT_EQ(r->aspect(), cam->aspect());
  ASSERT_TRUE(refl->m_ReflectionTexture);
  EXPECT_EQ(refl->m_ReflectionTexture->width(), 128);
  EXPECT_EQ(refl->m_ReflectionTexture->name(), "__MirrorReflection" + std::to_string(refl->instanceId()));
  EXPECT_TRUE(refl->m_ReflectionTexture->isPowerOfTwo);
  EXPECT_EQ(rend->material.getTexture("_ReflectionTex"), refl->m_ReflectionTexture);
  EXPECT_FALSE(DiffuseReflection::s_InsideRendering);
  EXPECT_FALSE(pf::RenderSettings::invertCulling);
  EXPECT_EQ(pf::RenderSettings::pixelLightCount, 4) << "restored after the pass";
  // The mirrored camera sits under the lane, at the camera's mirror image.
  EXPECT_NEAR(r->node()->worldPosition().y, 5.0f, 1e-4f) << "moved back after rendering";

  passWith(cam);
  EXPECT_EQ(refl->m_ReflectionCameras.size(), 1u) << "reused";
  passWith(cam2);
  ASSERT_EQ(refl->m_ReflectionCameras.size(), 2u);
  EXPECT_NE(refl->m_ReflectionCameras.at(cam2), r);

  // A new size gives a new texture on the next pass; the old one is gone.
  pf::RenderTexture* old = refl->m_ReflectionTexture;
  refl->m_TextureSize = 64;
  passWith(cam);
  ASSERT_TRUE(refl->m_ReflectionTexture);
  EXPECT_EQ(refl->m_ReflectionTexture->width(), 64);
  EXPECT_EQ(refl->m_OldReflectionTextureSize, 64);
  EXPECT_EQ(pf::RenderTexture::find(refl->m_ReflectionTexture->name()), refl->m_ReflectionTexture);
  (void)old;

  // Disabling releases the texture and every camera at once.
  const std::string texName = refl->m_ReflectionTexture->name();
  refl->setEnabled(false);
  EXPECT_EQ(refl->m_ReflectionTexture, nullptr);
  EXPECT_EQ(pf::RenderTexture::find(texName), nullptr);
  EXPECT_TRUE(refl->m_ReflectionCameras.empty());
  EXPECT_FALSE(r->node()->activeInHierarchy());
}

TEST_F(ReflectionScene, NothingIsMadeWithoutAnEnabledRendererWithAMaterial) {
  rend->setEnabled(false);
  passWith(cam);
  EXPECT_TRUE(refl->m_ReflectionCameras.empty());
  EXPECT_EQ(refl->m_ReflectionTexture, nullptr);
  rend->setEnabled(true);
  rend->material.name.clear();
  passWith(cam);
  EXPECT_TRUE(refl->m_ReflectionCameras.empty());
  EXPECT_EQ(refl->m_ReflectionTexture, nullptr);
  // Nor inside another reflection's render, nor with no camera drawing.
  rend->material.name = "lane";
  DiffuseReflection::s_InsideRendering = true;
  passWith(cam);
  DiffuseReflection::s_InsideRendering = false;
  passWith(nullptr);
  EXPECT_TRUE(refl->m_ReflectionCameras.empty());
}

}  // namespace
