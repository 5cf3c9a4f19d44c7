// The shared screen widgets: the gradient's spans, the booster gauge's particle threshold, the
// currency counter's IsAnimating across a disable, and the button blop's forgiving release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/core/progression_data.h"
#include "game/race/game_category.h"
#include "game/screens/soft_currency_view.h"
#include "game/screens/ui_booster.h"
#include "game/screens/ui_button_blop.h"
#include "game/screens/ui_gradient.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using engine::GameObject;
using game::GradientSpan;

// ---- gradient spans

struct SpanCase {
  std::string name;
  std::vector<float> colorTimes, alphaTimes;
  // How much of the gradient is drawn, from the start at 0 to the end at 1. The table also passes
  // 3, which is expected to act as 1.
  float fill;
  std::vector<GradientSpan> spans;
};

class GradientSpans : public ::testing::TestWithParam<SpanCase> {};

// The spans are compared as a whole list, so their number, order and exact ends all count.
TEST_P(GradientSpans, OneSpanPerKeyIntervalCutAtTheFill) {
  const SpanCase& c = GetParam();
  game::Gradient g;
  // Every key gets the same white or the same full alpha, so only the key times can shape the
  // result. A span is expected per interval even where the colour does not change across it.
  for (float t : c.colorTimes) g.colorKeys.push_back({engine::Color::White(), t});
  for (float t : c.alphaTimes) g.alphaKeys.push_back({1.f, t});
  EXPECT_EQ(game::GradientSpans(g, c.fill), c.spans);
}

// Colour and alpha key times merge into one sorted set of cuts without repeats. Colour keys at 0
// and 1 with alpha keys at 0.25 and 0.5 give the cuts 0, 0.25, 0.5 and 1, hence three spans. The
// fill then ends the last span: keys at 0, 0.5 and 1 with a fill of 0.75 give 0 to 0.5 and 0.5 to
// 0.75.
INSTANTIATE_TEST_SUITE_P(
    Table, GradientSpans,
    ::testing::Values(
        SpanCase{
            "keys_0_half_1_fill_three_quarters", {0.f, 0.5f, 1.f}, {0.f, 1.f}, 0.75f, {{0.f, 0.5f}, {0.5f, 0.75f}}},
        SpanCase{"fill_0_draws_nothing", {0.f, 0.5f, 1.f}, {0.f, 1.f}, 0.f, {}},
        SpanCase{"full_fill", {0.f, 0.5f, 1.f}, {0.f, 1.f}, 1.f, {{0.f, 0.5f}, {0.5f, 1.f}}},
        SpanCase{"alpha_keys_between_colour_keys",
                 {0.f, 1.f},
                 {0.25f, 0.5f},
                 1.f,
                 {{0.f, 0.25f}, {0.25f, 0.5f}, {0.5f, 1.f}}},
        SpanCase{"a_key_at_the_fill_is_not_repeated", {0.f, 0.5f, 1.f}, {}, 0.5f, {{0.f, 0.5f}}},
        SpanCase{"keys_out_of_order_and_doubled", {1.f, 0.5f, 0.5f, 0.f}, {0.5f}, 1.f, {{0.f, 0.5f}, {0.5f, 1.f}}},
        SpanCase{"fill_above_1_is_clamped", {0.f, 1.f}, {}, 3.f, {{0.f, 1.f}}},
        SpanCase{"no_keys_draws_nothing", {}, {}, 1.f, {}}),
    testing_support::CaseName{});

TEST(GradientColour, BlendsBetweenKeysAndHoldsOutsideThem) {
  game::Gradient g;
  g.colorKeys = {{engine::Color(1, 0, 0), 0.25f}, {engine::Color(0, 0, 1), 0.75f}};
  g.alphaKeys = {{0.f, 0.f}, {1.f, 1.f}};
  const engine::Color mid = g.Evaluate(0.5f);
  EXPECT_FLOAT_EQ(mid.r, 0.5f);
  EXPECT_FLOAT_EQ(mid.b, 0.5f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);
  EXPECT_FLOAT_EQ(g.Evaluate(0.f).r, 1.f);
  EXPECT_FLOAT_EQ(g.Evaluate(1.f).b, 1.f);
}

// ---- widgets on live objects

class WidgetTest : public testing_support::EngineFixture {
 protected:
  // The canvas is only created here. Each test builds its widgets under it first and then
  // activates it itself, so the wiring is complete when the components come alive.
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    canvas_ = GameObject::Create("Canvas");
    canvas_->AddComponent<engine::RectTransform>();
    canvas_->AddComponent<engine::Canvas>();
  }
  // The tests fill these hooks with lambdas that refer to their own locals, which are gone by now.
  // They are emptied before the engine is torn down so that nothing can call them during that.
  void TearDown() override {
    game::UIBooster::FindBooster = nullptr;
    game::UIBooster::OnRaceHud = nullptr;
    RaceServices::Get().progression = nullptr;
    EngineFixture::TearDown();
  }
  GameObject* Child(const std::string& name, GameObject* parent, glm::vec2 size = {200, 100}) {
    GameObject* go = GameObject::Create(name, &parent->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->sizeDelta = size;
    return go;
  }
  GameObject* canvas_ = nullptr;
};

// A gauge whose state the test writes directly through its public fields. SetMaxFill only sets the
// fill and does not raise the maxFill event.
class FakeBooster : public game::BoosterGaugeSource {
 public:
  float fill = 0.f;
  bool active = false;
  engine::Event<> maxFill;
  float Fill() const override { return fill; }
  bool IsActive() const override { return active; }
  void SetMaxFill() override { fill = 1.f; }
  std::string GetBoosterType() const override { return "BoosterNitro"; }
  engine::Event<>& OnMaxFill() override { return maxFill; }
};

// Particles need both the race HUD and a fill strictly between 0.04 and 1. The widget's own answer
// and the particle object's active flag must agree after each change.
TEST_F(WidgetTest, BoosterParticlesStartOnlyAboveACharge004OnTheRaceHudAndStopWhenFull) {
  FakeBooster booster;
  bool onHud = true;
  // The hooks read the locals at each call, so the loop can change the fill and the HUD state
  // without wiring the widget again.
  game::UIBooster::FindBooster = [&] { return &booster; };
  game::UIBooster::OnRaceHud = [&] { return onHud; };
  GameObject* go = Child("Booster", canvas_);
  go->SetActive(false);  // wired before its first enable, as a template would be
  GameObject* particles = Child("Particles", go);
  auto* widget = go->AddComponent<game::UIBooster>();
  widget->ps = particles;
  engine::World::Activate(canvas_);
  go->SetActive(true);

  struct Row {
    float fill;
    bool hud;
    bool playing;
  };
  // The rows run in order on one widget, so each also tests a change of state: a full gauge stops
  // particles that were playing, and returning to the HUD at 0.5 starts them again.
  const Row rows[] = {
      {0.04f, true, false}, {0.0401f, true, true}, {1.f, true, false}, {0.5f, false, false}, {0.5f, true, true}};
  for (const Row& r : rows) {
    booster.fill = r.fill;
    onHud = r.hud;
    Step();
    EXPECT_EQ(widget->ParticlesPlaying(), r.playing) << "fill " << r.fill << (r.hud ? " on" : " off") << " the HUD";
    EXPECT_EQ(particles->activeSelf(), r.playing) << "fill " << r.fill;
  }
}

// Covers a roll cut short by a disable: the animating flag must clear, and the next enable must
// neither resume the old roll nor show its half-way number.
TEST_F(WidgetTest, CurrencyCounterLeftMidRollIsNoLongerAnimating) {
  ProgressionData record;
  record.SetCurrency(100);
  RaceServices::Get().progression = [&] { return &record; };
  GameObject* go = Child("Currency", canvas_);
  go->SetActive(false);  // wired before its first enable, as a template would be
  GameObject* label = Child("Label", go);
  auto* view = go->AddComponent<game::SoftCurrencyView>();
  view->txt = label->AddComponent<engine::Text>();
  view->animationTime = 1.f;
  engine::World::Activate(canvas_);
  go->SetActive(true);
  Step();
  EXPECT_EQ(view->txt->text, "100");

  record.SetCurrency(5000);
  // No frame runs between the change and this check, so the roll has to count as started as soon
  // as the currency is set.
  EXPECT_TRUE(view->IsAnimating());
  Step(10);
  EXPECT_TRUE(view->IsAnimating());
  go->SetActive(false);
  EXPECT_FALSE(view->IsAnimating()) << "a disable mid-roll must not leave the counter locked";

  // Enabled again it shows the amount and rolls to the end of the next change.
  go->SetActive(true);
  // Checked without a step: enabling has to write the full amount at once, not at the next frame.
  EXPECT_EQ(view->txt->text, "5,000");
  record.SetCurrency(4000);
  EXPECT_TRUE(StepUntil([&] { return !view->IsAnimating(); }, 120));
  EXPECT_EQ(view->txt->text, "4,000");
}

// ---- blop release

struct ReleaseCase {
  std::string name;
  // Self and Child set the raycast target of the release. The other two leave it unset and only
  // move the pointer, so there the position alone has to decide.
  enum Over { Self, Child, InsideOriginalBounds, Outside } over;
  bool pressed;  // the blop saw the press
  bool interactableAtRelease;
  int clicks;  // clicks the blop adds (the button's own click is not counted)
};

class BlopRelease : public WidgetTest, public ::testing::WithParamInterface<ReleaseCase> {};

// The handlers are called directly on the blop, so the button's own click handling never runs and
// the counter sees only clicks that the blop adds.
TEST_P(BlopRelease, ClicksOnlyForAPressedInteractableButtonReleasedInsideItsBoundsAtPress) {
  const ReleaseCase& c = GetParam();
  // The width matters: at the pressed scale of 0.95 a button 400 wide loses 20, or 10 on each side
  // around a central pivot. A point 2 inside the old edge is then outside the shrunken button.
  GameObject* go = Child("Button", canvas_, {400, 100});
  GameObject* label = Child("Label", go, {100, 50});
  go->AddComponent<engine::UiImage>();
  auto* button = go->AddComponent<engine::Button>();
  auto* blop = go->AddComponent<game::UIButtonBlop>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  engine::World::Activate(canvas_);
  Step();
  // Taken before the press, at full scale. Read after the press tween it would give the smaller
  // rectangle, and the inside case would no longer test the forgiving release.
  const engine::UiRect bounds = go->GetComponent<engine::RectTransform>()->ScreenRect();

  engine::PointerEventData e;
  e.position = bounds.center();
  if (c.pressed) blop->OnPointerDown(e);
  Step(10);  // the press tween shrinks the button
  if (c.pressed) {
    EXPECT_NEAR(go->transform().localScale.x, 0.95f, 1e-4f);
  }
  // Changed only after the press, so the press itself was accepted and the state at release is
  // what decides.
  button->interactable = c.interactableAtRelease;
  switch (c.over) {
    case ReleaseCase::Self:
      e.pointerCurrentRaycast = go;
      break;
    case ReleaseCase::Child:
      e.pointerCurrentRaycast = label;
      break;
    case ReleaseCase::InsideOriginalBounds:
      e.position = {bounds.xMax - 2.f, bounds.yMin + 2.f};
      break;
    case ReleaseCase::Outside:
      e.position = {bounds.xMax + 10.f, bounds.yMin - 10.f};
      break;
  }
  blop->OnPointerUp(e);
  EXPECT_EQ(clicks, c.clicks);
  // This runs for every row, so the scale must return to 1 whether or not a click was added, and
  // stay there when there was no press.
  Step(10);
  EXPECT_NEAR(go->transform().localScale.x, 1.f, 1e-4f) << "the release springs back";
}

// Over itself or its child the expected count is 0, since the button handles that click and a
// second one from the blop would double it. Only a pressed, interactable button released inside
// the old bounds without such a target gets one.
INSTANTIATE_TEST_SUITE_P(
    Table, BlopRelease,
    ::testing::Values(ReleaseCase{"over_itself", ReleaseCase::Self, true, true, 0},
                      ReleaseCase{"over_a_child", ReleaseCase::Child, true, true, 0},
                      ReleaseCase{"inside_the_bounds_at_press", ReleaseCase::InsideOriginalBounds, true, true, 1},
                      ReleaseCase{"outside", ReleaseCase::Outside, true, true, 0},
                      ReleaseCase{"inside_but_not_interactable", ReleaseCase::InsideOriginalBounds, true, false, 0},
                      ReleaseCase{"inside_without_a_press", ReleaseCase::InsideOriginalBounds, false, true, 0},
                      ReleaseCase{"over_itself_not_interactable", ReleaseCase::Self, true, false, 0}),
    testing_support::CaseName{});

// Follows the idle pulse through a press, a disable and the destruction of its button. The pulse
// is paused by the press and still active after the disable, so only the destruction may end it.
TEST_F(WidgetTest, BlopDisabledMidPressComesBackAtItsOwnScaleAndItsIdlePulseDiesWithIt) {
  GameObject* go = Child("Button", canvas_);
  go->AddComponent<engine::UiImage>();
  go->AddComponent<engine::Button>();
  auto* blop = go->AddComponent<game::UIIdleAnimButtonBlop>();
  engine::World::Activate(canvas_);
  Step(5);
  EXPECT_TRUE(blop->IdleSequence().IsPlaying());
  engine::PointerEventData e;
  blop->OnPointerDown(e);
  EXPECT_FALSE(blop->IdleSequence().IsPlaying()) << "the pulse pauses during a press";
  Step(3);
  // The scale is compared right after this call with no step in between, so the disable itself has
  // to restore it and drop the press.
  go->SetActive(false);
  EXPECT_EQ(go->transform().localScale, glm::vec3(1.f));
  EXPECT_FALSE(blop->PressInProgress());
  // A separate handle is kept because the blop goes away with its object, while the state of the
  // sequence is still asked for afterwards.
  const engine::Sequence idle = blop->IdleSequence();
  EXPECT_TRUE(idle.IsActive());
  engine::World::Destroy(go);
  Step();
  EXPECT_FALSE(idle.IsActive()) << "a paused idle pulse is killed with its button";
}

}  // namespace
