// The UI's tessellation without GL: text layout and mark-up, images, group
// alpha, clipping, press feedback and the calls each screen needs.
#include <gtest/gtest.h>

#include "SceneFixture.h"

#include <memory>
#include <string>

#include "GameFixture.h"
#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/draw/GlyphAtlas.h"
#include "platform/ui/draw/Sprites.h"
#include "platform/ui/draw/TextLayout.h"
#include "platform/ui/draw/UiBatcher.h"

namespace {

using pf::Vec2;
using pf::Vec4;


// A canvas holding the given children.
std::string canvas(const std::string& children) {
  // The reference size equals the 540 x 960 that the tests pass to build, so one layout unit is
  // one pixel and the expected positions can be worked out by hand. The children are pasted in as
  // raw JSON, so the caller supplies the commas between several objects.
  return R"([{"name": "C", "components": [{"type": "Canvas", "referenceResolution": [540, 960], "matchWidthOrHeight": 0},
             {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
            "children": [)" + children + "]}]";
}

// The rect is centred on x = 0, so a line that fits ends at or before width / 2; the checks of the
// right edge rely on that. It runs from y = -200 to 200, high enough that height plays no part
// unless a test lowers rect.h.
pf::TextLayoutInput input(std::string_view text, float width, int size = 24) {
  pf::TextLayoutInput in;
  in.text = text;
  in.fontSize = size;
  in.rect = {-width * 0.5f, -200.0f, width, 400.0f};
  return in;
}

// A white 16 x 16 sprite with 6-pixel borders, for nine-slicing.
void addRoundRectSprite() {
  // The painter is handed over as a function. The 6-pixel borders split the sprite into three
  // columns and three rows, so a sliced image takes 9 quads, or 36 vertices, which the vertex
  // counts and indices in the draw tests depend on.
  pf::Sprites::add("ui_round_rect", {[] {
                     pf::ImageData img(16, 16);
                     std::fill(img.rgba.begin(), img.rgba.end(), uint8_t(255));
                     return img;
                   }, Vec4(6.0f), 1.0f});
}

// The greatest right edge over all glyph quads. With no quads it stays at -1e9, so an empty text
// passes every upper bound on it.
float right(const pf::TextLayoutResult& r) {
  float x = -1e9f;
  for (auto& q : r.quads) x = std::max(x, q.p1.x);
  return x;
}

}  // namespace

TEST(UiText, WrapsAtSpacesAndBreaksLongWords) {
  // minLines: what the case must at least give; the exact count must match
  // the measuring the layouts use, so a label is as tall as it was sized.
  struct Case { const char* text; float width; int minLines; const char* why; };
  const Case cases[] = {
      {"STRIKE", 400, 1, "fits on one line"},
      {"ONE TWO THREE FOUR FIVE SIX", 120, 3, "wraps at spaces"},
      {"A\nB\n\nC", 400, 4, "line feeds break, an empty line counts"},
      {"WWWWWWWWWWWWWWWWWWWW", 100, 3, "a word wider than the line is broken inside"},
      {"", 100, 1, "empty text is one empty line"},
  };
  pf::Font* font = pf::Font::get(false);
  ASSERT_TRUE(font);
  for (const Case& c : cases) {
    pf::TextLayoutResult r;
    pf::layoutText(input(c.text, c.width), r);
    EXPECT_GE(r.lines, c.minLines) << c.why;
    // The layout and Font::wrap must split the text alike: the first decides what is drawn, the
    // second how much room is reserved.
    EXPECT_EQ(r.lines, static_cast<int>(font->wrap(c.text, 24, c.width).size())) << c.why;
    // Only the narrow cases put the edge to the test. For a width of 100 the limit is 50, plus one
    // unit of slack for a glyph that reaches slightly beyond its advance.
    if (c.width < 400) {
      EXPECT_LE(right(r), c.width * 0.5f + 1.0f) << c.why << ": no glyph past the right edge";
    }
  }
}

TEST(UiText, ShrinksToTheFloorThenCutsWithAnEllipsis) {
  // A name tab: 116 wide, 52 high, 22 points with a floor of 12.
  struct Case { const char* text; bool wrap; bool shrinks; bool cut; const char* why; };
  const Case cases[] = {
      {"Ann", false, false, false, "a short name keeps its size"},
      {"Maximilian12", false, true, false, "a long name shrinks until it fits"},
      {"WWWWWWWWWWWWWWWWWWWW", false, true, true, "too long even at the floor: cut"},
      {"PINDRIFT PINDRIFT", true, false, false, "wrapping at a space fits without shrinking"},
      {"WWWWWWWWW", true, true, false, "a wrapping label shrinks rather than split a word"},
      {"PINDRIFT PINDRIFT PINDRIFT PINDRIFT PINDRIFT PINDRIFT PINDRIFT PINDRIFT", true, true, true, "lines below the rect go, the last one ends in …"},
  };
  for (const Case& c : cases) {
    pf::TextLayoutResult r;
    auto in = input(c.text, 116, 22);
    // Only the height is lowered, from 400 to 52. This makes the number of lines matter: a
    // wrapping label must now satisfy both the width and the height.
    in.rect.h = 52;
    in.wrap = c.wrap;
    in.minFontSize = 12;
    pf::layoutText(in, r);
    // Compares two booleans, so a label that shrinks without need fails just as one that ought to
    // shrink and does not.
    EXPECT_EQ(r.fontSize < 22, c.shrinks) << c.why << ": size " << r.fontSize;
    EXPECT_GE(r.fontSize, 12) << c.why;
    EXPECT_EQ(r.truncated, c.cut) << c.why << ": size " << r.fontSize << ", " << r.lines << " lines, " << r.height << " high";
    // Splitting a word is accepted only where the text is cut anyway. In the other cases a smaller
    // size has to be chosen before a word is broken.
    EXPECT_FALSE(r.wordBroken && !c.cut) << c.why;
    EXPECT_LE(r.width, 116.5f) << c.why;
    // The rect is 116 wide around zero, so its right edge is at 58. The width check before this
    // sees only the reported number; this one sees the quads themselves.
    EXPECT_LE(right(r), 58.0f + 1.0f) << c.why << ": no glyph past the right edge";
    EXPECT_LE(r.height, 52.5f) << c.why;
  }
  // Without a floor nothing shrinks: the layout test is what catches it.
  pf::TextLayoutResult r;
  auto in = input("WWWWWWWWWWWWWWWWWWWW", 116, 22);
  // With wrapping off and minFontSize left as it was, the layout has no means of fitting the text,
  // so the width it reports must exceed the rect rather than be clamped to it.
  in.wrap = false;
  pf::layoutText(in, r);
  EXPECT_EQ(r.fontSize, 22);
  EXPECT_GT(r.width, 116.0f);
  EXPECT_FALSE(r.truncated);
}

TEST(UiText, HeightAgreesWithThePreferredHeightLayoutsUse) {
  pf::Text t;
  t.setText("THE MESSAGE BOX GROWS WITH ITS TEXT, SO A LONG QUESTION STILL FITS");
  t.fontSize = 28;
  pf::TextLayoutResult r;
  // Text, size and width must be the same on both sides, 28 points and 300 units, or the two
  // heights would not be comparable.
  auto in = input(t.text(), 300, 28);
  pf::layoutText(in, r);
  EXPECT_NEAR(r.height, pf::textPreferredHeight(t, 300), 0.5f);
}

TEST(UiText, MarkupColoursAndSizesRunsUnlessOff) {
  pf::TextLayoutResult r;
  // Only the letters A to E make quads, so index 0 is A, 2 is C in red and 4 is E in the larger
  // size.
  auto in = input("AB<color=#FF0000FF>CD</color><size=48>E</size>", 500);
  in.color = Vec4(1.0f);
  pf::layoutText(in, r);
  ASSERT_EQ(r.quads.size(), 5u) << "tags draw nothing";
  EXPECT_EQ(r.quads[0].color, Vec4(1.0f));
  EXPECT_EQ(r.quads[2].color, Vec4(1, 0, 0, 1));
  // 48 is twice the label's 24. The factor of 1.6 leaves room for A and E not filling the same
  // share of the line.
  EXPECT_GT(r.quads[4].p1.y - r.quads[4].p0.y, (r.quads[0].p1.y - r.quads[0].p0.y) * 1.6f) << "<size=48> is twice as tall";

  // A typed name with mark-up shows its tags as letters, in the label's colour.
  in.richText = false;
  // The result from the first layout is passed in again, so this also needs layoutText to drop the
  // five old quads. The text is plain ASCII without spaces, so its length in bytes equals the
  // number of glyphs, 46.
  pf::layoutText(in, r);
  EXPECT_EQ(r.quads.size(), std::string(in.text).size()) << "every character of the tags is drawn";
  for (auto& q : r.quads) EXPECT_EQ(q.color, Vec4(1.0f));
}

TEST(UiText, AlignmentPlacesLinesInTheRect) {
  struct Case { pf::TextAlign a; float wantX; const char* why; };  // wantX: -1 left, 0 centre, 1 right
  const Case cases[] = {{pf::TextAlign::UpperLeft, -1, "left"}, {pf::TextAlign::MiddleCenter, 0, "centre"},
                        {pf::TextAlign::LowerRight, 1, "right"}};
  for (const Case& c : cases) {
    pf::TextLayoutResult r;
    auto in = input("HI", 400);
    in.alignment = c.a;
    pf::layoutText(in, r);
    ASSERT_FALSE(r.quads.empty());
    // Middle of the drawn word, from the left edge of H to the right edge of I. Only the
    // horizontal half of each alignment is checked here.
    const float mid = (r.quads.front().p0.x + r.quads.back().p1.x) * 0.5f;
    // The rect spans -200 to 200 and the word is about 30 wide, so flush left puts its middle near
    // -185 and flush right near 185. The tolerance of 20 absorbs the exact glyph widths.
    EXPECT_NEAR(mid, c.wantX * 185.0f, 20.0f) << c.why;
  }
}

TEST(UiText, AnyUtf8Draws) {
  pf::TextLayoutResult r;
  pf::layoutText(input("Björn Ωμέγα Жук", 500), r);
  // 5 + 5 + 3 letters; the two spaces make no quads.
  EXPECT_EQ(r.quads.size(), 13u) << "every letter has a glyph in the game's font";
  // A broken byte shows a replacement mark instead of cutting the text.
  pf::layoutText(input("A\xFF" "B", 500), r);
  // A, the mark and B. The literal is split after \xFF because B is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(r.quads.size(), 3u);
}

TEST(UiDraw, ImagesAlphaClippingAndPressFeedback) {
  auto e = openScene(canvas(R"(
    {"name": "Flat", "components": [{"type": "RectTransform", "sizeDelta": [100, 50]}, {"type": "Image", "color": "#FF0000FF"}]},
    {"name": "Faded", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [100, 50]},
        {"type": "CanvasGroup", "alpha": 0.5}, {"type": "Image", "color": "#FFFFFFFF"}]},
    {"name": "Gone", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup", "alpha": 0}],
     "children": [{"name": "X", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
    {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image", "sprite": "ui_round_rect", "imageType": "sliced"}]},
    {"name": "Btn", "components": [{"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [100, 100]},
        {"type": "Image", "color": "#FFFFFFFF"}, {"type": "Button"}]},
    {"name": "View", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [100, 100]},
        {"type": "ScrollRect", "content": "Content"}],
     "children": [{"name": "Content", "components": [{"type": "RectTransform", "sizeDelta": [100, 400]}, {"type": "Image"}]}]}
  )"));
  // Has to come before the first build, which is where Panel's slices are made from the sprite's
  // borders.
  addRoundRectSprite();
  pf::UiBatcher b;
  b.build(540, 960);
  const auto& v = b.vertices();
  // Flat 4, Faded 4, Panel 9 × 4 (nine-sliced), Button 4, Content 4; nothing under alpha 0.
  ASSERT_EQ(v.size(), 4u + 4u + 36u + 4u + 4u);
  EXPECT_EQ(b.drawCalls(), 1) << "sprites of one atlas share a call";
  EXPECT_EQ(v[0].color[0], 255);
  // The middle of the screen is (270, 480); half of 100 x 50 taken off gives (220, 455). Vertices
  // follow the order of the scene, so Flat owns 0 to 3 and Faded starts at 4.
  EXPECT_EQ(v[0].pos, Vec2(220, 455)) << "centred 100 x 50 on a 540 x 960 screen";
  // 0.5 x 255 is 127.5, rounded up to 128.
  EXPECT_EQ(v[4].color[3], 128) << "group alpha halves the faded image";
  const pf::UiVertex& content = v.back();
  // View's middle is at 480 + 300 = 780 and it is 100 high, so the clip runs from 730 to 830, w
  // being the far edge and not a height. Content is 400 high and would otherwise reach from 580 to
  // 980.
  EXPECT_NEAR(content.clip.y, 730.0f, 0.01f) << "the scroll view clips its content to its own rect";
  EXPECT_NEAR(content.clip.w, 830.0f, 0.01f);

  // A held button is shaded and sinks a little.
  auto* btn = e->find("C/Btn")->get<pf::Button>();
  // The button's middle: 270 across, and 480 - 300 = 180 up.
  btn->pointerDown(Vec2(270, 180));
  b.build(540, 960);
  // 4 + 4 + 36 vertices come before the button, so 44 is its first corner. It is read from the new
  // build, as the earlier references into the vertices describe the button at rest.
  const pf::UiVertex& held = b.vertices()[44];
  EXPECT_LT(held.color[0], 220);
  // At rest the left edge is at 270 - 50 = 220. Shrinking about the middle moves it to the right,
  // whereas shrinking about that corner would leave it in place.
  EXPECT_GT(held.pos.x, 220.0f) << "scaled about its centre";
  btn->pointerUp(Vec2(270, 180));
}

TEST(UiDraw, BarsKeepTheirRoundEndsViewsFadeAtTheSidesAndTabsTint) {
  auto e = openScene(canvas(R"(
    {"name": "Bar", "components": [{"type": "RectTransform", "sizeDelta": [300, 20]},
        {"type": "Image", "sprite": "ui_round_rect", "imageType": "filled", "fillAmount": 0.5}]},
    {"name": "View", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [200, 100]},
        {"type": "RawImage", "texture": "someView", "edgeFade": 0.25}]},
    {"name": "Tab", "components": [{"type": "RectTransform", "anchoredPosition": [0, -200], "sizeDelta": [100, 50]},
        {"type": "Image", "color": "#FFFFFFFF"}, {"type": "Button", "interactable": false, "disabledTint": [1, 1, 1, 1]}]}
  )"));
  addRoundRectSprite();
  pf::UiBatcher b;
  b.build(540, 960);
  const auto& v = b.vertices();
  // The view: strips across, its outer quarters ramping smoothly from nothing.
  constexpr size_t STRIPS = 13;
  // 36 for the bar, 52 for the view's strips and 4 for the tab. The indices below are counted from
  // this, so a different size has to stop the test here.
  ASSERT_EQ(v.size(), 36u + STRIPS * 4u + 4u);
  // The half-full bar: nine slices over its left half, so its ends stay round.
  float right = 0;
  for (size_t i = 0; i < 36; ++i) right = std::max(right, v[i].pos.x);
  // The bar is 300 wide about x = 270, so it starts at 120, and half of it ends at 120 + 150 =
  // 270.
  EXPECT_FLOAT_EQ(right, 270.0f) << "from x 120 to half of 300 across";
  const pf::UiVertex* view = &v[36];
  // Corners 0 and 3 are a strip's left edge, 1 and 2 its right; the edges meet.
  EXPECT_EQ(view[0].color[3], 0);
  EXPECT_EQ(view[3].color[3], 0);
  EXPECT_EQ(view[(STRIPS - 1) * 4 + 1].color[3], 0);
  EXPECT_EQ(view[(STRIPS - 1) * 4 + 2].color[3], 0);
  int fadeEnd = -1;
  for (size_t k = 0; k < STRIPS; ++k) {
    const pf::UiVertex* q = view + k * 4;
    // q[4] is the first corner of the next strip. The last strip is left out because the vertex
    // after it belongs to the tab.
    if (k + 1 < STRIPS) {
      EXPECT_FLOAT_EQ(q[1].pos.x, q[4].pos.x) << "strip " << k;
    }
    const int step = q[1].color[3] - q[0].color[3];
    // Strips 0 to 5 may only rise or stay level, the middle one, 6, must be level, and 7 to 12 may
    // only fall or stay level. A dip anywhere would show as a stripe in the picture.
    EXPECT_TRUE(k < STRIPS / 2   ? step >= 0
                : k > STRIPS / 2 ? step <= 0
                                 : step == 0)
        << "strip " << k << " steps " << step;
    // Remembers the first strip whose right edge is fully opaque, which is where the left ramp
    // ends.
    if (fadeEnd < 0 && q[1].color[3] == 255) fadeEnd = static_cast<int>(k);
  }
  ASSERT_GE(fadeEnd, 0);
  // The view is 200 wide about 270, so it starts at 170, and an edgeFade of 0.25 covers 50 units
  // of it.
  EXPECT_FLOAT_EQ(view[fadeEnd * 4 + 1].pos.x, 170.0f + 50.0f) << "a quarter of the width fades";
  EXPECT_EQ(view[(STRIPS / 2) * 4].color[3], 255);
  // Half-way into the ramp it is half seen (a smooth step is 0.5 at its middle).
  EXPECT_NEAR(view[2 * 4 + 1].color[3], 128, 1) << "at x 170 + 25";
  // The tab that cannot be pressed is drawn at full strength, as authored.
  EXPECT_EQ(v.back().color[3], 255);
}

TEST(UiDraw, UnchangedTextIsNotLaidOutAgain) {
  auto e = openScene(canvas(R"({"name": "T", "components": [{"type": "RectTransform", "sizeDelta": [300, 60]},
                                 {"type": "Text", "text": "SCORE 120"}]})"));
  pf::UiBatcher b;
  b.build(540, 960);
  EXPECT_EQ(b.textRelayouts(), 1);
  b.build(540, 960);
  // The counter covers the latest build only and is not a running total, or it would still be 1
  // here.
  EXPECT_EQ(b.textRelayouts(), 0) << "an idle label reuses its layout";
  // The new text has as many characters as the old one, so the change must be noticed by content
  // and not by length.
  e->find("C/T")->get<pf::Text>()->setText("SCORE 130");
  b.build(540, 960);
  EXPECT_EQ(b.textRelayouts(), 1);
}

TEST(UiDraw, LabelsOfAFitGroupShrinkTogether) {
  // Builds one label as JSON, 120 x 50 at the given x, with wrapping off and a floor of 12, so
  // shrinking is the first way to make a long name fit. An empty group string stands for no group.
  auto label = [](const char* name, float x, const char* text, const char* group) {
    return std::string(R"({"name": ")") + name +
           R"(", "components": [{"type": "RectTransform", "anchoredPosition": [)" + std::to_string(x) +
           R"(, 0], "sizeDelta": [120, 50]}, {"type": "Text", "text": ")" + text +
           R"(", "fontSize": 24, "minFontSize": 12, "wrap": false, "fitGroup": ")" + group + R"("}]})";
  };
  auto e = openScene(canvas(label("A", -200, "Maximilian A", "tabs") + "," + label("B", 0, "Ann", "tabs") + "," +
                            label("C", 200, "Zoë", "") + "," + label("D", 0, "Bo", "other")));
  auto* a = e->find("C/A")->get<pf::Text>();
  auto* b = e->find("C/B")->get<pf::Text>();
  auto* c = e->find("C/C")->get<pf::Text>();
  pf::UiBatcher ui;
  ui.build(540, 960);
  const int longName = ui.drawnFontSize(*a);
  // This has to hold first: if the long name stayed at 24, the comparison with its neighbour would
  // pass without any sharing of sizes.
  ASSERT_LT(longName, 24) << "the long name shrinks to fit its tab";
  // "Ann" would fit at 24 by itself, so only the group can bring it down. A is found too long and
  // B adjusted within one build, without a frame at the wrong size.
  EXPECT_EQ(ui.drawnFontSize(*b), longName) << "and its neighbour with it, in the same frame";
  EXPECT_EQ(ui.drawnFontSize(*c), 24) << "a label in no group keeps its size";
  EXPECT_EQ(ui.drawnFontSize(*e->find("C/D")->get<pf::Text>()), 24) << "another group is its own";
  // The long name hidden, or shortened, the rest grow back.
  e->find("C/A")->setActive(false);
  ui.build(540, 960);
  // The shared size is worked out again from the labels being drawn, so a hidden member no longer
  // holds the others down.
  EXPECT_EQ(ui.drawnFontSize(*b), 24);
  EXPECT_EQ(ui.drawnFontSize(*a), 0) << "not drawn";
  e->find("C/A")->setActive(true);
  a->setText("Al");
  ui.build(540, 960);
  EXPECT_EQ(ui.drawnFontSize(*a), 24);
  EXPECT_EQ(ui.drawnFontSize(*b), 24);
}

// Every screen of the game in a handful of calls: sprites and glyphs share
// one call; only the ball chooser's live picture needs its own.
class UiScreens : public GameFixture {};

TEST_F(UiScreens, EveryScreenDrawsInAtMostTwentyCalls) {
  bootToMenu();
  struct Step { const char* script; const char* screen; };
  // The steps form a chain: each script starts on the screen the one before it left open. That is
  // why the settings step goes back three times, from the rules through name entry and mode select
  // to the main menu. Reordering the rows breaks the paths.
  const Step steps[] = {
      {"", "main menu"},
      {"tap Canvas/AllParent/MainMenu/PassNPlayBtn\nwait 1\n", "mode select"},
      {"tap Canvas/AllParent/ModeSelect/4PlayersBtn\nwait 1\n", "name entry"},
      {"tap Canvas/AllParent/EnterName/RulesBtn\nwait 1\n", "rules"},
      {"back\nwait 1\nback\nwait 1\nback\nwait 1\ntap Canvas/AllParent/MainMenu/ButtonsParent/SettingsBtn\nwait 1\n", "settings"},
      {"back\nwait 1\ntap Canvas/AllParent/MainMenu/ButtonsParent/AboutBtn\nwait 1\n", "about"},
      {"back\nwait 1\n", "main menu again"},
  };
  pf::UiBatcher b;
  for (const Step& s : steps) {
    if (*s.script) runOk(s.script);
    b.build(540, 960);
    // 40 vertices are ten quads. Without this, a screen that failed to open and drew nothing would
    // pass the limit on calls.
    EXPECT_GT(b.vertices().size(), 40u) << s.screen << " draws something";
    EXPECT_LE(b.drawCalls(), 20) << s.screen;
  }
  // Starts from the main menu, to which the last step returned.
  runOk(startSingle("Alice") + "bowl 10\nwait 0.3\n");
  b.build(540, 960);
  EXPECT_LE(b.drawCalls(), 20) << "in game with the scorecard and the banner";
}

TEST(UiAtlas, SpritesPackedOnDemandOrAheadKeepTheirPixelsAndNeverOverlap) {
  // Sprites of several sizes, each a flat colour of its own.
  const int sizes[][2] = {{270, 480}, {256, 256}, {675, 203}, {784, 172}, {128, 128}, {96, 96}, {48, 96}, {96, 96}};
  std::vector<std::string> names;
  for (size_t k = 0; k < std::size(sizes); ++k) {
    const std::string name = "test_atlas_" + std::to_string(k);
    names.push_back(name);
    const int w = sizes[k][0], h = sizes[k][1];
    // Runs from 20 to 195 in steps of 25, so it fits in a byte and differs for each sprite. The
    // two of 96 x 96 get 145 and 195, so mixing them up would be noticed.
    const auto shade = static_cast<uint8_t>(20 + 25 * k);
    // Size and shade are captured by value because the painter runs after this pass of the loop
    // has ended, possibly on another thread.
    pf::Sprites::add(name, {[w, h, shade] {
                       pf::ImageData img(w, h);
                       for (size_t i = 0; i < img.rgba.size(); i += 4) {
                         img.rgba[i] = shade;
                         img.rgba[i + 1] = 255 - shade;
                         img.rgba[i + 2] = 7;
                         img.rgba[i + 3] = 255;
                       }
                       return img;
                     }, Vec4(0.0f), 1.0f});
  }
  pf::SpriteAtlas& atlas = pf::SpriteAtlas::get();
  // Two wanted at once (as a first screen would), the rest painted on
  // workers and packed as they finish.
  ASSERT_TRUE(atlas.sprite(names[3]));
  ASSERT_TRUE(atlas.sprite(names[6]));
  atlas.prepare();
  EXPECT_TRUE(atlas.sprite(names[0])) << "asking for a prepared sprite waits for its painting";
  atlas.pump();  // packs nothing until every painting is done
  atlas.packPrepared();
  EXPECT_EQ(atlas.preparing(), 0u);

  const pf::ImageData& img = atlas.image();
  EXPECT_EQ(img.width, pf::SpriteAtlas::WIDTH);
  std::vector<pf::SpriteFrame> frames;
  for (size_t k = 0; k < names.size(); ++k) {
    const pf::SpriteFrame* f = atlas.sprite(names[k]);
    ASSERT_TRUE(f) << names[k];
    EXPECT_EQ(f->w, sizes[k][0]);
    EXPECT_EQ(f->h, sizes[k][1]);
    EXPECT_GE(f->x, pf::SpriteAtlas::PADDING);
    EXPECT_LE(f->x + f->w + pf::SpriteAtlas::PADDING, img.width);
    EXPECT_LE(f->y + f->h, img.height);
    // The corners and the middle carry the sprite's own colour.
    for (auto [px, py] : {std::pair{0, 0}, {f->w - 1, f->h - 1}, {f->w / 2, f->h / 2}}) {
      // Rows are stored one after another at four bytes a pixel, so the offset is (y x width + x)
      // x 4. Checking opposite corners as well as the middle catches a sprite that was shifted or
      // cropped.
      const size_t i = (static_cast<size_t>(f->y + py) * static_cast<size_t>(img.width) + static_cast<size_t>(f->x + px)) * 4;
      EXPECT_EQ(img.rgba[i], static_cast<uint8_t>(20 + 25 * k)) << names[k];
    }
    for (const pf::SpriteFrame& o : frames) {
      // Two rects are apart if, on at least one axis, one ends a full PADDING before the other
      // begins. Comparing each sprite with all earlier ones covers every pair.
      const bool apart = f->x + f->w + pf::SpriteAtlas::PADDING <= o.x || o.x + o.w + pf::SpriteAtlas::PADDING <= f->x ||
                         f->y + f->h + pf::SpriteAtlas::PADDING <= o.y || o.y + o.h + pf::SpriteAtlas::PADDING <= f->y;
      EXPECT_TRUE(apart) << names[k] << " overlaps an earlier sprite";
    }
    frames.push_back(*f);
  }
  // Tight: every registered sprite (other tests may have added some) fits
  // in less than twice their own area, wide ones asked for first included.
  long area = 0;
  // Asking for each name also packs any sprite that was not in the atlas yet, so the area and the
  // final height count the same set. The 2 added to each side allows for the gap between
  // neighbours.
  for (const std::string& n : pf::Sprites::names())
    if (const pf::SpriteFrame* f = atlas.sprite(n)) area += static_cast<long>(f->w + 2) * (f->h + 2);
  // The image is fetched again because the loop above may have made it taller.
  EXPECT_LE(static_cast<long>(atlas.image().width) * atlas.image().height, area * 2);
}

TEST(UiAtlas, StreamedToTheGpuItKeepsOnlyWhatIsNotYetTaken) {
  pf::Sprites::add("test_stream_a", {[] { pf::ImageData img(40, 30); std::fill(img.rgba.begin(), img.rgba.end(), uint8_t(90)); return img; },
                                     Vec4(0.0f), 1.0f});
  pf::Sprites::add("test_stream_b", {[] { pf::ImageData img(1100, 20); std::fill(img.rgba.begin(), img.rgba.end(), uint8_t(150)); return img; },
                                     Vec4(0.0f), 1.0f});
  pf::SpriteAtlas& atlas = pf::SpriteAtlas::get();
  ASSERT_TRUE(atlas.sprite("test_stream_a"));
  // Read before streaming starts, as the first patch has to cover every row in use by then, those
  // of other tests' sprites included.
  const int kept = atlas.height();
  atlas.streamToGpu();
  EXPECT_TRUE(atlas.image().rgba.empty()) << "the GPU holds the only whole copy";
  std::vector<pf::AtlasPatch> first = atlas.takePatches();
  ASSERT_EQ(first.size(), 1u) << "what was kept goes up as one piece";
  EXPECT_EQ(first[0].w, pf::SpriteAtlas::WIDTH);
  EXPECT_EQ(first[0].h, kept);
  // A sprite wider than the atlas is cut to fit; its piece holds just that.
  const pf::SpriteFrame* b = atlas.sprite("test_stream_b");
  ASSERT_TRUE(b);
  std::vector<pf::AtlasPatch> next = atlas.takePatches();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].x, b->x);
  EXPECT_EQ(next[0].y, b->y);
  EXPECT_EQ(next[0].w, pf::SpriteAtlas::WIDTH - 2 * pf::SpriteAtlas::PADDING);
  EXPECT_EQ(next[0].rgba.size(), static_cast<size_t>(next[0].w) * 20 * 4);
  // Byte 7 is the alpha of the second pixel. The painter fills all four channels with 150, so this
  // shows the patch carries painted pixels and not just the right size.
  EXPECT_EQ(next[0].rgba[7], 150);
  EXPECT_GE(atlas.height(), b->y + b->h);
  EXPECT_TRUE(atlas.takePatches().empty()) << "taken once";
  // Without the GPU copy the atlas starts over with its pixels.
  atlas.keepPixels();
  const pf::SpriteFrame* a = atlas.sprite("test_stream_a");
  ASSERT_TRUE(a);
  const pf::ImageData& img = atlas.image();
  ASSERT_FALSE(img.rgba.empty());
  EXPECT_EQ(img.rgba[(static_cast<size_t>(a->y) * static_cast<size_t>(img.width) + static_cast<size_t>(a->x)) * 4], 90);
  // While the atlas keeps its own pixels, packing a sprite queues no patches.
  EXPECT_TRUE(atlas.takePatches().empty());
}
