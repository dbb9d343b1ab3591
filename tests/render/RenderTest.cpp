// The real game drawn offscreen (Mesa, no display), checked loosely by
// region and colour. Skipped when this machine cannot make a GLES 3 context.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if defined(PINDRIFT_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include "GameFixture.h"
#include "effects/DiffuseReflection.h"
#include "platform/Camera.h"
#include "platform/Render.h"
#include "platform/Window.h"
#include "platform/render/Assets.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderTexture.h"

namespace {

// One context for the whole test run: opening video per test is slow.
pf::Window* sharedWindow() {
  static std::unique_ptr<pf::Window> w;
  static bool tried = false;
  if (!tried) {
    tried = true;
    pf::WindowOptions o;
    o.offscreen = true;
    o.width = 270;
    o.height = 480;
    std::string err;
    w = pf::Window::open(o, err);
  }
  return w.get();
}

struct Pixels {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  // Mean colour of a rectangle given in fractions of the image, y down.
  pf::Vec3 mean(float x0, float y0, float x1, float y1) const {
    pf::Vec3 sum(0.0f);
    int n = 0;
    for (int y = static_cast<int>(y0 * static_cast<float>(h)); y < static_cast<int>(y1 * static_cast<float>(h)); ++y)
      for (int x = static_cast<int>(x0 * static_cast<float>(w)); x < static_cast<int>(x1 * static_cast<float>(w)); ++x) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        sum += pf::Vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
        ++n;
      }
    return n ? sum / static_cast<float>(n) : sum;
  }
  int countNear(const pf::Vec3& c, float tol) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
      if (glm::length(pf::Vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f - c) < tol) ++n;
    return n;
  }
};

class RenderTest : public GameFixture {
 protected:
  std::unique_ptr<pf::Renderer> renderer;
  void SetUp() override {
    GameFixture::SetUp();
#if defined(PINDRIFT_ASAN)
    // Mesa's software driver keeps allocations past the process's end that
    // the leak check cannot attribute; these tests check pictures, not leaks.
    __lsan_disable();
#endif
    if (!sharedWindow()) GTEST_SKIP() << "no GLES 3 context offscreen on this machine";
  }
  void TearDown() override {
    renderer.reset();
    GameFixture::TearDown();
  }
  // Boots to the lane with the ball ready at a small screen size.
  void bootToLane() {
    bootToMenu(270, 480);
    runOk(startSingle("Alice"));
    renderer = std::make_unique<pf::Renderer>(*engine);
    ASSERT_TRUE(renderer->ok());
    renderer->drawEveryFrame = false;
  }
  Pixels frame() {
    Pixels p;
    renderer->renderFrame();
    EXPECT_TRUE(renderer->readPixels(p.rgba, p.w, p.h));
    return p;
  }
  DiffuseReflection* mirror() { return engine->find("levelParent/lane")->get<DiffuseReflection>(); }
  // A flat magenta ball of radius 2 in the level at `at`, easy to count in a picture.
  pf::Node* addMagentaProbe(pf::Vec3 at) {
    pf::MaterialDef magenta;
    magenta.lit = false;
    magenta.color = pf::Vec4(1, 0, 1, 1);
    pf::Assets::addMaterial("testMagenta", magenta);
    pf::Node* probe = engine->find("levelParent")->createChild("probe");
    probe->localPosition = at;
    probe->localScale = pf::Vec3(2.0f);
    auto* mr = probe->addComponent<pf::MeshRenderer>();
    mr->mesh = "ball";
    mr->material.name = "testMagenta";
    return probe;
  }
};

TEST_F(RenderTest, TheLaneIsDrawnWithItsMirrorInFewDrawCalls) {
  bootToLane();
  const Pixels p = frame();
  ASSERT_EQ(p.w, 270);
  // Lower middle: maple boards, warm and bright.
  const pf::Vec3 wood = p.mean(0.1f, 0.85f, 0.9f, 0.98f);
  EXPECT_GT(wood.x, 0.45f);
  EXPECT_GT(wood.x, wood.y);
  EXPECT_GT(wood.y, wood.z);
  // The ball (red by default) low in the middle, in the throw zone.
  const pf::Vec3 ball = p.mean(0.45f, 0.78f, 0.55f, 0.88f);
  EXPECT_GT(ball.x, ball.y * 2.0f) << "the red ball";
  // Top: the dark hall.
  EXPECT_LT(glm::length(p.mean(0.0f, 0.0f, 1.0f, 0.05f)), 0.5f);

  DiffuseReflection* m = mirror();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->m_ReflectionCameras.size(), 1u) << "one mirror camera for the game camera";
  ASSERT_TRUE(m->m_ReflectionTexture);
  const pf::RenderStats& s = renderer->stats();
  ASSERT_GE(s.cameraCount, 2);
  for (int i = 0; i < s.cameraCount; ++i) EXPECT_LE(s.cameras[static_cast<size_t>(i)].drawCalls, 60) << "camera " << i;
  const pf::Camera* game = engine->find("Camera")->get<pf::Camera>();
  EXPECT_GT(s.drawCallsOf(*game), 5);
  EXPECT_GT(s.drawCallsOf(*m->m_ReflectionCameras.begin()->second), 3);
}

TEST_F(RenderTest, ObjectsOnLayerFourStayOutOfTheMirror) {
  bootToLane();
  pf::Node* probe = addMagentaProbe(pf::Vec3(0, 2.5f, 25));
  const pf::Vec3 pink(1, 0, 1);
  std::vector<uint8_t> refl;

  frame();
  ASSERT_TRUE(renderer->readPixels(*mirror()->m_ReflectionTexture, refl));
  Pixels r{refl, mirror()->m_ReflectionTexture->width(), mirror()->m_ReflectionTexture->height()};
  EXPECT_GT(r.countNear(pink, 0.2f), 50) << "on layer 0 the probe is mirrored";

  probe->layer = 4;
  const Pixels screen = frame();
  ASSERT_TRUE(renderer->readPixels(*mirror()->m_ReflectionTexture, refl));
  r.rgba = refl;
  EXPECT_EQ(r.countNear(pink, 0.2f), 0) << "on layer 4 it is not";
  EXPECT_GT(screen.countNear(pink, 0.2f), 50) << "but the game camera still draws it";
}

TEST_F(RenderTest, TheMirrorDrawsOnlyWhatTheLaneShowsAndKeepsItsPictureWhileNothingMoves) {
  bootToLane();
  // Low beside the lane, far down: inside the mirrored camera's view, but
  // its reflection would lie off the lane's surface.
  addMagentaProbe(pf::Vec3(12, 1.5f, 60));
  std::vector<uint8_t> refl;
  frame();
  ASSERT_TRUE(renderer->readPixels(*mirror()->m_ReflectionTexture, refl));
  Pixels r{refl, mirror()->m_ReflectionTexture->width(), mirror()->m_ReflectionTexture->height()};
  EXPECT_EQ(r.countNear(pf::Vec3(1, 0, 1), 0.2f), 0) << "what the lane cannot show is not drawn into its mirror";

  const pf::Camera* mirrorCam = mirror()->m_ReflectionCameras.begin()->second;
  EXPECT_GT(renderer->stats().drawCallsOf(*mirrorCam), 3);
  frame();
  EXPECT_EQ(renderer->stats().drawCallsOf(*mirrorCam), -1) << "nothing moved: the last picture stands";
  engine->find("ball")->localPosition.x += 0.5f;
  frame();
  EXPECT_GT(renderer->stats().drawCallsOf(*mirrorCam), 3) << "the ball moved: drawn again";
  const std::vector<uint8_t> moved = [&] {
    std::vector<uint8_t> px;
    renderer->readPixels(*mirror()->m_ReflectionTexture, px);
    return px;
  }();
  EXPECT_NE(moved, refl) << "and the picture shows it";
}

TEST_F(RenderTest, MirrorTextureFollowsItsSizeAndGoesWithTheRenderer) {
  bootToLane();
  DiffuseReflection* m = mirror();
  m->m_TextureSize = 128;
  frame();
  ASSERT_TRUE(m->m_ReflectionTexture);
  EXPECT_EQ(m->m_ReflectionTexture->width(), 128);
  EXPECT_NE(m->m_ReflectionTexture->glTexture, 0u);
  m->m_TextureSize = 64;
  frame();
  EXPECT_EQ(m->m_ReflectionTexture->width(), 64);

  // With the lane's renderer disabled, a fresh mirror makes nothing.
  m->setEnabled(false);
  engine->find("levelParent/lane")->get<pf::MeshRenderer>()->setEnabled(false);
  m->setEnabled(true);
  frame();
  EXPECT_TRUE(m->m_ReflectionCameras.empty());
  EXPECT_EQ(m->m_ReflectionTexture, nullptr);
}

TEST_F(RenderTest, DrawingEachMaterialAheadLeavesNoMarkOnThePicture) {
  bootToLane();
  const Pixels first = frame();
  const int targets = pf::RenderTexture::count();  // the scene's own (the mirror's)
  ASSERT_GT(renderer->materialsWaiting(), 10u) << "the first picture starts the warm-up";
  // Textures are painted on worker threads on the real clock, so the warm-up
  // ends when they are done, not after some count of frames: a loaded
  // machine (or a sanitizer build) may need many more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int k = 0; renderer->materialsWaiting() > 0 && std::chrono::steady_clock::now() < deadline; ++k) {
    const Pixels p = frame();
    ASSERT_EQ(p.rgba, first.rgba) << "frame " << k << " of the warm-up";
    if (k >= 200) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(renderer->materialsWaiting(), 0u) << "every material, once its textures are on the GPU (waited 120 s)";
  EXPECT_EQ(pf::RenderTexture::count(), targets) << "its own target goes when it is done";
  EXPECT_EQ(frame().rgba, first.rgba);
}

TEST_F(RenderTest, EachPlayersBallLooksItsOwn) {
  bootToLane();
  const pf::Vec3 red = frame().mean(0.45f, 0.78f, 0.55f, 0.88f);
  game().saveData.randomBall[0] = 0;  // the chosen ball, not a random one
  game().saveData.selectedBall[0] = 1;  // the blue one
  game().setBallForPlayer();
  const pf::Vec3 blue = frame().mean(0.45f, 0.78f, 0.55f, 0.88f);
  EXPECT_GT(red.x, red.z);
  EXPECT_GT(blue.z, blue.x);
  EXPECT_GT(glm::length(red - blue), 0.2f);
}

// The close-up after a ball looks straight at the pin deck: it is lit like
// the lane before it, not blown out; its pin spots are faint marks, not holes.
TEST_F(RenderTest, ThePinDeckIsExposedLikeTheLane) {
  bootToLane();
  pf::Camera* cam = game().cameraObjCamera;
  const pf::Vec3 head = game().pinBottomPoint[0]->worldPosition();
  cam->node()->setWorldPosition(pf::Vec3(0.0f, 8.0f, head.z - 20.0f));
  for (pf::Node* pin : game().pinBottomPoint) pin->parent()->setActive(false);  // the bare deck
  const Pixels p = frame();
  const pf::Mat4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
  // The mean colour of a few pixels round a point on the lane's surface.
  auto at = [&](float x, float dz) {
    const pf::Vec4 c = vp * pf::Vec4(x, head.y, head.z + dz, 1.0f);
    const float u = c.x / c.w * 0.5f + 0.5f, v = 0.5f - c.y / c.w * 0.5f;
    EXPECT_TRUE(u > 0.02f && u < 0.98f && v > 0.02f && v < 0.98f) << x << " " << dz;
    return p.mean(u - 0.015f, v - 0.008f, u + 0.015f, v + 0.008f);
  };
  auto luma = [](pf::Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; };
  for (float x : {-2.2f, 2.2f}) {
    const pf::Vec3 deck = at(x, -2.0f), lane = at(x, -6.0f);
    EXPECT_LT(std::max(deck.x, std::max(deck.y, deck.z)), 0.97f) << "the deck at x " << x << " is blown out";
    EXPECT_LT(luma(deck), luma(lane) * 1.2f) << "x " << x;
    EXPECT_GT(luma(deck), luma(lane) * 0.9f) << "x " << x;
  }
  const float spot = luma(at(0.0f, 0.0f)), around = luma(at(0.0f, -0.9f));
  EXPECT_GT(spot, around * 0.8f) << "the head pin's spot is a shallow mark";
}

}  // namespace

TEST_F(RenderTest, MenusDrawOverTheViewInAFewCalls) {
  bootToMenu(270, 480);
  renderer = std::make_unique<pf::Renderer>(*engine);
  ASSERT_TRUE(renderer->ok());
  renderer->drawEveryFrame = false;
  const Pixels p = frame();
  // The menu background hides the lane: deep blue at the sides.
  const pf::Vec3 side = p.mean(0.0f, 0.45f, 0.06f, 0.55f);
  EXPECT_GT(side.z, side.x * 1.5f) << "blue background";
  // The single player button: orange, the lettering on it white.
  const pf::Vec3 btn = p.mean(0.2f, 0.36f, 0.26f, 0.4f);
  EXPECT_GT(btn.x, 0.7f);
  EXPECT_GT(btn.x, btn.z * 2.0f) << "orange";
  EXPECT_GT(p.countNear(pf::Vec3(1.0f), 0.15f), 400) << "white lettering";
  const pf::RenderStats& s = renderer->stats();
  EXPECT_GE(s.uiDrawCalls, 1);
  EXPECT_LE(s.uiDrawCalls, 20);

  // In game the term banner shows over the lane in its own colours.
  runOk(startSingle("Alice") + "bowl 10\nwait 0.35\n");
  const Pixels g = frame();
  const pf::Vec3 banner = g.mean(0.25f, 0.42f, 0.75f, 0.5f);
  EXPECT_GT(banner.x, banner.z * 1.5f) << "the strike banner is fiery";
  EXPECT_LE(renderer->stats().uiDrawCalls, 20);
}
