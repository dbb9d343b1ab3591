// UI geometry: canvas scaling, rect placement, mark-up and group alpha.
#include <gtest/gtest.h>

#include "SceneFixture.h"

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Markup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace {

using pf::Rect;
using pf::Vec2;


// Compares the four fields separately with non-fatal checks, so one call can report several wrong
// fields, each labelled by what. The 1e-3 tolerance absorbs float rounding from the anchor and
// scale arithmetic.
void expectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.w, want.w, 1e-3) << what;
  EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

// Each axis gives a ratio of screen to reference, and match picks the point between them: 0 takes
// the width ratio, 1 the height ratio. For 1080x960 the ratios are 2 and 1, with base-2 logs 1 and
// 0. Halfway is 0.5, and 2^0.5 = 1.41421, where a plain average would give 1.5.
TEST(UiLayout, CanvasScaleBlendsWidthAndHeightInLogSpace) {
  struct Row {
    Vec2 screen;
    float match;
    float scale;
  } rows[] = {
      {{540, 960}, 0.5f, 1.0f},      // the reference itself
      {{1080, 1920}, 0.5f, 2.0f},    // same aspect, twice the pixels
      {{1080, 960}, 0.0f, 2.0f},     // wide screen, follow the width
      {{1080, 960}, 1.0f, 1.0f},     // wide screen, follow the height
      {{1080, 960}, 0.5f, 1.41421f}, // geometric mean of 2 and 1
      {{0, 960}, 0.5f, 1.0f},        // no screen yet: neutral, not NaN
  };
  for (const Row& r : rows)
    EXPECT_NEAR(pf::Canvas::scaleFor(r.screen, {540, 960}, r.match), r.scale, 1e-4)
        << r.screen.x << "x" << r.screen.y << " match " << r.match;

  // Whatever the scale, the canvas covers the screen exactly.
  for (const Row& r : rows) {
    // The zero-width row only pins down the neutral scale; it has no screen area for a canvas to
    // cover.
    if (r.screen.x <= 0) continue;
    // Fill is stretched to both anchors with a zero sizeDelta, so its rect equals the canvas rect.
    // At 1080x960 with match 0 the scale is 2, the canvas is 540x480 units, and that maps back to
    // 1080x960 pixels.
    auto e = openScene(R"([{"name": "C", "components": [{"type": "Canvas", "matchWidthOrHeight": )" +
                           std::to_string(r.match) + R"(}], "children": [
        {"name": "Fill", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}]}]}])",
                       int(r.screen.x), int(r.screen.y));
    expectRect(pf::screenRectOf(*e->find("C/Fill")), {0, 0, r.screen.x, r.screen.y}, "fill");
  }
}

// Y grows upward, so the top strip starts at 530 - 40 = 490. Size is the anchor span plus
// sizeDelta; position is the anchor point plus anchoredPosition, less pivot times size. For the
// top-right pivot row: corner (370, 530) moves by (-10, -10) to (360, 520), and a 30x30 box
// hanging from its own top-right corner starts at (330, 490).
TEST(UiLayout, RectPlacementAtTwoScreenSizes) {
  // A 200x100 panel centred on a 540x960 canvas: pixels (170, 430) to (370, 530) at scale 1.
  struct Row {
    const char* name;
    // Pasted unchanged into the JSON after the name and a comma, so it must be a valid list of
    // members without a trailing comma.
    const char* node;  // fields of the child node inside the panel
    Rect at1;          // expected pixels at 540x960
  } rows[] = {
      {"defaults", R"("components": [{"type": "RectTransform"}])", {220, 430, 100, 100}},
      {"corner anchor and pivot",
       R"("components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "anchoredPosition": [10, 5], "sizeDelta": [50, 20]}])",
       {180, 435, 50, 20}},
      {"top-right pivot",
       R"("components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
           "anchoredPosition": [-10, -10], "sizeDelta": [30, 30]}])",
       {330, 490, 30, 30}},
      {"stretch with inset",
       R"("components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]}])",
       {180, 440, 180, 80}},
      {"stretch from offsets",
       R"("components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
           "offsetMin": [5, 10], "offsetMax": [-15, -20]}])",
       {175, 440, 180, 70}},
      {"top strip",
       R"("components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
           "sizeDelta": [0, 40]}])",
       {170, 490, 200, 40}},
      {"scaled about the centre", R"("scale": [2, 0.5, 1], "components": [{"type": "RectTransform"}])",
       {170, 455, 200, 50}},
      {"scaled about a corner pivot",
       R"("scale": [0.5, 0.5, 1], "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
           "pivot": [0, 0], "sizeDelta": [40, 40]}])",
       {170, 430, 20, 20}},
      {"plain node fills its parent", R"("components": [])", {170, 430, 200, 100}},
  };
  // Doubling both screen sides keeps the aspect and doubles the canvas scale, so every expected
  // pixel value doubles too: the defaults row becomes (440, 860, 200, 200).
  for (int k : {1, 2}) {
    for (const Row& r : rows) {
      auto e = openScene(std::string(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
          {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}],
           "children": [{"name": "X", )") + r.node + "}]}]}]",
                         540 * k, 960 * k);
      const float fk = static_cast<float>(k);
      const Rect want{r.at1.x * fk, r.at1.y * fk, r.at1.w * fk, r.at1.h * fk};
      expectRect(pf::screenRectOf(*e->find("C/Panel/X")), want, std::string(r.name) + " at x" + std::to_string(k));
    }
  }
}

TEST(UiLayout, RectIsInParentUnitsAndFollowsSetters) {
  auto e = openScene(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}], "children": [
        {"name": "X", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0]}]}]}]}])",
                     1080, 1920);
  auto* rt = e->find("C/Panel/X")->get<pf::RectTransform>();
  // X is anchored at the panel's bottom-left corner, which is (-100, -50) from the panel's centre.
  // Moving it by (5, 6) gives the (-95, -44) expected below.
  rt->setSizeDelta({40, 20});
  rt->setAnchoredPosition({5, 6});
  // Parent units are canvas units: the panel's pivot is its centre.
  expectRect(rt->rect(), {-95, -44, 40, 20}, "rect");
  // The screen is twice the reference, so canvas units are doubled. The panel's corner is at (170,
  // 430) units, as in the placement test above.
  expectRect(rt->screenRect(), {(170 + 5) * 2, (430 + 6) * 2, 80, 40}, "screen");
  // Moving one corner keeps the other.
  rt->setOffsetMax({60, 40});
  // The upper corner was at (5 + 40, 6 + 20) = (45, 26). Setting it to (60, 40) while the lower
  // one stays at (5, 6) must change the size to (55, 34). These small whole numbers are exact in
  // float, so equality is fine.
  EXPECT_EQ(rt->offsetMin(), Vec2(5, 6));
  EXPECT_EQ(rt->sizeDelta(), Vec2(55, 34));
}

// X has a RectTransform but no Canvas above it, so the expected answer is an empty Rect.
TEST(UiLayout, NodesOutsideACanvasHaveNoScreenRect) {
  auto e = openScene(R"([{"name": "World", "children": [{"name": "X", "components": [{"type": "RectTransform"}]}]}])",
                     540, 960);
  expectRect(pf::screenRectOf(*e->find("World/X")), {}, "outside");
}

TEST(UiLayout, BadFieldsAreReportedByTheLoader) {
  // This test builds its engine directly instead of through openScene, so it registers the
  // component types itself before parsing.
  pf::registerPlatformComponents();
  pf::Engine e(pf::EngineOptions{});
  // Each entry holds a single bad value: a zero reference width, two unaccepted words and a
  // negative limit.
  for (const char* comp : {R"({"type": "Canvas", "referenceResolution": [0, 960]})",
                           R"({"type": "Text", "alignment": "centre"})", R"({"type": "Image", "imageType": "tiled"})",
                           R"({"type": "InputField", "characterLimit": -1})"}) {
    // Declared inside the loop so that a message left by one case cannot satisfy the check for the
    // next.
    std::string err;
    auto s = e.parseScene("t", std::string(R"({"nodes": [{"name": "N", "components": [)") + comp + "]}]}", err);
    EXPECT_FALSE(s) << comp;
    EXPECT_FALSE(err.empty()) << comp;
  }
}

// A tag is removed only if its value parses, and a closer only if it matches an open tag. In
// "<<b>>" the inner <b> goes and the outer brackets stay as text, leaving "<>".
TEST(UiLayout, MarkupStripsRecognisedTagsAndKeepsTheRest) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"<color=#FF0000FF>RED</color> ok", "RED ok"},
      {"<size=40>BIG</size><b>BOLD</b>", "BIGBOLD"},
      {"<color=red>named</color>", "named"},
      {"<color=#ZZ0000>x</color>", "<color=#ZZ0000>x</color>"},  // bad colour: literal, so is its closer
      {"</b>stray", "</b>stray"},
      {"<b>unclosed", "unclosed"},
      {"<size=>x<size=-3>y", "<size=>x<size=-3>y"},
      {"a < b > c", "a < b > c"},
      {"<<b>>", "<>"},
      {"<i>kept</i>", "<i>kept</i>"},
      {"ends with <", "ends with <"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(pf::stripMarkup(r.in), r.out) << r.in;
}

TEST(UiLayout, MarkupRunsCarryNestedStyles) {
  std::vector<pf::TextRun> runs;
  pf::TextRun base;
  base.color = pf::Vec4(1, 1, 1, 1);
  base.size = 20;
  pf::parseMarkup("A<color=#00FF0080>B<size=30><b>C</b></size></color>D", base, runs);
  // Fatal on purpose: the checks below index runs[0] to runs[3], which would read past the end of
  // a shorter vector.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "A");
  EXPECT_EQ(runs[1].text, "B");
  EXPECT_NEAR(runs[1].color.y, 1.0f, 1e-6);
  // The last two hex digits are alpha: 80 is 128, so about 0.502.
  EXPECT_NEAR(runs[1].color.w, 128 / 255.0f, 1e-6);
  EXPECT_EQ(runs[2].text, "C");
  EXPECT_TRUE(runs[2].bold);
  EXPECT_EQ(runs[2].size, 30.0f);
  // Size and bold tags change only their own property, so C keeps the colour of the tag around
  // them. D, after all the closers, is back to the base style.
  EXPECT_EQ(runs[2].color, runs[1].color);
  EXPECT_EQ(runs[3].text, "D");
  EXPECT_EQ(runs[3].color, base.color);
  EXPECT_EQ(runs[3].size, 20.0f);
  EXPECT_FALSE(runs[3].bold);

  pf::Text t;
  t.setText("<b>NAME</b>");
  EXPECT_EQ(t.plainText(), "NAME");
  // Takes effect on the next plainText call without setting the text again; the tags then count as
  // ordinary characters.
  t.richText = false;
  EXPECT_EQ(t.plainText(), "<b>NAME</b>");
}

TEST(UiLayout, GroupAlphaMultipliesDownTheTree) {
  auto e = openScene(R"([{"name": "C", "components": [{"type": "Canvas"}, {"type": "CanvasGroup", "alpha": 0.5}], "children": [
      {"name": "A", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup", "alpha": 0.4}], "children": [
        {"name": "B", "components": [{"type": "RectTransform"}]}]}]}])",
                     540, 960);
  // B has no group of its own and takes the product of those above it: 0.5 * 0.4 = 0.2.
  EXPECT_NEAR(pf::effectiveAlpha(*e->find("C/A/B")), 0.2f, 1e-6);
  // A disabled group drops out of the product, leaving only the canvas's 0.5.
  e->find("C/A")->get<pf::CanvasGroup>()->setEnabled(false);
  EXPECT_NEAR(pf::effectiveAlpha(*e->find("C/A/B")), 0.5f, 1e-6);
}

}  // namespace
