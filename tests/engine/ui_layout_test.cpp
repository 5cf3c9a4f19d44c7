// Retained UI without a window: rectangle layout, canvas scaling, canvas groups, text
// measurement and rich text, fill shapes, and UI templates loaded by reflection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/template_loader.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"

namespace {

using namespace engine;

// World and Canvas are driven through static calls, so their state outlives a test. Clearing the
// world and restoring 1920x1080 on both sides of each test keeps a canvas or a screen size from
// one test out of the next, which matters for the scale test because it changes the screen size.
class UiLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Clear();
    Canvas::SetScreenSize(1920, 1080);
  }
  void TearDown() override {
    World::Clear();
    Canvas::SetScreenSize(1920, 1080);
  }
  // With match 1 the scale factor follows the screen height alone. On the fixture's 1920x1080
  // screen that gives a factor of 1, so the other tests can read canvas units as pixels. A
  // different default here would shift nearly every expected rectangle below.
  GameObject* MakeCanvas(float match = 1.f) {
    GameObject* go = GameObject::Create("Canvas");
    go->AddComponent<RectTransform>();
    go->AddComponent<Canvas>()->matchWidthOrHeight = match;
    return go;
  }
  // Builds one child rectangle under the parent. Anchors are fractions of the parent's rectangle
  // with y up, size is added to the span between the anchors, and pos moves the pivot away from
  // the anchors. Equal anchors therefore make size the full size, while anchors {0,0} and {1,1}
  // with size 0 fill the parent.
  RectTransform* MakeRect(GameObject* parent, glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pivot, glm::vec2 size,
                          glm::vec2 pos, const std::string& name = "Rect") {
    GameObject* go = GameObject::Create(name, &parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    rt->anchoredPosition = pos;
    return rt;
  }
};

// Takes edges in the order left, top, right, bottom for screen rectangles, where y grows
// downwards. The tolerance absorbs float rounding and can be widened where a fractional scale
// factor takes part.
void ExpectRect(const UiRect& r, float x0, float y0, float x1, float y1, float tol = 0.01f) {
  EXPECT_NEAR(r.xMin, x0, tol);
  EXPECT_NEAR(r.yMin, y0, tol);
  EXPECT_NEAR(r.xMax, x1, tol);
  EXPECT_NEAR(r.yMax, y1, tol);
}

TEST_F(UiLayoutTest, AnchorsPivotSizeAndPositionPlaceTheRectangleOnScreen) {
  struct Case {
    const char* name;
    glm::vec2 aMin, aMax, pivot, size, pos;
    UiRect screen;  // pixels, y down, on a 1920x1080 screen
  };
  // Inputs have y up and results have y down. For raised_from_centre the pivot sits at 540 + 200 =
  // 740 from the bottom, so the box spans 690 to 790 and flips to 1080 - 790 = 290 and 1080 - 690
  // = 390. For stretched_with_margins the width is 1920 - 40 = 1880, centred, which gives 20 to
  // 1900.
  const std::vector<Case> cases = {
      {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {200, 100}, {0, 0}, {860, 490, 1060, 590}},
      {"top_left_corner", {0, 1}, {0, 1}, {0, 1}, {300, 50}, {20, -10}, {20, 10, 320, 60}},
      {"stretched_with_margins", {0, 0}, {1, 1}, {.5f, .5f}, {-40, -20}, {0, 0}, {20, 10, 1900, 1070}},
      {"bottom_right_corner", {1, 0}, {1, 0}, {1, 0}, {100, 100}, {-10, 10}, {1810, 970, 1910, 1070}},
      {"top_bar", {0, 1}, {1, 1}, {.5f, 1}, {0, 120}, {0, 0}, {0, 0, 1920, 120}},
      {"raised_from_centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 100}, {0, 200}, {910, 290, 1010, 390}},
  };
  GameObject* canvas = MakeCanvas();
  // All the cases pile up as siblings on one canvas. That works because a rectangle is placed from
  // its parent and its own fields, so earlier cases do not move later ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* rt = MakeRect(canvas, c.aMin, c.aMax, c.pivot, c.size, c.pos, c.name);
    const UiRect s = rt->ScreenRect();
    ExpectRect(s, c.screen.xMin, c.screen.yMin, c.screen.xMax, c.screen.yMax);
    EXPECT_TRUE(RectangleContainsScreenPoint(rt, s.center()));
    // The probe lies a whole pixel past the right edge, so the test does not fix whether a point
    // exactly on the edge counts as inside.
    EXPECT_FALSE(RectangleContainsScreenPoint(rt, {s.xMax + 1.f, s.yMin}));
  }
}

TEST_F(UiLayoutTest, ChildrenLiveInTheirParentAndScaleAboutThePivot) {
  GameObject* canvas = MakeCanvas();
  RectTransform* panel = MakeRect(canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {400, 400}, {0, 0}, "Panel");
  // The child fills the panel's right half.
  RectTransform* half = MakeRect(panel->gameObject(), {.5f, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "Half");
  // The panel is 400 units square about the centre (960, 540), so it covers 760 to 1160 across and
  // 340 to 740 down. Its right half starts at x = 960.
  ExpectRect(half->ScreenRect(), 960, 340, 1160, 740);
  EXPECT_FLOAT_EQ(half->rect().width(), 200.f);

  // Scaling the panel by one half shrinks both about the panel's pivot, the screen centre.
  panel->transform().localScale = glm::vec3(0.5f, 0.5f, 1.f);
  // Half of 400 is 200, laid out evenly about (960, 540). The child's left edge lies on the
  // pivot's x and so stays at 960, while its right edge moves from 1160 to 1060.
  ExpectRect(panel->ScreenRect(), 860, 440, 1060, 640);
  ExpectRect(half->ScreenRect(), 960, 440, 1060, 640);
  EXPECT_FLOAT_EQ(half->rect().width(), 200.f) << "rect() is before scale";
  // The child has no scale of its own. The 0.5 comes from the panel, times a canvas factor of 1.
  EXPECT_FLOAT_EQ(half->PixelScale().x, 0.5f);

  // A pivot at the bottom-left scales towards that corner.
  panel->pivot = {0, 0};
  // Moving the pivot to the corner needs this new position to keep the unscaled panel where it
  // was: the pivot lands at (960 - 200, 540 - 200) = (760, 340) with y up. The scaled 200 units
  // then grow right and up from there, to y = 540, which is 540 to 740 once y points down.
  panel->anchoredPosition = {-200, -200};
  ExpectRect(panel->ScreenRect(), 760, 540, 960, 740);

  // World corners keep y up, unlike ScreenRect. Index 0 is the bottom-left corner and index 2 lies
  // on the top edge, so code that mixes the two conventions has to flip y.
  glm::vec3 corners[4];
  panel->GetWorldCorners(corners);
  EXPECT_FLOAT_EQ(corners[0].x, 760.f);
  EXPECT_FLOAT_EQ(corners[0].y, 340.f);  // canvas units, y up
  EXPECT_FLOAT_EQ(corners[2].y, 540.f);

  // Local coordinates start at the rectangle's pivot. The child's pivot is its middle, so its
  // screen centre must map back to (0, 0) even through the panel's scale and moved pivot.
  const glm::vec2 local = half->ScreenToLocal(half->ScreenRect().center());
  EXPECT_NEAR(local.x, 0.f, 1e-3f);
  EXPECT_NEAR(local.y, 0.f, 1e-3f);
}

TEST_F(UiLayoutTest, TheCanvasScalesTheReferenceResolutionToTheScreen) {
  struct Case {
    const char* name;
    int w, h;
    float match;
    float k;               // expected pixels per canvas unit
    UiRect topLeftButton;  // a 300x60 element at the canvas's top-left corner
  };
  // The factor blends the width ratio and the height ratio against 1920x1080. At 1280x720 with
  // match 1 it is 720 / 1080 = 2/3, so the 300x60 button becomes 200x40. At 3840x1080 the ratios
  // are 2 and 1, and a half-way match gives the geometric mean, about 1.414, where a plain average
  // would give 1.5.
  const std::vector<Case> cases = {
      {"reference", 1920, 1080, 1.f, 1.f, {0, 0, 300, 60}},
      {"smaller_window_by_height", 1280, 720, 1.f, 2.f / 3.f, {0, 0, 200, 40}},
      {"wide_screen_follows_height", 2560, 1080, 1.f, 1.f, {0, 0, 300, 60}},
      {"match_width", 1280, 1080, 0.f, 2.f / 3.f, {0, 0, 200, 40}},
      {"half_way_match_is_geometric",
       3840,
       1080,
       0.5f,
       std::sqrt(2.f),
       {0, 0, 300 * std::sqrt(2.f), 60 * std::sqrt(2.f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty world and sets the screen size before building its canvas, so
    // the canvas measured is the one made for this size and match value.
    World::Clear();
    Canvas::SetScreenSize(c.w, c.h);
    GameObject* canvas = MakeCanvas(c.match);
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->ScaleFactor(), c.k, 1e-4f);
    // The root rectangle has to cover the whole screen at any scale factor, so its size in canvas
    // units is the screen size divided by that factor. The wider tolerance allows for the rounding
    // in that division and the multiplication back.
    const UiRect root = canvas->GetComponent<RectTransform>()->ScreenRect();
    ExpectRect(root, 0, 0, float(c.w), float(c.h), 0.05f);
    RectTransform* b = MakeRect(canvas, {0, 1}, {0, 1}, {0, 1}, {300, 60}, {0, 0});
    ExpectRect(b->ScreenRect(), c.topLeftButton.xMin, c.topLeftButton.yMin, c.topLeftButton.xMax, c.topLeftButton.yMax,
               0.05f);
  }
}

TEST_F(UiLayoutTest, CanvasGroupsMultiplyAlphaAndGateInteractionUnlessCut) {
  // A, B and C are nested and each fills its parent. The groups sit on A and B and the state is
  // read at C, which has no group, so everything seen there is inherited.
  GameObject* canvas = MakeCanvas();
  RectTransform* a = MakeRect(canvas, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "A");
  RectTransform* b = MakeRect(a->gameObject(), {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "B");
  RectTransform* c = MakeRect(b->gameObject(), {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "C");
  auto* ga = a->gameObject()->AddComponent<CanvasGroup>();
  auto* gb = b->gameObject()->AddComponent<CanvasGroup>();
  ga->alpha = 0.5f;
  gb->alpha = 0.5f;
  ga->interactable = false;
  GroupState s = GroupStateOf(c->gameObject());
  // Alpha multiplies up the chain, 0.5 * 0.5 = 0.25, while one non-interactable ancestor is enough
  // to switch interaction off. Neither group touched blocksRaycasts, so it stays true.
  EXPECT_FLOAT_EQ(s.alpha, 0.25f);
  EXPECT_FALSE(s.interactable);
  EXPECT_TRUE(s.blocksRaycasts);

  // The cut is made above B: B's own alpha still applies, but A's alpha and its interactable =
  // false no longer reach C.
  gb->ignoreParentGroups = true;
  s = GroupStateOf(c->gameObject());
  EXPECT_FLOAT_EQ(s.alpha, 0.5f);
  EXPECT_TRUE(s.interactable);

  // Disabling B's group drops its cut along with its alpha, so A counts again. Alpha is 0.5 both
  // before and after, first from B and now from A, and it is the change in interactable that tells
  // the two states apart.
  gb->SetEnabled(false);
  s = GroupStateOf(c->gameObject());
  EXPECT_FLOAT_EQ(s.alpha, 0.5f) << "a disabled group has no effect";
  EXPECT_FALSE(s.interactable);

  // The walk used for drawing and ray casts agrees.
  for (const UiElement& e : UiTree::Collect())
    if (e.go == c->gameObject()) {
      EXPECT_FLOAT_EQ(e.group.alpha, 0.5f);
    }
}

TEST_F(UiLayoutTest, DrawOrderIsCanvasOrderThenSiblingOrderParentsFirst) {
  GameObject* front = MakeCanvas();
  front->name = "Front";
  // Front is created first but gets the higher sorting order, so a draw order that merely followed
  // creation would fail here.
  front->GetComponent<Canvas>()->sortingOrder = 5;
  GameObject* back = MakeCanvas();
  back->name = "Back";
  RectTransform* a = MakeRect(back, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "A");
  MakeRect(a->gameObject(), {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "A1");
  MakeRect(back, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "B");
  MakeRect(front, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, "F");
  // Collects the tree afresh at each call, so the later checks see the hierarchy as it is after
  // the move and the deactivation. The names appear in draw order, with later ones painted over
  // earlier ones.
  auto names = [] {
    std::string s;
    for (const UiElement& e : UiTree::Collect()) s += e.go->name + " ";
    return s;
  };
  EXPECT_EQ(names(), "Back A A1 B Front F ");
  // Moving A to the end takes its child along: A1 still follows A directly instead of staying
  // ahead of B.
  a->transform().SetAsLastSibling();
  EXPECT_EQ(names(), "Back B A A1 Front F ");
  // Deactivating A removes its whole subtree from the walk, although A1 itself was never switched
  // off.
  a->gameObject()->SetActive(false);
  EXPECT_EQ(names(), "Back B Front F ");
}

// ------------------------------------------------------------------ text

TEST_F(UiLayoutTest, FontMetricsComeFromTheDejaVuFiles) {
  // The test stops here if the font files are missing, because the measurements after it would
  // have nothing meaningful to compare. The path is printed to show where they were looked for.
  ASSERT_TRUE(UiFontMetrics::HasFontFiles()) << UiFontMetrics::RegularPath();
  EXPECT_LT(UiFontMetrics::Advance('i', false), UiFontMetrics::Advance('W', false));
  EXPECT_GT(UiFontMetrics::Measure("STAGE 12", 40.f, true), UiFontMetrics::Measure("STAGE 12", 40.f, false));
  // Widths grow in exact proportion to the size, with no rounding to whole pixels. Text fitting
  // and wrapping can then give the same line breaks at any scale.
  EXPECT_FLOAT_EQ(UiFontMetrics::Measure("ABC", 80.f, false), 2.f * UiFontMetrics::Measure("ABC", 40.f, false));
  EXPECT_GT(UiFontMetrics::AscentRatio(), 0.6f);
  EXPECT_LT(UiFontMetrics::AscentRatio(), 1.f);
}

TEST_F(UiLayoutTest, RichTextTagsBecomeStyledRunsAndBadTagsShowAsWritten) {
  TextStyle base;
  base.size = 30.f;
  struct Case {
    const char* name;
    std::string text;
    std::string plain;
    size_t runs;
  };
  // A run is a stretch of text with one style. The colour case splits into "Reach ", "3
  // checkpoints" and " now", hence 3. Tags that are not accepted stay in the text and do not split
  // it, so unknown_tag remains one run, and the lone bracket joins the plain run ahead of the bold
  // one.
  const std::vector<Case> cases = {
      {"colour", "Reach <color=#00D8EB>3 checkpoints</color> now", "Reach 3 checkpoints now", 3},
      {"nested", "<b>big <size=60>bigger</size></b> end", "big bigger end", 3},
      {"unknown_tag", "a <wave>b</wave>", "a <wave>b</wave>", 1},
      {"bad_colour", "<color=#12>x</color>", "<color=#12>x</color>", 1},
      {"lone_bracket", "3 < 4 <b>ok</b>", "3 < 4 ok", 2},
      {"unclosed_runs_to_end", "<b>bold to the end", "bold to the end", 1},
      {"stray_close", "a</b>", "a</b>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextRuns r = ParseRichText(c.text, base);
    EXPECT_EQ(r.PlainText(), c.plain);
    EXPECT_EQ(r.runs.size(), c.runs);
  }
  // The seven runs are "Get ", "5 ", "combos", " ", "x", " " and "terms". The single spaces
  // between tags are runs of their own, which is why the indices below skip from 2 to 4 to 6.
  const TextRuns r = ParseRichText(
      "Get <color=#00D8EB80>5 <b>combos</b></color> <size=150%>x</size> <link=\"tos\">terms</link>", base);
  ASSERT_EQ(r.runs.size(), 7u);
  EXPECT_NEAR(r.runs[1].style.color.g, 0xD8 / 255.f, 1e-5f);
  EXPECT_NEAR(r.runs[1].style.color.a, 0x80 / 255.f, 1e-5f);
  EXPECT_FALSE(r.runs[1].style.bold);
  EXPECT_TRUE(r.runs[2].style.bold);
  // The inner bold run keeps the colour of the tag around it: an inner tag changes one property
  // and inherits the rest.
  EXPECT_NEAR(r.runs[2].style.color.b, 0xEB / 255.f, 1e-5f);
  // A percentage is taken of the base size, so 150% of 30 is 45.
  EXPECT_FLOAT_EQ(r.runs[4].style.size, 45.f);
  ASSERT_EQ(r.links.size(), 1u);
  EXPECT_EQ(r.links[0], "tos");
  // A run does not hold the link's name but its index in the links list, here the first entry.
  EXPECT_EQ(r.runs[6].style.link, 0);
  EXPECT_EQ(ParseRichText("<b>x</b>", base, false).PlainText(), "<b>x</b>");
}

TEST_F(UiLayoutTest, TextWrapsAtSpacesMeasuresItsHeightAndAligns) {
  GameObject* canvas = MakeCanvas();
  RectTransform* rt = MakeRect(canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {600, 300}, {0, 0});
  auto* t = rt->gameObject()->AddComponent<Text>();
  t->fontSize = 40.f;
  t->text = "Push your limits and beat your best score";
  const float oneLine = t->PreferredWidth();
  EXPECT_NEAR(oneLine, UiFontMetrics::Measure(t->text, 40.f, false), 1e-3f);
  // One line is as tall as the font size times the line spacing, here 40 * 1. The extra unit of
  // width keeps float rounding from forcing a wrap.
  EXPECT_FLOAT_EQ(t->PreferredHeightAt(oneLine + 1.f), 40.f);

  // Narrower: every line fits and breaks only at spaces.
  const float width = oneLine * 0.4f;
  // The box height is 0 here, yet the layout must not report overflow even with three or more
  // lines, so a height of 0 acts as no limit. Two lines of 40% of the width could not hold the
  // whole text, hence at least three.
  TextLayout l = t->LayoutAt(width, 0.f, 40.f);
  ASSERT_GE(l.lines.size(), 3u);
  EXPECT_FALSE(l.overflowed);
  std::string rebuilt;
  for (const TextLine& line : l.lines) {
    EXPECT_LE(line.width, width + 1e-3f);
    std::string s;
    for (const TextPiece& p : line.pieces) s += p.text;
    EXPECT_NE(s.front(), ' ');
    EXPECT_NE(s.back(), ' ');
    // The space at each break belongs to neither line, so one is put back between lines. Comparing
    // the result with the source shows that no letters were lost, repeated or split.
    rebuilt += (rebuilt.empty() ? "" : " ") + s;
  }
  EXPECT_EQ(rebuilt, t->text);
  EXPECT_FLOAT_EQ(t->PreferredHeightAt(width), 40.f * float(l.lines.size()));
  t->lineSpacing = 1.5f;
  // Spacing applies to every line, the last one included: 40 * 1.5 = 60 for each.
  EXPECT_FLOAT_EQ(t->PreferredHeightAt(width), 60.f * float(l.lines.size()));
  t->lineSpacing = 1.f;

  // A word wider than the box breaks between letters and says so.
  TextLayout narrow = t->LayoutAt(50.f, 0.f, 40.f);
  EXPECT_TRUE(narrow.overflowed);
  // "\n" always breaks; an empty line keeps its height.
  t->text = "one\n\nthree";
  EXPECT_FLOAT_EQ(t->PreferredHeightAt(1000.f), 120.f);

  // Alignment places lines inside the box.
  t->text = "Hi";
  t->alignment = TextAnchor::MiddleCenter;
  l = t->Layout();
  ASSERT_EQ(l.lines.size(), 1u);
  // Piece positions are measured from the left edge of the 600x300 box and line tops downwards
  // from its top edge. Centred, the 40-unit line starts at 130, so its middle is at 150. Aligned
  // to the lower right, it starts at 260 and ends on the bottom edge at 300.
  EXPECT_NEAR(l.lines[0].pieces[0].x + l.lines[0].width / 2.f, 300.f, 1e-3f);
  EXPECT_NEAR(l.lines[0].top + 20.f, 150.f, 1e-3f);
  t->alignment = TextAnchor::LowerRight;
  l = t->Layout();
  EXPECT_NEAR(l.lines[0].pieces[0].x + l.lines[0].width, 600.f, 1e-3f);
  EXPECT_NEAR(l.lines[0].top + 40.f, 300.f, 1e-3f);
}

TEST_F(UiLayoutTest, AutoSizePicksTheLargestSizeThatFits) {
  GameObject* canvas = MakeCanvas();
  RectTransform* rt = MakeRect(canvas, {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {400, 100}, {0, 0});
  auto* t = rt->gameObject()->AddComponent<Text>();
  t->text = "CONTINUE 1.250";
  t->autoSize = true;
  t->fontSizeMin = 10.f;
  t->fontSizeMax = 200.f;
  const float s = t->EffectiveFontSize();
  const TextLayout at = t->LayoutAt(400.f, 100.f, s);
  EXPECT_FALSE(at.overflowed);
  EXPECT_EQ(at.lines.size(), 1u) << "a wrapped word-by-word fit would be smaller";
  // One unit larger must either overflow or wrap, which pins the chosen size to within one unit of
  // the largest that keeps the text on one line.
  EXPECT_TRUE(t->LayoutAt(400.f, 100.f, s + 1.f).overflowed || t->LayoutAt(400.f, 100.f, s + 1.f).lines.size() > 1);
  // A line is as tall as its font size, so a box 100 high caps the size at 100 whatever the width
  // allows.
  EXPECT_LE(s, 100.f);
  t->fontSizeMax = 20.f;
  EXPECT_FLOAT_EQ(t->EffectiveFontSize(), 20.f);
  // The minimum is now also above the maximum of 20. The minimum wins, and it is returned even
  // though the text does not fit at that size.
  t->fontSizeMin = 500.f;  // nothing fits: the minimum
  EXPECT_FLOAT_EQ(t->EffectiveFontSize(), 500.f);
}

TEST_F(UiLayoutTest, LinksAreFoundUnderTheirText) {
  GameObject* canvas = MakeCanvas();
  RectTransform* rt = MakeRect(canvas, {0, 1}, {0, 1}, {0, 1}, {1000, 100}, {0, 0});
  auto* t = rt->gameObject()->AddComponent<Text>();
  t->fontSize = 40.f;
  t->text = "Read the <link=terms>terms</link> first";
  const float before = UiFontMetrics::Measure("Read the ", 40.f, false);
  const float word = UiFontMetrics::Measure("terms", 40.f, false);
  // Points are given from the top-left of the text with y down, so y = 20 is the middle of the
  // 40-unit line. The x position is the width of the visible text before the link plus half the
  // word, since the tags take up no room.
  EXPECT_EQ(t->LinkAt({before + word / 2.f, 20.f}), "terms");
  EXPECT_EQ(t->LinkAt({before / 2.f, 20.f}), "");
  EXPECT_EQ(t->LinkAt({before + word / 2.f, 60.f}), "") << "below the line";
}

// ------------------------------------------------------------------ fills

TEST_F(UiLayoutTest, FillShapesCoverWhatTheirMethodOriginAndAmountSay) {
  using M = UiImage::FillMethod;
  struct Case {
    const char* name;
    M method;
    int origin;
    float amount;
    bool clockwise;
    std::vector<glm::vec2> inside, outside;  // normalised, y up
  };
  // The origin picks the starting side or corner and the amount is the share of the sweep. For
  // radial90_bottom_left the sweep turns about the lower-left corner from the left edge towards
  // the bottom edge, so 0.5 covers 45 degrees and takes in (0.2, 0.8) but not (0.8, 0.2).
  // Reversing the direction swaps the two.
  const std::vector<Case> cases = {
      {"horizontal_left", M::Horizontal, 0, 0.3f, true, {{0.1f, 0.5f}, {0.29f, 0.9f}}, {{0.31f, 0.5f}}},
      {"horizontal_right", M::Horizontal, 1, 0.3f, true, {{0.9f, 0.5f}}, {{0.5f, 0.5f}}},
      {"vertical_bottom", M::Vertical, 0, 0.5f, true, {{0.5f, 0.2f}}, {{0.5f, 0.7f}}},
      {"vertical_top", M::Vertical, 1, 0.25f, true, {{0.5f, 0.9f}}, {{0.5f, 0.6f}}},
      // From the bottom, clockwise: the lower left first, then the upper left.
      {"radial360_quarter", M::Radial360, 0, 0.25f, true, {{0.2f, 0.2f}}, {{0.8f, 0.2f}, {0.2f, 0.8f}}},
      {"radial360_three_quarters",
       M::Radial360,
       0,
       0.75f,
       true,
       {{0.2f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.8f}},
       {{0.8f, 0.2f}}},
      {"radial360_counter_clockwise", M::Radial360, 0, 0.25f, false, {{0.8f, 0.2f}}, {{0.2f, 0.2f}}},
      {"radial360_from_top", M::Radial360, 2, 0.25f, true, {{0.8f, 0.8f}}, {{0.2f, 0.8f}}},
      {"radial360_full", M::Radial360, 0, 1.f, true, {{0.1f, 0.1f}, {0.9f, 0.9f}, {0.9f, 0.1f}, {0.1f, 0.9f}}, {}},
      {"radial180_bottom_half", M::Radial180, 0, 0.5f, true, {{0.2f, 0.4f}}, {{0.8f, 0.4f}}},
      {"radial90_bottom_left", M::Radial90, 0, 0.5f, true, {{0.2f, 0.8f}}, {{0.8f, 0.2f}}},
      {"radial90_counter_clockwise", M::Radial90, 0, 0.5f, false, {{0.8f, 0.2f}}, {{0.2f, 0.8f}}},
      {"empty", M::Radial360, 0, 0.f, true, {}, {{0.5f, 0.1f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto polys = FillPolygons(c.method, c.origin, c.amount, c.clockwise);
    for (glm::vec2 p : c.inside) EXPECT_TRUE(PolygonsContain(polys, p)) << p.x << "," << p.y;
    for (glm::vec2 p : c.outside) EXPECT_FALSE(PolygonsContain(polys, p)) << p.x << "," << p.y;
  }
  // NaN compares false with every number, so a clamp or an "amount <= 0" check built on
  // comparisons can let it through. The empty result keeps NaN coordinates from reaching the
  // painter.
  EXPECT_TRUE(FillPolygons(M::Horizontal, 0, std::nanf(""), true).empty()) << "NaN draws nothing";
}

// A painter that records what it is asked to draw.
struct RecordingPainter : UiPainter {
  struct Poly {
    std::vector<glm::vec2> pts;
    Color color;
  };
  std::vector<Poly> polys;
  std::vector<std::string> texts;
  int clips = 0;
  void Polygon(std::span<const glm::vec2> p, std::span<const glm::vec2>, const Color& c, const UiTexture*) override {
    // The spans refer to the caller's storage, so the points are copied to be read after the
    // drawing call has returned. Texture coordinates and the texture itself are not recorded.
    polys.push_back({{p.begin(), p.end()}, c});
  }
  void Text(const std::string& s, glm::vec2, float, bool, const Color&) override { texts.push_back(s); }
  // Counts the clips opened and is not lowered by PopClip, so a mask that was pushed and popped
  // again still shows up in the total.
  void PushClip(const UiRect&) override { ++clips; }
  void PopClip() override {}
};

TEST_F(UiLayoutTest, DrawingPaintsGraphicsInOrderWithTheirGroupsAlpha) {
  GameObject* canvas = MakeCanvas();
  RectTransform* bar = MakeRect(canvas, {0, 0}, {0, 0}, {0, 0}, {200, 20}, {100, 100}, "Bar");
  auto* img = bar->gameObject()->AddComponent<UiImage>();
  img->type = UiImage::Type::Filled;
  img->fillMethod = UiImage::FillMethod::Horizontal;
  img->fillAmount = 0.25f;
  img->color = Color(1, 0, 0, 1);
  bar->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
  RectTransform* label = MakeRect(canvas, {0, 0}, {0, 0}, {0, 0}, {400, 50}, {100, 200}, "Label");
  label->gameObject()->AddComponent<RectMask2D>();
  // The label has a mask but no children, so the draw should open no clip at all. The colour tag
  // splits the text into two runs, which reach the painter as two Text calls, with the space kept
  // at the start of the second.
  label->gameObject()->AddComponent<Text>()->text = "<color=#FF0000>GO</color> now";

  RecordingPainter p;
  UiRenderer::Draw(p);
  ASSERT_EQ(p.polys.size(), 1u);
  float maxX = 0.f;
  for (glm::vec2 v : p.polys[0].pts) maxX = std::max(maxX, v.x);
  EXPECT_NEAR(maxX, 150.f, 1e-3f) << "a quarter of 200 from x = 100";
  // The colour's alpha of 1 is multiplied by the group's 0.5 before it reaches the painter, so a
  // painter needs no knowledge of groups.
  EXPECT_FLOAT_EQ(p.polys[0].color.a, 0.5f);
  EXPECT_EQ(p.texts, (std::vector<std::string>{"GO", " now"}));
  EXPECT_EQ(p.clips, 0) << "a mask clips its children, not itself";
}

// The in-place layout of a plain one-line text (what a changing number takes on every frame)
// gives exactly what the full layout gives, and refuses what it cannot lay out alone.
struct PlainLineCase {
  std::string name;
  std::string text;
  bool richText, wrap;
  float boxWidth;
  TextAnchor alignment;
  bool plain;  // the in-place layout takes it
};

class PlainLine : public ::testing::TestWithParam<PlainLineCase> {};

TEST_P(PlainLine, MatchesTheFullLayoutOrRefuses) {
  const PlainLineCase& c = GetParam();
  TextStyle style;
  style.size = 40.f;
  style.bold = true;
  TextLayoutOptions o;
  o.boxWidth = c.boxWidth;
  o.boxHeight = 60.f;
  o.wrap = c.wrap;
  o.alignment = c.alignment;
  TextLayout reused;
  // The stale lines serve both outcomes. An accepted text must cut them down to one line, and a
  // refusal must leave all three in place so that the caller still has its earlier layout.
  reused.lines.resize(3);  // storage of an earlier, longer layout
  ASSERT_EQ(LayoutPlainLine(c.text, style, c.richText, o, reused), c.plain);
  if (!c.plain) {
    EXPECT_EQ(reused.lines.size(), 3u) << "a refusal leaves the layout alone";
    return;
  }
  // The full path is the reference: it gets the same text, style, rich text flag and options, so
  // any difference below comes from the in-place layout. Changes to alignment, line height or
  // overflow rules in one path must be made in the other as well.
  const TextLayout full = LayoutText(ParseRichText(c.text, style, c.richText), o);
  ASSERT_EQ(full.lines.size(), 1u);
  ASSERT_EQ(reused.lines.size(), 1u);
  ASSERT_EQ(full.lines[0].pieces.size(), 1u);
  ASSERT_EQ(reused.lines[0].pieces.size(), 1u);
  const TextPiece &a = full.lines[0].pieces[0], &b = reused.lines[0].pieces[0];
  EXPECT_EQ(a.text, b.text);
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(a.width, b.width);
  EXPECT_FLOAT_EQ(a.top, b.top);
  EXPECT_FLOAT_EQ(full.lines[0].top, reused.lines[0].top);
  EXPECT_FLOAT_EQ(full.lines[0].height, reused.lines[0].height);
  EXPECT_FLOAT_EQ(full.width, reused.width);
  EXPECT_FLOAT_EQ(full.height, reused.height);
  EXPECT_EQ(full.overflowed, reused.overflowed);
}

// The cases come in pairs that differ in one input. "Finish line in" in a 50-unit box is taken
// without wrapping, overflow included, but refused with wrapping on, since it would need several
// lines. "<b>GO</b>" is refused as rich text and taken when tags are plain characters. The name
// becomes part of the test's name, so it must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainLine,
    ::testing::Values(PlainLineCase{"digits_centred", "142", true, true, 300.f, TextAnchor::MiddleCenter, true},
                      PlainLineCase{"timer_right", "01:43:94", false, false, 200.f, TextAnchor::LowerRight, true},
                      PlainLineCase{"spaces_fit", "Finish line in", true, true, 600.f, TextAnchor::UpperLeft, true},
                      PlainLineCase{"unicode", "1.234 \xE2\x82\xAC", true, true, 600.f, TextAnchor::MiddleLeft, true},
                      PlainLineCase{"no_wrap_overflows", "Finish line in", true, false, 50.f, TextAnchor::MiddleCenter,
                                    true},
                      PlainLineCase{"would_wrap", "Finish line in", true, true, 50.f, TextAnchor::MiddleCenter, false},
                      PlainLineCase{"tags", "<b>GO</b>", true, true, 300.f, TextAnchor::MiddleCenter, false},
                      PlainLineCase{"tag_chars_plain", "<b>GO</b>", false, true, 300.f, TextAnchor::MiddleCenter, true},
                      PlainLineCase{"line_break", "a\nb", true, true, 300.f, TextAnchor::MiddleCenter, false},
                      PlainLineCase{"trailing_space", "GO ", true, true, 300.f, TextAnchor::MiddleCenter, false},
                      PlainLineCase{"empty", "", true, true, 300.f, TextAnchor::MiddleCenter, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(UiLayoutTest, ADrawnTextFollowsEveryChangeOfItsTextSizeBoxAndColour) {
  GameObject* canvas = MakeCanvas();
  RectTransform* rt = MakeRect(canvas, {0, 0}, {0, 0}, {0, 0}, {300, 60}, {100, 100}, "Speed");
  auto* t = rt->gameObject()->AddComponent<Text>();
  t->alignment = TextAnchor::MiddleCenter;
  t->text = "99";
  // The painter is new for each call but the Text component stays the same, so a layout kept from
  // an earlier draw would show up as old strings.
  auto draw = [] {
    RecordingPainter p;
    UiRenderer::Draw(p);
    return p.texts;
  };
  EXPECT_EQ(draw(), std::vector<std::string>{"99"});
  t->text = "100";
  EXPECT_EQ(draw(), std::vector<std::string>{"100"});
  // Going from plain to tagged text and back covers both layouts on one component. The two pieces
  // of the tagged draw must not linger when the plain "101" follows.
  t->text = "<color=#FF0000>1</color>01";
  EXPECT_EQ(draw(), (std::vector<std::string>{"1", "01"}));
  t->text = "101";
  EXPECT_EQ(draw(), std::vector<std::string>{"101"});
  // The same text in a narrower box wraps: the layout is made again for the new box.
  t->text = "one two three";
  rt->sizeDelta = {1000, 60};
  EXPECT_EQ(draw().size(), 1u);
  // Here the size changes and the text does not, so a check for changed text alone would keep the
  // single line from the 1000-unit box.
  rt->sizeDelta = {60, 200};
  EXPECT_GT(draw().size(), 1u);
}

// ------------------------------------------------------------------ templates

TEST_F(UiLayoutTest, UiTemplatesLoadByReflection) {
  // Registration has to come before Instantiate, which looks up component types by the names in
  // the JSON. Those names need not match the C++ ones: "Image" creates a UiImage.
  RegisterUiTypes();
  // References are paths that start with the root object's name, so "Canvas/Play" lets the button
  // point at its own object and "Canvas" at the root. Enum values are written by name and colours
  // as hex strings.
  const Json doc = Json::parse(R"({"objects": [{"name": "Canvas", "components": [
      {"type": "RectTransform"}, {"type": "Canvas", "fields": {"matchWidthOrHeight": 1, "sortingOrder": 2}}],
    "children": [
      {"name": "Bar", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                                              "sizeDelta": [300, 40], "anchoredPosition": [10, -10]}},
        {"type": "Image", "fields": {"color": "#FF8800", "type": "Filled", "fillMethod": "Radial360",
                                      "fillAmount": 0.5, "sprite": "ui/atlas#bar"}}]},
      {"name": "Label", "components": [{"type": "RectTransform"},
        {"type": "Text", "fields": {"text": "<b>STAGE 3</b>", "fontSize": 48, "alignment": "MiddleCenter"}}]},
      {"name": "Play", "components": [{"type": "RectTransform"}, {"type": "Image"},
        {"type": "Button", "fields": {"interactable": false, "targetGraphic": {"ref": "Canvas/Play"},
           "colors": {"pressedColor": "#808080", "fadeDuration": 0},
           "onClick": [{"target": {"ref": "Canvas"}, "method": "Button_Play"},
                       {"target": {"ref": "Canvas/Label"}, "method": "Set", "argument": 3}]}}]}
    ]}]})");
  auto roots = Templates::Instantiate(doc, "test_ui.json", nullptr);
  ASSERT_EQ(roots.size(), 1u);
  GameObject* root = roots[0];
  EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder, 2);
  auto* bar = root->transform().Find("Bar")->gameObject();
  // The expected pixels rely on the fixture's 1920x1080 screen, where the factor is 1. From the
  // top-left corner the bar moves 10 right and 10 down, then spans 300 by 40.
  ExpectRect(bar->GetComponent<RectTransform>()->ScreenRect(), 10, 10, 310, 50);
  auto* img = bar->GetComponent<UiImage>();
  EXPECT_EQ(img->type, UiImage::Type::Filled);
  EXPECT_FLOAT_EQ(img->fillAmount, 0.5f);
  // The sprite string is split at "#" into the texture's path and the name of the sprite within
  // it.
  EXPECT_EQ(img->sprite.texture, "ui/atlas");
  EXPECT_EQ(img->sprite.sprite, "bar");
  EXPECT_NEAR(img->color.g, 0x88 / 255.f, 1e-5f);
  auto* label = root->transform().Find("Label")->gameObject()->GetComponent<Text>();
  EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
  auto* play = root->transform().Find("Play")->gameObject()->GetComponent<Button>();
  EXPECT_FALSE(play->interactable);
  // The reference names an object, and the loader turns it into the component the field needs.
  // Looking up the base type Graphic finds the UiImage on the same object.
  EXPECT_EQ(play->targetGraphic.get(), play->GetComponent<Graphic>());
  ASSERT_EQ(play->onClick.calls.size(), 2u);
  EXPECT_EQ(play->onClick.calls[0].target.get(), root);
  EXPECT_EQ(play->onClick.calls[0].method, "Button_Play");
  // The argument is optional in the template, so hasArgument marks whether one was given. The JSON
  // number 3 arrives in the integer member.
  EXPECT_TRUE(play->onClick.calls[1].hasArgument);
  EXPECT_EQ(play->onClick.calls[1].argument.i, 3);

  // Bad input names the field.
  const Json bad = Json::parse(R"({"objects": [{"name": "C", "components": [{"type": "RectTransform"},
      {"type": "Button", "fields": {"onClick": [{"target": {"ref": "C"}}]}}]}]})");
  try {
    // The call entry has a valid target but no method, so that gap is the one thing wrong with it.
    // The load must throw instead of leaving a button whose click does nothing.
    Templates::Instantiate(bad, "bad_ui.json", nullptr);
    ADD_FAILURE() << "a call without a method should not load";
  } catch (const LoadError& e) {
    // The file name passed to Instantiate comes back in the error, and the message must contain
    // the missing key, so that whoever edits the template can find the entry.
    EXPECT_EQ(e.file, "bad_ui.json");
    EXPECT_NE(std::string(e.what()).find("method"), std::string::npos) << e.what();
  }
}

}  // namespace
