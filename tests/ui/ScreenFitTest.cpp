// Every screen and overlay a player meets, at five screen shapes: no text
// leaves its rect or splits a word, no two tappable controls overlap, none
// leaves the screen, and the turn banner never covers the pins.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../online/OnlineFixture.h"
#include "platform/Camera.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiHandler.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/draw/TextLayout.h"
#include "platform/ui/draw/UiBatcher.h"

namespace {

constexpr float SLACK = 1.0f;  // canvas units of rounding a glyph may take
constexpr float READABLE_PX = 12.0f;  // the smallest label of a group, in screen pixels

// Walks from the node up to its root, putting each parent's name in front, so the result reads
// root first and has the same form as the paths the tap scripts use.
std::string pathOf(const pf::Node& n) {
  std::string p = n.name;
  for (const pf::Node* a = n.parent(); a; a = a->parent()) p = a->name + "/" + p;
  return p;
}

// The shared width and height are the nearer end minus the farther start, negative when the rects
// are apart. Both must exceed the margin: rects from 0 to 10 and from 9.5 to 20 share 0.5, which a
// margin of 1 forgives, and touching edges share 0, which passes even at margin 0.
bool overlaps(const pf::Rect& a, const pf::Rect& b, float margin) {
  return std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x) > margin &&
         std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y) > margin;
}

// The search starts at the parent, so a node does not count as its own ancestor.
bool isAncestor(const pf::Node* a, const pf::Node* n) {
  for (const pf::Node* p = n->parent(); p; p = p->parent())
    if (p == a) return true;
  return false;
}

class ScreenFit : public OnlineFixture {
 protected:
  std::vector<std::string> faults;
  std::vector<std::pair<pf::Node*, pf::Rect>> shownControls;  // what the last check() could tap
  int width = 0, height = 0;

  void walk(pf::Node& n, const std::function<void(pf::Node&)>& f) {
    if (!n.activeInHierarchy()) return;
    f(n);
    for (auto& c : n.children()) walk(*c, f);
  }
  void forEachNode(const std::function<void(pf::Node&)>& f) {
    for (auto& scene : engine->scenes())
      for (auto& root : scene->roots()) walk(*root, f);
  }
  bool onScreen(const pf::Rect& r) const {
    return r.w >= 1 && r.h >= 1 && r.x + r.w > 0 && r.y + r.h > 0 && r.x < static_cast<float>(width) && r.y < static_cast<float>(height);
  }
  bool insideScreen(const pf::Rect& r) const {
    return r.x >= -SLACK && r.y >= -SLACK && r.x + r.w <= static_cast<float>(width) + SLACK && r.y + r.h <= static_cast<float>(height) + SLACK;
  }
  void fault(const std::string& screen, const std::string& what) {
    faults.push_back(std::to_string(width) + "x" + std::to_string(height) + " " + screen + ": " + what);
  }

  /// The checks on whatever is on screen now.
  void check(const std::string& screen) {
    engine->frame();  // layout of the last change
    std::vector<std::pair<pf::Node*, pf::Rect>> controls;
    forEachNode([&](pf::Node& n) {
      if (pf::effectiveAlpha(n) < 0.02f) return;
      const pf::Rect sr = pf::screenRectOf(n);
      if (!onScreen(sr)) return;
      if (auto* t = n.get<pf::Text>(); t && t->isActiveAndEnabled() && !t->plainText().empty()) checkText(screen, *t);
      for (auto& c : n.components()) {
        auto* h = dynamic_cast<pf::UiHandler*>(c.get());
        if (!h || !h->isActiveAndEnabled()) continue;
        if (auto* s = dynamic_cast<pf::Selectable*>(h); s && !s->isInteractable()) continue;
        // Only what a tap can reach: the control is the one its centre hits.
        if (pf::uiSystem().handlerAt({sr.x + sr.w * 0.5f, sr.y + sr.h * 0.5f}) != h) continue;
        controls.emplace_back(&n, sr);
        if (!insideScreen(sr)) fault(screen, pathOf(n) + " leaves the screen");
        break;
      }
    });
    shownControls = controls;
    checkFitGroups(screen);
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j) {
        auto [a, ra] = controls[i];
        auto [b, rb] = controls[j];
        if (isAncestor(a, b) || isAncestor(b, a)) continue;
        if (overlaps(ra, rb, 1.0f)) fault(screen, pathOf(*a) + " overlaps " + pathOf(*b));
      }
  }

  /// The labels of a fit group on screen are drawn at one size; authored ones
  /// (typed names, with mark-up off, may be long enough to need the smallest
  /// size and a cut) at a readable one.
  void checkFitGroups(const std::string& screen) {
    pf::UiBatcher drawn;
    drawn.build(width, height);
    std::map<std::string, std::vector<const pf::Text*>> groups;
    forEachNode([&](pf::Node& n) {
      if (auto* t = n.get<pf::Text>(); t && !t->fitGroup.empty() && drawn.drawnFontSize(*t) > 0)
        groups[t->fitGroup].push_back(t);
    });
    for (const auto& [group, texts] : groups) {
      const int size = drawn.drawnFontSize(*texts.front());
      const float px = static_cast<float>(size) * texts.front()->node()->getInParent<pf::Canvas>()->scaleFactor();
      if (texts.front()->richText && px < READABLE_PX)
        fault(screen, group + " labels are " + std::to_string(px) + " px high");
      for (const pf::Text* t : texts)
        if (drawn.drawnFontSize(*t) != size)
          fault(screen, "\"" + t->plainText() + "\" is drawn at " + std::to_string(drawn.drawnFontSize(*t)) + ", \"" +
                            texts.front()->plainText() + "\" beside it at " + std::to_string(size));
    }
  }

  // Lays the text out afresh in its own rect and compares the measured size with that rect, both
  // in canvas units. This finds overflow that a look at the node's rect alone would miss.
  void checkText(const std::string& screen, const pf::Text& t) {
    const pf::Node& n = *t.node();
    const auto* rt = n.get<pf::RectTransform>();
    const auto* canvas = n.getInParent<pf::Canvas>();
    if (!rt || !canvas) return;
    const pf::Vec2 size = rt->size();
    // The layout rect is relative to the pivot: a 200 x 50 label with its pivot in the middle gets
    // the rect -100, -25, 200, 50.
    const pf::TextLayoutInput in =
        pf::layoutInputOf(t, {-size.x * rt->pivot.x, -size.y * rt->pivot.y, size.x, size.y}, canvas->scaleFactor());
    pf::TextLayoutResult r;
    pf::layoutText(in, r);
    const std::string what = pathOf(n) + " \"" + t.plainText() + "\"";
    if (r.wordBroken) fault(screen, what + " splits a word");
    if (r.width > size.x + SLACK)
      fault(screen, what + " is " + std::to_string(r.width) + " wide in " + std::to_string(size.x));
    if (r.height > size.y + SLACK)
      fault(screen, what + " is " + std::to_string(r.height) + " high in " + std::to_string(size.y));
    // A button's label keeps clear of the button's icon.
    if (const pf::Node* icon = n.parent() ? n.parent()->find("Icon") : nullptr; icon && icon != &n && icon->activeInHierarchy()) {
      // These rects are screen pixels, not canvas units. The label's whole rect counts, not just
      // its glyphs, so even a short text must have a rect that stays off the icon.
      const pf::Rect a = pf::screenRectOf(n), b = pf::screenRectOf(*icon);
      if (overlaps(a, b, 0.5f)) fault(screen, what + " runs into its icon");
    }
  }

  /// An opened tip bubble, fully shown, covers no control but the button that opened it.
  void checkBubble(const std::string& screen, const std::string& bubble, const std::string& button) {
    check(screen);
    pf::Node* b = engine->find(bubble);
    const pf::Rect r = pf::screenRectOf(*b);
    if (!insideScreen(r)) fault(screen, bubble + " leaves the screen");
    for (auto [n, cr] : shownControls)
      if (pathOf(*n) != button && overlaps(r, cr, 1.0f)) fault(screen, bubble + " covers " + pathOf(*n));
  }

  /// The pins' rectangle on screen, pixels.
  pf::Rect pinsOnScreen() {
    // Projects the top and bottom points of the ten pins through the game camera and takes the box
    // around them.
    pf::Camera* cam = game().cameraObjCamera;
    const pf::Mat4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
    // The bounds start inside out, so the first point sets all four.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < 10; ++i)
      for (pf::Node* p : {game().pinTopPoint[i], game().pinBottomPoint[i]}) {
        const pf::Vec4 c = vp * pf::Vec4(p->worldPosition(), 1.0f);
        // Dividing by w gives -1 to 1 across the view, which is then mapped to pixels: 0.5 on a
        // 540 wide screen becomes 0.75 * 540 = 405. The y axis is not flipped, as screen rects
        // also count upwards.
        const float x = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(width);
        const float y = (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(height);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    // The points carry no pin width, so the box is widened by 4 pixels on either side.
    return {x0 - 4, y0, x1 - x0 + 8, y1 - y0};
  }
  /// The turn banner, shown, names `name` in view and clear of the pins.
  void checkBanner(const std::string& screen, const std::string& name) {
    pf::Node* banner = engine->find("Canvas/AllParent/InGame/CurTurnDisplay");
    const pf::Rect r = pf::screenRectOf(*banner);
    // Reported at once by the test framework, while the two checks below go to the fault list.
    EXPECT_EQ(text(*engine, "Canvas/AllParent/InGame/CurTurnDisplay/Name"), name) << screen;
    if (!insideScreen(r)) fault(screen, "the turn banner is not fully in view");
    if (overlaps(r, pinsOnScreen(), 0.0f)) fault(screen, "the turn banner covers the pins");
  }

  /// Each ball has its own box inside its frame's box: two a frame, three in the tenth.
  void checkBallBoxes(const std::string& screen) {
    const std::string card = "Canvas/AllParent/InGame/ScorecardParent/Scorecard/";
    for (int k = 0; k < 21; ++k) {
      // Balls 0 to 17 fall two to a frame; 18, 19 and 20 all land in frame index 9, as 20 / 2 = 10
      // is capped.
      const int frame = std::min(k / 2, 9);
      const pf::Rect box = pf::screenRectOf(*engine->find(card + "BallBox" + std::to_string(k)));
      const pf::Rect outer = pf::screenRectOf(*engine->find(card + "FrameBox" + std::to_string(frame)));
      if (box.x < outer.x || box.x + box.w > outer.x + outer.w || box.y < outer.y || box.y + box.h > outer.y + outer.h)
        fault(screen, "ball box " + std::to_string(k) + " leaves frame " + std::to_string(frame + 1));
      // Only neighbours are compared; a box in another frame is already held apart by the frame
      // check above.
      if (k > 0) {
        const pf::Rect prev = pf::screenRectOf(*engine->find(card + "BallBox" + std::to_string(k - 1)));
        if (overlaps(prev, box, 0.0f)) fault(screen, "ball boxes " + std::to_string(k - 1) + " and " + std::to_string(k) + " overlap");
      }
    }
  }

  /// The chooser's ring, when shown, goes round the chosen ball as the
  /// carousel camera draws it into its picture, and not far outside it.
  void checkBallRing(const std::string& screen) {
    mainScript& m = game();
    const pf::Node* ring = m.ballSelectedObj;
    const int sel = m.saveData.selectedBall[static_cast<size_t>(m.currentTurn)];
    const pf::Node* ball = m.ballSelBallsTransArray[static_cast<size_t>(((sel % 8) + 8) % 8)];
    if (!ring->activeInHierarchy()) return fault(screen, "the ring on the chosen ball is hidden");
    const pf::Camera& cam = *m.cameraBallSelectCamera;
    const pf::Rect pic = pf::screenRectOf(*m.ballSelRawImgRectTrans->node());
    // The camera draws into a square target shown in a square picture; a
    // headless run has no target, so the picture's shape stands for it.
    const pf::Mat4 vp =
        glm::perspective(glm::radians(cam.fieldOfView), pic.w / pic.h, 0.3f, 30.0f) * cam.worldToCameraMatrix();
    auto toScreen = [&](pf::Vec3 w) {
      const pf::Vec4 c = vp * pf::Vec4(w, 1.0f);
      return pf::Vec2(pic.x + (c.x / c.w * 0.5f + 0.5f) * pic.w, pic.y + (c.y / c.w * 0.5f + 0.5f) * pic.h);
    };
    // The outline of a sphere seen from D away lies r·D/√(D²−r²) off its centre, across the view.
    const pf::Vec3 centre = ball->worldPosition();
    const float r = ball->localScale.x, dist = glm::length(centre - cam.node()->worldPosition());
    const float off = r * dist / std::sqrt(dist * dist - r * r);
    const pf::Vec2 c = toScreen(centre);
    const float ballR =
        std::max(glm::length(toScreen(centre + cam.node()->worldRotation() * pf::Vec3(off, 0.0f, 0.0f)) - c),
                 glm::length(toScreen(centre + cam.node()->up() * off) - c));
    const pf::Rect rr = pf::screenRectOf(*ring);
    const pf::Vec2 rc(rr.x + rr.w * 0.5f, rr.y + rr.h * 0.5f);
    const float inner = std::min(rr.w, rr.h) * 0.5f * (53.5f / 64.0f);  // the ring sprite's inner edge
    if (glm::length(rc - c) + ballR > inner + SLACK)
      fault(screen, "the chosen ball (radius " + std::to_string(ballR) + ") bulges out of its ring (inner radius " +
                        std::to_string(inner) + ")");
    if (inner > ballR * 1.25f) fault(screen, "the ring is far outside the chosen ball");
  }

  void tour(int w, int h);
};

// One launch, logo to game over.
void ScreenFit::tour(int w, int h) {
  width = w;
  height = h;
  FakeScores server;
  std::vector<int> counts;
  for (int i = 0; i < 25; ++i) counts.push_back(900 - 7 * i);
  server.answer(tableOf(counts));
  useServer(server.url());
  boot(w, h);
  runOk("wait 1.5\n");
  check("logo");
  runOk("wait 2.5\n");
  check("loading");
  runOk("wait 8\n");
  check("main menu");
  // The menu's bubbles float over the background and under every screen.
  EXPECT_LT(engine->find("Canvas/BG")->siblingIndex(), engine->find("Canvas/menuParticle")->siblingIndex());
  EXPECT_LT(engine->find("Canvas/menuParticle")->siblingIndex(), engine->find("Canvas/AllParent")->siblingIndex());
  runOk("tap Canvas/AllParent/MainMenu/PassNPlayBtn\nwait 1\n");
  check("mode select");
  const std::string names =
      "type Canvas/AllParent/EnterName/NamePlayer1 Maximilian12\n"
      "type Canvas/AllParent/EnterName/NamePlayer2 Björn\n"
      "type Canvas/AllParent/EnterName/NamePlayer3 WWWWWWWWWWWW\n"
      "type Canvas/AllParent/EnterName/NamePlayer4 Zoë\n";
  runOk("tap Canvas/AllParent/ModeSelect/4PlayersBtn\nwait 1\n" + names);
  check("name entry");
  runOk("tap Canvas/AllParent/EnterName/RulesBtn\nwait 1\n");
  check("rules");
  runOk("tap Canvas/AllParent/Rules/BackBtn\nwait 1\ntap Canvas/AllParent/EnterName/BackBtn\nwait 1\n"
        "tap Canvas/AllParent/ModeSelect/BackBtn\nwait 1\ntap Canvas/AllParent/MainMenu/ButtonsParent/StatsBtn\nwait 1\n");
  check("stats");
  runOk("tap Canvas/AllParent/Stats/BackBtn\nwait 1\ntap Canvas/AllParent/MainMenu/ButtonsParent/SettingsBtn\nwait 1\n");
  check("settings, controls");
  const std::string spin = "Canvas/AllParent/Settings/Box/Groups/Group0/";
  runOk("tap " + spin + "SpinTooltipBtn1\nwait 1\n");
  checkBubble("settings, first tip", spin + "SpinTooltip1", spin + "SpinTooltipBtn1");
  runOk("tap " + spin + "SpinTooltipBtn2\nwait 1\n");
  checkBubble("settings, second tip", spin + "SpinTooltip2", spin + "SpinTooltipBtn2");
  runOk("tap " + spin + "SpinTooltipBtn2\nwait 1\n");
  runOk("tap Canvas/AllParent/Settings/Box/Groups/TabGroup/TabBtn1\nwait 1\n");
  check("settings, sound");
  runOk("tap Canvas/AllParent/Settings/BackBtn\nwait 1\ntap Canvas/AllParent/MainMenu/ButtonsParent/AboutBtn\nwait 1\n");
  check("about");
  std::string taps;
  for (int i = 0; i < 11; ++i) taps += "tap Canvas/AllParent/About/BG/TextGroup/Version\n";
  runOk(taps + "wait 1\ntype Canvas/AllParent/Console/BG/Group/InputCmdField fps\n"
               "tap Canvas/AllParent/Console/BG/Group/EnterBtn\nwait 1\n");
  check("console");
  runOk("tap Canvas/AllParent/Console/BG/BackBtn\nwait 1\ntap Canvas/AllParent/About/BackBtn\nwait 1\n");
  openHighScores();
  check("high scores");
  runOk("tap Canvas/AllParent/HighScores/BackBtn\nwait 1\n");

  // Four people: the card, the hand-over and whose turn it is.
  runOk("tap Canvas/AllParent/MainMenu/PassNPlayBtn\nwait 1\ntap Canvas/AllParent/ModeSelect/4PlayersBtn\nwait 1\n" + names + "tap Canvas/AllParent/EnterName/StartGameBtn\nwait 1\n");
  check("tips");
  runOk("tap Canvas/AllParent/Tips/ContinueBtn\nwait 1\n");
  check("help");
  runOk("press " + std::to_string(w / 2) + " " + std::to_string(h / 2) + "\nrelease\nwait 1\n");
  check("in game");
  checkBanner("in game", "Maximilian12");
  // The card's arrow sweeps up beneath the banner as the card closes, not across it.
  EXPECT_GT(engine->find("Canvas/AllParent/InGame/CurTurnDisplay")->siblingIndex(),
            engine->find("Canvas/AllParent/InGame/ScorecardParent")->siblingIndex());
  runOk("bowl 7\nbowl 2\nwait 0.5\n");
  check("scorecard");
  checkBallBoxes("scorecard");
  runOk("press " + std::to_string(w / 2) + " " + std::to_string(h / 5) + "\nrelease\nwait 1\n");
  check("hand-over");
  checkBanner("hand-over", "Björn");
  runOk("back\nwait 1\n");
  check("pause");
  runOk("tap Canvas/AllParent/Pause/SelectBallBtn\nwait 1.5\n");
  check("ball select");
  EXPECT_FALSE(engine->find("Canvas/AllParent/BallSelect/BallsParent/Selected")->activeSelf())
      << "random ball shows the tick, not a ring";
  runOk("tap Canvas/AllParent/BallSelect/RandomToggle\nwait 1\n");
  checkBallRing("ball select");
  runOk("tap Canvas/AllParent/BallSelect/OkBtn\nwait 1\nback\nwait 1\ntap Canvas/AllParent/Pause/MainMenuBtn\nwait 1\n");
  check("message box");
  mainScript::startupCounter = 3;  // as on a third launch: leaving the game asks for a rating
  runOk("tap Canvas/AllParent/MessageBox/BG/Buttons/Btn2\nwait 2\n");
  check("rate prompt");
  runOk("back\nwait 1\n");

  // One player to the results.
  std::string game = startSingle("Alice", false);
  runOk(game + "bowl 3\n");
  check("one player");
  if (onScreen(pf::screenRectOf(*engine->find("Canvas/AllParent/InGame/CurTurnDisplay"))))
    fault("one player", "the hidden turn banner is in view");
  game = "bowl 7\n";
  for (int k = 0; k < 11; ++k) game += "bowl 10\n";
  runOk(game + "wait 4\n");
  check("game over");
  for (const auto& f : faults) ADD_FAILURE() << f;
}

}  // namespace

// Each shape runs the whole tour from its own launch: 9:16 at two sizes, 1:2, 3:4 and one
// landscape.
TEST_F(ScreenFit, Phone540x960) { tour(540, 960); }
TEST_F(ScreenFit, Phone720x1280) { tour(720, 1280); }
TEST_F(ScreenFit, TallPhone1080x2160) { tour(1080, 2160); }
TEST_F(ScreenFit, Tablet768x1024) { tour(768, 1024); }
TEST_F(ScreenFit, Landscape1280x720) { tour(1280, 720); }
