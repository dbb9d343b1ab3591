// UI pointer and keyboard events, driven through the engine's input queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiSystem.h"

namespace {

using pf::Vec2;

// 540x960 screen at canvas scale 1: canvas point (0, 0) is pixel (270, 480).
constexpr Vec2 MID{270, 480};

// Fixture for tests that build a scene from JSON text, queue input, run a frame so the UI acts on
// it, and then read component state or ask what lies under a point. open must run first, since
// input and the pointer helpers dereference engine_.
class UiEvents : public ::testing::Test {
 protected:
  // Wraps canvasChildren, a JSON array, in a Canvas node named "C", so the paths used by tests
  // start with "C/". moreRoots is spliced in right after that node's closing brace and therefore
  // has to begin with a comma.
  void open(const std::string& canvasChildren, const std::string& moreRoots = "") {
    pf::registerPlatformComponents();
    engine_ = std::make_unique<pf::Engine>(pf::EngineOptions{});
    std::string err;
    auto s = engine_->parseScene("t",
                                 R"({"nodes": [{"name": "C", "components": [{"type": "Canvas"}], "children": )" +
                                     canvasChildren + "}" + moreRoots + "]}",
                                 err);
    // A failed ASSERT returns from open only; the calling test carries on, with an engine that has
    // no scene.
    ASSERT_TRUE(s) << err;
    engine_->addScene(std::move(s), pf::LoadMode::Single);
    // Runs one frame before any input, so tests start from a scene that has already updated once.
    engine_->frame();
  }
  // Uses EXPECT because gtest's fatal assertions need a void function. A wrong path is therefore
  // recorded as a failure and null is returned, which callers that chain a call onto the result
  // would dereference.
  pf::Node* node(const std::string& path) {
    pf::Node* n = engine_->find(path);
    EXPECT_TRUE(n) << path;
    return n;
  }
  template <class T>
  T* comp(const std::string& path) {
    pf::Node* n = node(path);
    return n ? n->get<T>() : nullptr;
  }
  pf::Input& input() { return engine_->input(); }
  // The comma operator queues the event first and then runs the frame that handles it. As down and
  // up each run a frame, a tap spans two; tests that need several events in one frame push to
  // input() directly.
  void down(Vec2 p) { input().pushPointerDown(p), engine_->frame(); }
  void moveTo(Vec2 p) { input().pushPointerMove(p), engine_->frame(); }
  void up(Vec2 p) { input().pushPointerUp(p), engine_->frame(); }
  void tap(Vec2 p) { down(p), up(p); }
  // Names the node that hitTest picks, which is the handler where there is one and may be an
  // ancestor of the graphic under the point. A miss becomes "(none)", so a comparison never
  // touches a null node.
  std::string hitName(Vec2 p) {
    pf::Node* n = pf::uiSystem().hitTest(p);
    return n ? n->name : "(none)";
  }

  std::unique_ptr<pf::Engine> engine_;
};

// A node with a 100x100 (or given) rect at canvas position x, y and extra components.
std::string box(const std::string& name, int x, int y, const std::string& comps = R"({"type": "Image"})",
                const std::string& extra = "", int w = 100, int h = 100) {
  // extra lands directly before the "components" key, so a non-empty value must end with a comma;
  // comps may hold several objects separated by commas. With the default size, box("Side", 200, 0)
  // covers pixels x 420..520 and y 430..530.
  return R"({"name": ")" + name + R"(", )" + extra + R"("components": [{"type": "RectTransform", "anchoredPosition": [)" +
         std::to_string(x) + ", " + std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + ", " +
         std::to_string(h) + "]}, " + comps + "]}";
}

TEST_F(UiEvents, TopMostVisibleTargetIsHit) {
  open("[" + box("Under", 0, 0) + ", " + box("Over", 0, 0) + ", " +
       box("Flat", 0, 0, R"({"type": "Image"})", R"("scale": [0, 1, 1], )") + ", " +
       box("Hidden", 0, 0, R"({"type": "Image"})", R"("active": false, )") + ", " +
       box("Label", 0, 0, R"({"type": "Text", "text": "HI"})") + ", " +
       box("NoTarget", 0, 0, R"({"type": "Image", "raycastTarget": false})") + ", " +
       box("Side", 200, 0) + "]");
  // Later siblings are on top; zero scale, inactive, plain text and non-targets let the pointer through.
  EXPECT_EQ(hitName(MID), "Over");
  EXPECT_EQ(hitName(MID + Vec2(200, 0)), "Side");
  EXPECT_EQ(hitName(MID + Vec2(0, 300)), "(none)");
  // No frame runs between this call and the next hit test, so the change of active state has to
  // count at once.
  node("C/Over")->setActive(false);
  EXPECT_EQ(hitName(MID), "Under");
}

TEST_F(UiEvents, HigherSortOrderCanvasWinsOverSceneOrder) {
  open("[" + box("Low", 0, 0) + "]",
       R"(, {"name": "C2", "components": [{"type": "Canvas", "sortOrder": -1}], "children": [)" + box("Lower", 0, 0) +
           R"(]}, {"name": "C3", "components": [{"type": "Canvas", "sortOrder": 1}], "children": [)" +
           box("High", 0, 0) + "]}");
  // All three boxes share one spot. C2 comes after C in the scene yet has sortOrder -1, so once C3
  // is off, "Low" on the default order must still win over "Lower".
  EXPECT_EQ(hitName(MID), "High");
  node("C3")->setActive(false);
  EXPECT_EQ(hitName(MID), "Low");
}

TEST_F(UiEvents, HandlerIsFoundOnAnAncestor) {
  // Btn has no graphic of its own; its child Face supplies the surface that the pointer can hit.
  open("[" + box("Btn", 0, 0, R"({"type": "Button"})", R"("children": [)" + box("Face", 0, 0) + "], ") + "]");
  // raycastGraphic reports the graphic itself, while hitTest climbs from there to the nearest node
  // that handles pointer events.
  EXPECT_EQ(pf::uiSystem().raycastGraphic(MID)->name, "Face");
  EXPECT_EQ(hitName(MID), "Btn");
  int clicks = 0;
  comp<pf::Button>("C/Btn")->addListener([&] { ++clicks; });
  tap(MID);
  EXPECT_EQ(clicks, 1);
  // A disabled handler is skipped, so the press reaches nothing that clicks.
  comp<pf::Button>("C/Btn")->setEnabled(false);
  // With no enabled handler left on the way up, hitTest falls back to the graphic.
  EXPECT_EQ(hitName(MID), "Face");
  tap(MID);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiEvents, GroupsBlockRaycastsAndInteraction) {
  open("[" + box("Back", 0, 0, R"({"type": "Button"}, {"type": "Image"})") + ", " +
       box("Group", 0, 0, R"({"type": "CanvasGroup"})",
           R"("children": [)" + box("Front", 0, 0, R"({"type": "Button"}, {"type": "Image"})") + "], ") +
       "]");
  // Neither counter is reset between the stages, so each expectation is a running total.
  int back = 0, front = 0;
  comp<pf::Button>("C/Back")->addListener([&] { ++back; });
  comp<pf::Button>("C/Group/Front")->addListener([&] { ++front; });
  auto* group = comp<pf::CanvasGroup>("C/Group");

  tap(MID);
  EXPECT_EQ(front, 1);
  // Not interactable: the front button still takes the tap but does nothing.
  group->interactable = false;
  // Pressed and released in separate steps so that the pressed state can be read in between.
  down(MID);
  EXPECT_FALSE(comp<pf::Button>("C/Group/Front")->isPressed());
  up(MID);
  EXPECT_EQ(front, 1);
  // Zero here shows that the group still swallows the tap instead of letting it through to Back.
  EXPECT_EQ(back, 0);
  // Not blocking raycasts: the tap passes through to the button behind.
  group->interactable = true;
  group->blocksRaycasts = false;
  tap(MID);
  EXPECT_EQ(front, 1);
  EXPECT_EQ(back, 1);
}

TEST_F(UiEvents, ClickNeedsReleaseOnTheSameHandlerWithoutADrag) {
  // A covers pixel y 430..530, B just above it from 535.
  open("[" + box("A", 0, 0, R"({"type": "Button"}, {"type": "Image"})", "", 300, 100) + ", " +
       box("B", 0, 105, R"({"type": "Button"}, {"type": "Image"})") + "]");
  int a = 0, b = 0;
  comp<pf::Button>("C/A")->addListener([&] { ++a; });
  comp<pf::Button>("C/B")->addListener([&] { ++b; });
  // A spans pixels x 120..420, so in the third row 11 pixels sideways stays over A and only the
  // drag distance cancels the click. The last row moves just 8 pixels, from y 528 on A to y 536 on
  // B, so there it is the change of handler that cancels it.
  struct Row {
    const char* what;
    Vec2 press, release;  // relative to MID
    int clicksOnA;
  } rows[] = {
      {"still", {0, 0}, {0, 0}, 1},
      {"within threshold", {0, 0}, {9, 0}, 1},
      {"past threshold, still over A", {0, 0}, {11, 0}, 0},
      {"within threshold but over B", {0, 48}, {0, 56}, 0},
  };
  for (const Row& r : rows) {
    a = 0;
    down(MID + r.press);
    EXPECT_TRUE(comp<pf::Button>("C/A")->isPressed()) << r.what;
    moveTo(MID + r.release);
    up(MID + r.release);
    EXPECT_EQ(a, r.clicksOnA) << r.what;
    EXPECT_FALSE(comp<pf::Button>("C/A")->isPressed()) << r.what;
  }
  // b is never reset in the loop, so this covers every row: a press that began on A must not click
  // B.
  EXPECT_EQ(b, 0);
  // Down and up inside one frame still click.
  a = 0;
  input().pushPointerDown(MID);
  input().pushPointerUp(MID);
  engine_->frame();
  EXPECT_EQ(a, 1);
}

TEST_F(UiEvents, ToggleFlipsOnClickAndNotifiesOnlyOnChange) {
  open("[" + box("T", 0, 0, R"({"type": "Toggle", "graphic": "Check"}, {"type": "Image"})",
                 R"("children": [{"name": "Check"}], )") +
       "]");
  auto* t = comp<pf::Toggle>("C/T");
  pf::Node* check = node("C/T/Check");
  EXPECT_FALSE(check->activeSelf());  // off at start hides the checkmark
  std::vector<bool> seen;
  t->addListener([&](bool on) { seen.push_back(on); });

  tap(MID);
  EXPECT_TRUE(t->isOn());
  EXPECT_TRUE(check->activeSelf());
  EXPECT_EQ(seen, std::vector<bool>{true});
  // Already on, so setting the same value must not call the listener.
  t->setIsOn(true);
  EXPECT_EQ(seen.size(), 1u);
  // The checkmark still follows the value; only the listeners are skipped.
  t->setIsOnWithoutNotify(false);
  EXPECT_FALSE(check->activeSelf());
  EXPECT_EQ(seen.size(), 1u);
  t->interactable = false;
  tap(MID);
  EXPECT_FALSE(t->isOn());
}

TEST_F(UiEvents, SliderFollowsPressAndDrag) {
  // 200 wide from pixel x 170 to 370, range 0..10.
  open("[" + box("S", 0, 0, R"({"type": "Slider", "maxValue": 10, "fillRect": "Fill"}, {"type": "Image"})",
                 R"("children": [{"name": "Fill", "components": [{"type": "RectTransform"}]}], )", 200, 40) +
       "]");
  auto* s = comp<pf::Slider>("C/S");
  std::vector<float> seen;
  s->addListener([&](float v) { seen.push_back(v); });

  // 50 of the 200 pixels from the left edge: 50 / 200 * 10 = 2.5. The later move to x 320 gives
  // 150 / 200 * 10 = 7.5.
  down({220, 480});
  EXPECT_NEAR(s->value(), 2.5f, 1e-4);
  moveTo({320, 500});  // a drag may leave the rect vertically
  EXPECT_NEAR(s->value(), 7.5f, 1e-4);
  // Far beyond the right edge, so the value is clamped to the maximum.
  moveTo({900, 480});
  EXPECT_EQ(s->value(), 10.0f);
  moveTo({901, 480});  // already at the end: no change, no listener
  up({901, 480});
  // One call each for 2.5, 7.5 and 10.
  EXPECT_EQ(seen.size(), 3u);
  // The fill is sized through its right anchor, which holds the value as a fraction of the range:
  // 1 at 10 and 0 at 0.
  EXPECT_EQ(comp<pf::RectTransform>("C/S/Fill")->anchorMax.x, 1.0f);

  s->setValue(-4);
  EXPECT_EQ(s->value(), 0.0f);
  EXPECT_EQ(comp<pf::RectTransform>("C/S/Fill")->anchorMax.x, 0.0f);
}

TEST_F(UiEvents, InputFieldEditsByCodePointWithinTheLimit) {
  open("[" + box("F", 0, 0, R"({"type": "InputField", "characterLimit": 5, "textComponent": "Shown", "placeholder": "Hint"}, {"type": "Image"})",
                 R"("children": [{"name": "Shown", "components": [{"type": "Text"}]}, {"name": "Hint"}], )") +
       ", " + box("Elsewhere", 0, 300) + "]");
  auto* f = comp<pf::InputField>("C/F");
  auto* shown = comp<pf::Text>("C/F/Shown");
  std::vector<std::string> ended;
  int changes = 0;
  f->onEndEdit.add([&](const std::string& s) { ended.push_back(s); });
  f->onValueChanged.add([&](const std::string&) { ++changes; });
  EXPECT_TRUE(node("C/F/Hint")->activeSelf());

  // Queued ahead of the tap's press, so it is handled while no field has focus and is lost, even
  // though both arrive in the same frame.
  input().pushText("ignored before focus");
  tap(MID);
  EXPECT_TRUE(f->isFocused());
  EXPECT_TRUE(input().keyboardRequested);
  EXPECT_EQ(f->text(), "");

  input().pushText("Zo\xC3\xAB\xF0\x9F\x8E\xB3<b>");  // 'Zoë', a 4-byte emoji, then mark-up cut by the limit
  engine_->frame();
  // The limit counts code points, not bytes: Z, o, ë, the emoji and "<" make five, though they
  // take nine bytes.
  EXPECT_EQ(f->text(), "Zo\xC3\xAB\xF0\x9F\x8E\xB3<");
  EXPECT_EQ(shown->text(), f->text());
  // Rich text has to be off on the display, or a typed "<" could be read as the start of a tag.
  EXPECT_FALSE(shown->richText);
  EXPECT_FALSE(node("C/F/Hint")->activeSelf());

  // Each backspace removes a whole code point: first "<", then all four bytes of the emoji.
  input().pushBackspace();
  input().pushBackspace();
  engine_->frame();
  EXPECT_EQ(f->text(), "Zo\xC3\xAB");
  input().pushText("\xFF\n!");  // a broken byte and a newline are dropped
  engine_->frame();
  EXPECT_EQ(f->text(), "Zo\xC3\xAB!");
  // One change per frame that edited the text: the typing, the two backspaces together, and the
  // "!".
  EXPECT_EQ(changes, 3);

  input().pushReturn();
  engine_->frame();
  EXPECT_FALSE(f->isFocused());
  EXPECT_FALSE(input().keyboardRequested);
  EXPECT_EQ(ended, std::vector<std::string>{"Zo\xC3\xAB!"});

  // Typing needs focus; a press elsewhere ends editing too.
  input().pushText("x");
  engine_->frame();
  EXPECT_EQ(f->text(), "Zo\xC3\xAB!");
  tap(MID);
  tap(MID + Vec2(0, 300));
  EXPECT_FALSE(f->isFocused());
  // The second edit ended without any typing, and onEndEdit is still called.
  EXPECT_EQ(ended.size(), 2u);
}

TEST_F(UiEvents, EventsOfOneSlowFrameActInTheOrderTheyHappened) {
  open("[" + box("F", 0, 0, R"({"type": "InputField", "textComponent": "Shown"}, {"type": "Image"})",
                 R"("children": [{"name": "Shown", "components": [{"type": "Text"}]}], )") +
       ", " + box("G", 0, 300, R"({"type": "InputField"}, {"type": "Image"})") + "]");
  auto* f = comp<pf::InputField>("C/F");
  auto* g = comp<pf::InputField>("C/G");
  int changes = 0;
  f->onValueChanged.add([&](const std::string&) { ++changes; });
  // Typed before the tap: no field; the tap focuses; typed after it: kept,
  // one change for the run of keys.
  input().pushText("lost");
  // The second argument is the event's age, so the press is older than the release that follows
  // it.
  input().pushPointerDown(MID, 0.08f);
  input().pushPointerUp(MID, 0.06f);
  input().pushText("Bo");
  input().pushBackspace();
  input().pushText("ob");
  engine_->frame();
  EXPECT_TRUE(f->isFocused());
  // "Bo" loses its "o" to the backspace, then "ob" is added.
  EXPECT_EQ(f->text(), "Bob");
  EXPECT_EQ(changes, 1);
  // Return ends the edit where it happened; a tap on the other field and
  // typing, all in one frame, go to that field.
  input().pushText("!");
  input().pushReturn();
  input().pushText("?");
  input().pushPointerDown(MID + Vec2(0, 300));
  input().pushPointerUp(MID + Vec2(0, 300));
  input().pushText("Cy");
  engine_->frame();
  // "!" arrives before the return and is kept; "?" falls between the return and the tap, when no
  // field has focus, and goes nowhere.
  EXPECT_EQ(f->text(), "Bob!");
  EXPECT_EQ(g->text(), "Cy");
  EXPECT_TRUE(g->isFocused());
}

TEST_F(UiEvents, AFrameKeepsEveryPointerEventWithItsPlaceAndAge) {
  // An empty canvas will do, as only the input queue's own record of the frame is checked.
  open("[]");
  pf::Input& in = input();
  in.pushPointerDown({10, 20}, 0.09f);
  in.pushPointerMove({10, 60}, 0.1f);  // out of order: taken as happening no earlier
  in.pushPointerDown({10, 70}, 0.05f);  // while down: a move
  in.pushPointerUp({12, 200}, 0.03f);
  in.pushPointerUp({12, 210});  // while up: a move
  engine_->frame();
  EXPECT_TRUE(in.pointerPressed());
  EXPECT_TRUE(in.pointerReleased());
  EXPECT_FALSE(in.pointerHeld());
  // The second press counted as a move, so the press position stays that of the first; likewise
  // the release position ignores the move that came after it.
  EXPECT_EQ(in.pressPosition(), Vec2(10, 20));
  EXPECT_EQ(in.releasePosition(), Vec2(12, 200));
  EXPECT_EQ(in.pointerPosition(), Vec2(12, 210));
  using K = pf::InputEvent::Kind;
  const std::vector<std::pair<K, float>> want = {{K::Down, 0.09f}, {K::Move, 0.09f}, {K::Move, 0.05f}, {K::Up, 0.03f}, {K::Move, 0.0f}};
  // Fatal on a mismatch, because the loop indexes events() by the expected size.
  ASSERT_EQ(in.events().size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(in.events()[k].kind, want[k].first) << k;
    EXPECT_FLOAT_EQ(in.events()[k].age, want[k].second) << k;
    // held gives the state after the event: true from the press through both moves, false from the
    // release on.
    EXPECT_EQ(in.events()[k].held, k < 3) << k;
  }
  // Nothing new was queued, so the events and the released flag must last for one frame only.
  engine_->frame();
  EXPECT_TRUE(in.events().empty());
  EXPECT_FALSE(in.pointerReleased());
}

TEST_F(UiEvents, ScrollDragMovesContentWithinBoundsAndSuppressesClicks) {
  // A 200x200 view whose 200x600 content hangs from its top edge, with a button at the content's top.
  open(R"([{"name": "View", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"},
            {"type": "ScrollRect", "content": "Content"}], "children": [
          {"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
             "pivot": [0.5, 1], "sizeDelta": [200, 600]}], "children": [
            {"name": "Item", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
               "pivot": [0.5, 1], "sizeDelta": [200, 100]}, {"type": "Image"}, {"type": "Button"}]},
            {"name": "Below", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
               "pivot": [0.5, 1], "anchoredPosition": [0, -300], "sizeDelta": [200, 100]}, {"type": "Image"}, {"type": "Button"}]}]}]}])");
  auto* scroll = comp<pf::ScrollRect>("C/View");
  auto* content = comp<pf::RectTransform>("C/View/Content");
  int clicks = 0;
  comp<pf::Button>("C/View/Content/Item")->addListener([&] { ++clicks; });
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-5);
  // "Below" (pixel y 180..280) lies outside the view (380..580): clipped away.
  EXPECT_EQ(hitName(MID + Vec2(0, -250)), "(none)");
  // Pixel y 430 lies in the gap between Item (480..580) and Below, so the view itself takes the
  // hit.
  EXPECT_EQ(hitName(MID + Vec2(0, -50)), "View");

  const Vec2 onItem = MID + Vec2(0, 60);
  down(onItem);
  moveTo(onItem + Vec2(30, 100));  // upward drag; the view scrolls only vertically
  up(onItem + Vec2(30, 100));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(content->anchoredPosition(), Vec2(0, 100));
  // The content can travel 600 - 200 = 400 pixels, and 1 is the top, so 100 pixels of scroll give
  // 1 - 100 / 400 = 0.75.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.75f, 1e-5);

  down(MID);
  moveTo(MID + Vec2(0, 1000));  // far past the bottom: held at the content's end
  up(MID + Vec2(0, 1000));
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-5);
  EXPECT_EQ(content->anchoredPosition(), Vec2(0, 400));

  scroll->setVerticalNormalizedPosition(0.5f);
  EXPECT_EQ(content->anchoredPosition(), Vec2(0, 200));
  // Scrolled by 200, Below now covers pixel y 380..480 and is inside the view. No frame has run
  // since the position was set.
  EXPECT_EQ(hitName(MID + Vec2(0, -50)), "Below");

  // Back at the top, Item lies under onItem again; a plain tap now clicks, so it was the drag that
  // suppressed the click before.
  scroll->setVerticalNormalizedPosition(1.0f);
  tap(onItem);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiEvents, EventTriggerTakesTapsOnAnyGraphic) {
  open("[" + box("Pic", 0, 0) + "]");
  auto* trig = node("C/Pic")->addComponent<pf::EventTrigger>();
  std::string log;
  trig->addPointerDown([&] { log += "d"; });
  trig->addPointerUp([&] { log += "u"; });
  trig->addClick([&] { log += "c"; });
  tap(MID);
  down(MID);
  up(MID + Vec2(0, 300));
  // The tap gives "duc", with the release reported before the click. The second press is released
  // off the graphic: its handler still gets the "u", but no click.
  EXPECT_EQ(log, "ducdu");
}

TEST_F(UiEvents, DestroyedHandlerMidPressAndANewEngineAreSafe) {
  open("[" + box("Btn", 0, 0, R"({"type": "Button"}, {"type": "Image"})") + "]");
  down(MID);
  // The button goes away while it holds the press, so the release below has no handler to return
  // to and the capture must have been dropped.
  engine_->destroy(node("C/Btn"));
  engine_->frame();
  up(MID);
  EXPECT_FALSE(pf::uiSystem().pointerCaptured());

  // A fresh engine (possibly at the same address) gets pointer events again.
  engine_.reset();
  open("[" + box("Btn", 0, 0, R"({"type": "Button"}, {"type": "Image"})") + "]");
  int clicks = 0;
  comp<pf::Button>("C/Btn")->addListener([&] { ++clicks; });
  tap(MID);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
