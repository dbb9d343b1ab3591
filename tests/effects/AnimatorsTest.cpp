// The animation and display components against their formulas.
#include <gtest/gtest.h>

#include "SceneFixture.h"

#include <cmath>
#include <memory>

#include "effects/ExtensionMethods.h"
#include "effects/bobAnimObjects.h"
#include "effects/pingPongAnimObjects.h"
#include "effects/uiAnimator.h"
#include "effects/uiGradient.h"
#include "effects/uiTabAnimate.h"
#include "game/mainScript.h"
#include "game/registerGame.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/RectTransform.h"

namespace {

// Checks component results in two ways. Idle offsets and gradient colours are computed by calling
// methods on bare local objects, with the time or the vertices passed in. The menu element, tab
// and extension helper tests load a small JSON scene and read the nodes afterwards, the first two
// also stepping frames. The menu test drives its components through static fields of mainScript,
// so those values must be in place before the scene loads and be put back when the test ends.
constexpr float PI = 3.14159265f;

// The animators are game components: register them before the scene loads.
std::unique_ptr<pf::Engine> openGameScene(const std::string& nodes) {
  registerGameComponents();
  return openScene(nodes);
}

// Resets in the destructor, so the shared static values are restored however the test leaves its
// scope. Declared before the engine in a test, it is destroyed after it, and the scene is gone by
// the time the values change.
struct Statics {
  ~Statics() { mainScript::resetStatics(); }
};

}  // namespace

// Passes the time straight to offsetAt, so no scene or clock is involved. The ping-pong rows work
// out as W minus half the distance when flipped, with the sign turned when not: at speed 1,
// distance 10 and t 10, W is 10 and the offset is 10 - 5 = 5.
TEST(Animators, IdleMotionOffsets) {
  struct Case { bool pingPong, flipped; float speed, distance; double t; float want; const char* why; };
  const Case cases[] = {
      {false, false, PI / 2, 2, 1.0, -1.0f, "bob: sin(pi/2) x 2 x 0.5, not flipped goes down"},
      {false, true, PI / 2, 2, 1.0, 1.0f, "bob flipped goes up"},
      {false, false, 30, 10, 0.0, 0.0f, "bob starts at its start position"},
      {true, true, 30, 10, 0.0, -5.0f, "ping-pong at t 0 flipped: W = 0, minus half the distance"},
      {true, false, 30, 10, 0.0, 5.0f, "ping-pong at t 0 not flipped"},
      {true, true, 1, 10, 10.0, 5.0f, "ping-pong at its peak (W = L)"},
      {true, true, 1, 10, 25.0, 0.0f, "ping-pong halfway down"},
  };
  for (const Case& c : cases) {
    float got;
    if (c.pingPong) {
      pingPongAnimObjects p;
      p.isFlipped = c.flipped;
      p.speed = c.speed;
      p.distance = c.distance;
      got = p.offsetAt(c.t);
    } else {
      bobAnimObjects b;
      b.isFlipped = c.flipped;
      b.speedVal = c.speed;
      b.distanceVal = c.distance;
      got = b.offsetAt(c.t);
    }
    EXPECT_NEAR(got, c.want, 1e-4f) << c.why;
  }
}

TEST(Animators, MenuElementFollowsTheTransition) {
  Statics restore;
  // Must be set before the scene loads, because the elements are placed from these values without
  // a frame being run. The transition flag is off as well, which shows that the first placement
  // does not wait for it.
  mainScript::btnAnimValue = 1.0f;
  mainScript::gameNamePos = 1.0f;
  mainScript::bAnimateGui = false;
  auto e = openGameScene(R"([{"name": "C", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
      {"name": "Btn", "components": [{"type": "RectTransform", "anchoredPosition": [200, -100]}, {"type": "CanvasGroup"},
                                     {"type": "uiAnimator", "animX": true, "animY": true, "animAlpha": true}]},
      {"name": "Title", "components": [{"type": "RectTransform", "anchoredPosition": [50, -170]}, {"type": "CanvasGroup"},
                                       {"type": "uiAnimator", "isGameName": true, "animX": true}]}]}])");
  auto* btn = e->find("C/Btn")->get<pf::RectTransform>();
  auto* title = e->find("C/Title")->get<pf::RectTransform>();
  // First placement uses the factor 1: at value 1 the element sits on its anchor.
  EXPECT_EQ(btn->anchoredPosition(), pf::Vec2(0, 0));
  EXPECT_EQ(title->anchoredPosition(), pf::Vec2(50, 0)) << "the title ignores animX";
  struct Case { float v; pf::Vec2 want; float alpha; };
  // During a transition the factor is 1.1, not 1, so elements overshoot their anchor: at 0.5, x is
  // 200 - 0.5 x 1.1 x 200 = 90, and at 1 it is 200 - 220 = -20. Alpha is simply 1 minus the value.
  const Case cases[] = {{0.0f, {200, -100}, 1.0f}, {0.5f, {90, -45}, 0.5f}, {1.0f, {-20, 10}, 0.0f}};
  mainScript::bAnimateGui = true;
  for (const Case& c : cases) {
    mainScript::btnAnimValue = c.v;
    mainScript::gameNamePos = c.v;
    e->frame();
    EXPECT_NEAR(btn->anchoredPosition().x, c.want.x, 1e-3f) << "value " << c.v;
    EXPECT_NEAR(btn->anchoredPosition().y, c.want.y, 1e-3f) << "value " << c.v;
    EXPECT_NEAR(e->find("C/Btn")->get<pf::CanvasGroup>()->alpha, c.alpha, 1e-4f);
    EXPECT_NEAR(title->anchoredPosition().y, -170.0f + c.v * 1.1f * 170.0f, 1e-3f);
  }
  // Outside a transition nothing moves.
  mainScript::bAnimateGui = false;
  // Would put the button at 200 - 66 = 134 if it were still followed; it has to stay at the -20
  // left by the last case.
  mainScript::btnAnimValue = 0.3f;
  e->frame();
  EXPECT_NEAR(btn->anchoredPosition().x, -20.0f, 1e-3f);
}

TEST(Animators, TabEasesInAgainWhenReEnabled) {
  auto e = openGameScene(R"([{"name": "Tab", "components": [{"type": "CanvasGroup"}, {"type": "uiTabAnimate", "forGroup": true}]}])");
  pf::Node* tab = e->find("Tab");
  auto* anim = tab->get<uiTabAnimate>();
  auto* group = tab->get<pf::CanvasGroup>();
  // Read before any frame has run: the group is already hidden after loading, so the tab cannot
  // flash at full alpha.
  EXPECT_EQ(group->alpha, 0.0f);
  for (int i = 0; i < 6; ++i) e->frame();
  const float mid = anim->value();
  EXPECT_GT(mid, 0.05f);
  EXPECT_LT(mid, 0.9f) << "0.4 s smoothing is still easing after 0.1 s";
  EXPECT_EQ(group->alpha, mid);
  // Off and on again with no frame between, so the return to 0 has to come from the enabling
  // itself and not from an update.
  tab->setActive(false);
  tab->setActive(true);
  EXPECT_EQ(anim->value(), 0.0f) << "starts again from 0";
  // 240 frames are 4 s, ten times the smoothing time, which leaves the eased value within the
  // tolerance of 1.
  for (int i = 0; i < 240; ++i) e->frame();
  EXPECT_NEAR(group->alpha, 1.0f, 1e-3f);
}

TEST(Animators, GradientGivesTopAndBottomTheirColours) {
  uiGradient g;
  const uint8_t top[4] = {255, 200, 0, 255}, bottom[4] = {10, 20, 30, 128};
  std::copy(top, top + 4, g.topColor);
  std::copy(bottom, bottom + 4, g.bottomColor);
  pf::UiVertex v[4];
  v[0].pos = {0, 10};
  v[1].pos = {5, 10};
  v[2].pos = {5, 30};
  v[3].pos = {0, 20};
  // The blend runs over the mesh's own height range, here y 10 to 30. Vertex 2 is the top,
  // vertices 0 and 1 the bottom, and vertex 3 at y 20 is exactly halfway.
  g.modifyMesh(v, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[2].color[k], top[k]);
    EXPECT_EQ(v[0].color[k], bottom[k]);
  }
  // Halfway up: each channel the truncated blend.
  EXPECT_EQ(v[3].color[0], static_cast<uint8_t>(10 + (255 - 10) * 0.5f));
  // 128 + 127 x 0.5 = 191.5, stored as 191; rounding to nearest would give 192 and fail.
  EXPECT_EQ(v[3].color[3], static_cast<uint8_t>(128 + (255 - 128) * 0.5f));
  g.modifyMesh(v, 0);  // an empty mesh is left alone
}

TEST(Animators, ExtensionHelpersReplaceOneComponent) {
  auto e = openGameScene(R"([{"name": "N", "position": [1, 2, 3], "children": [{"name": "UI", "components": [{"type": "RectTransform", "anchoredPosition": [4, 5], "sizeDelta": [6, 7]}]}]}])");
  pf::Node* n = e->find("N");
  ExtensionMethods::SetPositionY(n, 9);
  ExtensionMethods::AddPosition(n, 1, 1, 1);
  // From (1, 2, 3), setting y gives (1, 9, 3) and adding one to each axis gives (2, 10, 4), so x
  // and z survived the first call.
  EXPECT_EQ(n->worldPosition(), pf::Vec3(2, 10, 4));
  ExtensionMethods::SetLocalEulerAnglesZ(n, 30);
  EXPECT_NEAR(n->localEulerAngles().z, 30.0f, 1e-3f);
  ExtensionMethods::SetScaleX(n, 2);
  EXPECT_EQ(n->localScale, pf::Vec3(2, 1, 1));
  auto* r = e->find("N/UI")->get<pf::RectTransform>();
  ExtensionMethods::SetAnchoredPositionX(r, -1);
  ExtensionMethods::SetSizeDeltaY(r, 70);
  EXPECT_EQ(r->anchoredPosition(), pf::Vec2(-1, 5));
  EXPECT_EQ(r->sizeDelta(), pf::Vec2(6, 70));
  // Every call adds a trigger; the action hears the click.
  int clicks = 0;
  ExtensionMethods::AddEventTrigger(n, UiEventType::PointerClick, [&](pf::Vec2) { ++clicks; });
  // A null action still adds its trigger, and clicking that trigger below must do nothing.
  ExtensionMethods::AddEventTrigger(n, UiEventType::PointerClick, nullptr);
  int triggers = 0;
  // Walks the whole component list because both triggers sit on the same node.
  for (auto& c : n->components())
    if (auto* t = dynamic_cast<pf::EventTrigger*>(c.get())) {
      ++triggers;
      t->pointerClick();
    }
  EXPECT_EQ(triggers, 2);
  EXPECT_EQ(clicks, 1);
}
