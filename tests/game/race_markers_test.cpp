// The race markers on their real templates: the odometer's numbers and needles, the stage label,
// the objective panel in checkpoint, overtake and league races, and the police lights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/tween.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "game/core/progression_data.h"
#include "game/race/game_category.h"
#include "game/race/game_modes.h"
#include "game/race/odometer_hud.h"
#include "game/race/race_markers.h"
#include "game/race/world_label.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/race_fakes.h"

using namespace game;

namespace {

using game::ObjectiveDistanceVisualizer;
using game::OdometerHUD;
using game::PoliceLights;
using game::StageDisplay;
using testing_support::FakeRider;

// A race with a category of the test's choosing.
struct CategoryRace : testing_support::FakeRace {
  // Null until a test sets it. The race hands out a plain pointer, so the category lives only as
  // long as this field or the test holds it.
  std::shared_ptr<GameCategory> category;
  const GameCategory* CurrentGameCategory() const override { return category.get(); }
};

class RaceMarkers : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
  }
  void TearDown() override {
    // The services outlive a single test, and the stage label test stores a lambda that refers to
    // its own local record. Left in place, it would point to a dead object in the next test.
    RaceServices::Get().progression = nullptr;
    EngineFixture::TearDown();
  }
  // Creates an instance of a template and returns its component. A missing template or component
  // is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and
  // the caller then gets null.
  template <class T>
  T* Make(const std::string& address) {
    engine::GameObject* go = engine::Content::InstantiateNow(address);
    EXPECT_NE(go, nullptr) << address;
    T* c = go ? go->GetComponent<T>() : nullptr;
    EXPECT_NE(c, nullptr) << address;
    return c;
  }
  static LevelData Level(const std::string& objective, int length, int goal, float time) {
    LevelData l;
    l.levelID = "test_" + objective;
    l.levelObjective = objective;
    l.levelLength = length;
    l.objectiveAmount = goal;
    l.timeToComplete = time;
    return l;
  }
  GameModeLinks Links() {
    GameModeLinks l;
    l.race = &race_;
    l.rider = &rider_;
    l.league.bonusDistanceCurrency = 1;
    l.league.bonusDistanceAmount = 1;
    return l;
  }
  // Gives the panel its race and rider before a mode is bound. The caller still has to call
  // SetReference, which fills in the texts.
  ObjectiveDistanceVisualizer* Panel() {
    auto* panel = Make<ObjectiveDistanceVisualizer>("ui/objective_panel");
    panel->race = &race_;
    panel->rider = &rider_;
    return panel;
  }

  CategoryRace race_;
  FakeRider rider_;
  DifficultyData difficulty_;
};

TEST_F(RaceMarkers, OdometerNumbersAreRoundedHalvesToEvenAndClamped) {
  OdometerHUD::Reading reading;
  reading.running = true;
  auto* odo = Make<OdometerHUD>("ui/odometer");
  // Holds the reading by reference, so a change to the struct shows up on the next frame without
  // setting the source again.
  odo->source = [&] { return reading; };
  odo->race = &race_;
  Step();
  struct Row {
    float kmh;
    bool unitKmh;
    int gear;
    const char* speed;
    const char* gearShown;
  };
  // Halves go to the even number: 99.5 shows 100 and 98.5 shows 98. In miles, 100 km/h is about
  // 62.1 and shows 62, and 2000 km/h is about 1243 and is cut to 999. Gears count from 0 and are
  // shown one higher, limited to 1 to 999, so -1 shows 1 and 1000 shows 999.
  const std::vector<Row> rows = {
      {99.5f, true, 0, "100", "1"},   {98.5f, true, -1, "98", "1"},   {1500.f, true, 2, "999", "3"},
      {100.f, false, 5, "62", "6"},   {-3.f, true, 1000, "0", "999"}, {0.4f, true, 1, "0", "2"},
      {2000.f, false, 4, "999", "5"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.kmh) + (r.unitKmh ? " km/h" : " km/h in mph") + ", gear " + std::to_string(r.gear));
    reading.speedKmh = r.kmh;
    reading.unitKmh = r.unitKmh;
    reading.gear = r.gear;
    Step();
    EXPECT_EQ(odo->lblSpeed->text, r.speed);
    EXPECT_EQ(odo->lblGear->text, r.gearShown);
    // The static function must agree with the label, limits and rounding included.
    EXPECT_EQ(OdometerHUD::SpeedIndex(r.kmh, r.unitKmh), std::stoi(r.speed));
  }
}

// The difference of two angles in degrees, in -180..180.
float AngleBetween(float a, float b) { return std::remainder(a - b, 360.f); }

TEST_F(RaceMarkers, OdometerNeedlesSwingTowardTheirTargetFreezeWhenStoppedAndRestOnReset) {
  OdometerHUD::Reading reading;
  reading.running = true;
  reading.speedKmh = 150.f;  // half of the dial's 0..300
  reading.rpm = 12000.f;     // the top of the rpm dial
  reading.gear = 3;
  auto* odo = Make<OdometerHUD>("ui/odometer");
  odo->source = [&] { return reading; };
  odo->race = &race_;
  auto* speedNeedle = odo->speedNeedle->GetComponent<game::GaugeNeedle>();
  auto* rpmNeedle = odo->rpmNeedle->GetComponent<game::GaugeNeedle>();
  ASSERT_TRUE(speedNeedle && rpmNeedle);
  // Taken before the first frame, so the template may place its needles at any angle; the targets
  // below are relative to it.
  const float speedRest = speedNeedle->AngleDegrees(), rpmRest = rpmNeedle->AngleDegrees();

  Step(1);
  const float firstStep = speedNeedle->AngleDegrees();
  EXPECT_LT(firstStep, speedRest) << "the needle turns clockwise (negative amplitude)";
  EXPECT_GT(firstStep, speedRest + 0.5f * odo->speedAngleAmplitude) << "it eases in, not jumps";
  // 120 frames are 2 s at 60 frames a second, enough for the easing to settle.
  Step(120);
  // Compared through AngleBetween because the two angles may lie a full turn apart: 350 and -10
  // count as equal. The target is half the amplitude, as 150 is half of 300.
  EXPECT_NEAR(AngleBetween(speedNeedle->AngleDegrees(), speedRest + 0.5f * odo->speedAngleAmplitude), 0.f, 0.5f);
  EXPECT_NEAR(AngleBetween(rpmNeedle->AngleDegrees(), rpmRest + odo->rpmAngleAmplitude), 0.f, 0.5f);
  EXPECT_EQ(odo->lblSpeed->text, "150");
  EXPECT_EQ(odo->lblGear->text, "4");

  // Stopped: the display freezes.
  reading.running = false;
  // Changed together with the stop, so a dial that still followed its source would visibly move.
  reading.speedKmh = 30.f;
  const float frozen = speedNeedle->AngleDegrees();
  Step(30);
  EXPECT_EQ(odo->lblSpeed->text, "150");
  EXPECT_FLOAT_EQ(speedNeedle->AngleDegrees(), frozen);

  // No frame is stepped after this, so the handler itself must set the texts and put the needles
  // at rest at once, without easing. The gear shows N here, not a number.
  race_.gameReset.Raise();
  EXPECT_EQ(odo->lblSpeed->text, "0");
  EXPECT_EQ(odo->lblGear->text, "N");
  EXPECT_NEAR(AngleBetween(speedNeedle->AngleDegrees(), speedRest), 0.f, 1e-3f);
  EXPECT_NEAR(AngleBetween(rpmNeedle->AngleDegrees(), rpmRest), 0.f, 1e-3f);
}

TEST_F(RaceMarkers, StageTextPerCategory) {
  ProgressionData record;
  struct Row {
    std::shared_ptr<GameCategory> category;
    int level, elite, best;
    std::string text;
  };
  // Stored indices count from 0 and are shown one higher: 11 gives STAGE 12 and elite 3 gives
  // ELITE 4. The best score gets thousands separators, the bonus race shows no number, and a null
  // category gives an empty text.
  const std::vector<Row> rows = {
      {std::make_shared<CareerMode>(), 0, 0, 0, "STAGE 1"},  // the tutorial race
      {std::make_shared<CareerMode>(), 11, 3, 0, "STAGE 12"},
      {std::make_shared<EliteMode>(), 11, 3, 0, "ELITE 4"},
      {std::make_shared<LeagueMode>(), 0, 0, 1234567, "<color=#C1FF32>BEST SCORE</color>\n1,234,567"},
      {std::make_shared<BonusMode>(), 5, 0, 0, "BONUS"},
      {nullptr, 5, 0, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    record.SetLevelIndex(r.level);
    record.SetEliteLevelIndex(r.elite);
    record.SetBestScore(r.best);
    EXPECT_EQ(StageDisplay::StageText(r.category.get(), &record), r.text);
  }
}

TEST_F(RaceMarkers, TheStageLabelFollowsEveryGameReset) {
  ProgressionData record;
  // Returns a pointer to this test's local record; TearDown removes the function again.
  RaceServices::Get().progression = [&] { return &record; };
  race_.category = std::make_shared<CareerMode>();
  engine::GameObject* indicator = engine::Content::InstantiateNow("race/stage_indicator");
  ASSERT_NE(indicator, nullptr);
  auto* stage = indicator->GetComponent<StageDisplay>();
  stage->race = &race_;
  ASSERT_TRUE(stage->txtStage);
  stage->SetStage();
  EXPECT_EQ(stage->txtStage->text, "STAGE 1");
  Step();  // subscribes on its first frame
  // Nothing redraws the label on this change. The new index becomes visible only with the second
  // reset below, where 2 shows as STAGE 3, because the bonus text in between ignores it.
  record.SetLevelIndex(2);
  race_.category = std::make_shared<BonusMode>();
  race_.gameReset.Raise();
  EXPECT_EQ(stage->txtStage->text, "BONUS");
  race_.category = std::make_shared<CareerMode>();
  race_.gameReset.Raise();
  EXPECT_EQ(stage->txtStage->text, "STAGE 3");
}

// 3000 m, 3 checkpoints, 60 s: a checkpoint at 1000 m adds 17.5 s.
TEST_F(RaceMarkers, CheckpointPanelAfterTheFirstCheckpoint) {
  Checkpoint mode(
      Level("checkpoints", 3000, 3, 60.f), difficulty_, [] { return engine::GameObject::Create("Checkpoint"); },
      [] { return engine::GameObject::Create("Finish"); }, Links());
  auto* panel = Panel();
  // Binding a mode fills the texts immediately; no frame is stepped before the checks.
  panel->SetReference(&mode);
  EXPECT_EQ(panel->txtObjective->text, "Checkpoint 1/3 in");
  EXPECT_EQ(panel->txtCurrentValue->text, "1,000 m");
  EXPECT_TRUE(panel->goTitleObjectiveMode->activeSelf());
  EXPECT_FALSE(panel->goLeagueMode->activeSelf());

  // The position moves before the event is raised, because passing a checkpoint is reported by the
  // rider and is not worked out from the distance.
  rider_.position.z = 1000.f;
  rider_.checkpoint.Raise();
  Step(2);
  EXPECT_EQ(panel->txtCheckpointsObjective->text, "Checkpoint 1/3");
  EXPECT_EQ(panel->txtObjective->text, "Checkpoint 2/3 in");
  EXPECT_EQ(panel->txtExtraSeconds->text, "+ 18 s") << "17.5 s rounds to the even 18";
  EXPECT_TRUE(panel->txtExtraSeconds->gameObject()->activeSelf());
  EXPECT_TRUE(panel->canvasGroup_completedCheckpoints->gameObject()->activeSelf());
  EXPECT_EQ(engine::Tweens::IsTweening(panel->TweenId()), true);

  // Riding past the next checkpoint before it counts never shows a negative distance.
  rider_.position.z = 2150.f;
  Step(2);
  // The second checkpoint lies at 2000 m, so the plain difference would be -150 m.
  EXPECT_EQ(panel->txtCurrentValue->text, "0 m");

  // The pulse ends with its label and group hidden again and the texts shown.
  Step(150);
  EXPECT_FALSE(engine::Tweens::IsTweening(panel->TweenId()));
  EXPECT_FALSE(panel->txtExtraSeconds->gameObject()->activeSelf());
  EXPECT_FALSE(panel->canvasGroup_completedCheckpoints->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(panel->txtCurrentValue->color.a, 1.f);
  EXPECT_FLOAT_EQ(panel->txtObjective->color.a, 1.f);
  mode.Destroy();
}

TEST_F(RaceMarkers, OvertakesLeftNeverGoBelowZero) {
  Overtakes mode(Level("overtaking", 3000, 10, 60.f), difficulty_, Links());
  auto* panel = Panel();
  panel->SetReference(&mode);
  EXPECT_EQ(panel->txtObjective->text, "Overtakes left");
  EXPECT_EQ(panel->txtCurrentValue->text, "10");
  // Twelve overtakes, six on each side, against a goal of 10. Both sides count.
  for (int i = 0; i < 12; ++i) (i % 2 ? rider_.left : rider_.right).Raise();
  Step(2);
  // The mode keeps the true count of 12. Only the panel stops at 0, where 10 minus 12 would give
  // -2.
  EXPECT_EQ(mode.CurrentValue(), 12);
  EXPECT_EQ(panel->txtCurrentValue->text, "0");
  mode.Destroy();
}

// Samples the score label while its pulses run: how often it flashes to the score colour and how
// large it grows.
struct PulseTrace {
  int flashes = 0;
  float maxScale = 0.f;
};
// Steps frame by frame and samples the label after each one. The step function is passed in
// because Step belongs to the fixture and this is a free function.
PulseTrace Trace(const engine::Text* score, const engine::Color& flash, int frames,
                 const std::function<void(int)>& step) {
  PulseTrace t;
  bool lit = false;
  for (int i = 0; i < frames; ++i) {
    step(1);
    // Compares the blue channel alone. This tells the states apart only while the flash colour's
    // blue is well below the 1 of the white resting colour.
    const bool nowLit = std::abs(score->color.b - flash.b) < 0.1f;
    // Counts the change from unlit to lit, so a flash that lasts several frames counts once.
    if (nowLit && !lit) ++t.flashes;
    lit = nowLit;
    t.maxScale = std::max(t.maxScale, score->transform().localScale.x);
  }
  return t;
}

TEST_F(RaceMarkers, LeagueScoreFlashesOnOvertakesAndBoostersWithoutStackingOnRepeatedBinding) {
  // Created before the mode and the panel are bound, so that the panel finds an event to subscribe
  // to. It is the fourth subscription counted below.
  rider_.booster = std::make_unique<engine::Event<>>();
  League mode(Level("league", 0, 0, 0.f), Links());
  auto* panel = Panel();
  // Every entry of the race HUD binds the panel again (countdown, resume, continue).
  for (int i = 0; i < 5; ++i) panel->SetReference(&mode);
  EXPECT_EQ(panel->LeagueSubscriptionCount(), 4u) << "reset, both overtakes and the booster, once each";
  EXPECT_EQ(panel->txtObjective->text, "");
  EXPECT_FALSE(panel->goTitleObjectiveMode->activeSelf());
  EXPECT_TRUE(panel->goLeagueMode->activeSelf());
  const engine::Text* score = panel->txtScore.get();
  auto step = [this](int n) { Step(n); };

  // The later counts are compared with this baseline, so tweens that are already running do not
  // matter.
  const int before = engine::Tweens::Count();
  rider_.left.Raise();
  EXPECT_EQ(engine::Tweens::Count(), before + 1) << "one pulse per overtake, however often the HUD was entered";
  // 75 frames are 1.25 s, long enough for the whole pulse, as the scale of 1 and the white colour
  // below confirm.
  PulseTrace overtake = Trace(score, panel->colorScore, 75, step);
  EXPECT_EQ(overtake.flashes, 2);
  // The peak is checked as a range, because sampling once a frame can miss the exact maximum. The
  // booster's range lies above this one, so the two pulses cannot be confused.
  EXPECT_GT(overtake.maxScale, 1.2f);
  EXPECT_LT(overtake.maxScale, 1.45f);
  EXPECT_FLOAT_EQ(score->transform().localScale.x, 1.f);
  EXPECT_EQ(score->color, engine::Color::White());

  rider_.booster->Raise();
  EXPECT_EQ(engine::Tweens::Count(), before + 1);
  PulseTrace booster = Trace(score, panel->colorScore, 75, step);
  EXPECT_EQ(booster.flashes, 1);
  EXPECT_GT(booster.maxScale, 1.7f);
  EXPECT_LT(booster.maxScale, 2.0f);

  // Two pulses overlap; destroying the panel kills them and leaves the score white at scale 1.
  rider_.right.Raise();
  // Five frames are about 0.08 s, so the overtake pulse is still running when the booster starts
  // its own. The count must rise by 2: the second pulse does not replace the first.
  Step(5);
  rider_.booster->Raise();
  Step(5);
  EXPECT_EQ(engine::Tweens::Count(), before + 2);

  // A GameReset drops every league handler.
  race_.gameReset.Raise();
  // From here on the panel reacts to no league event until SetReference binds it again.
  EXPECT_EQ(panel->LeagueSubscriptionCount(), 0u);
  // Both pulses are gone after this second, so any tween above the baseline would have to come
  // from the overtake raised below.
  Step(60);
  rider_.left.Raise();
  EXPECT_EQ(engine::Tweens::Count(), before);
  mode.Destroy();
}

TEST_F(RaceMarkers, PoliceLightsStayDarkUntilTheRaceRunsAndPauseDarkWhenItStops) {
  engine::GameObject* bar = engine::GameObject::Create("PoliceBar");
  std::vector<engine::MeshRenderer*> lamps;
  for (const char* name : {"Red", "Blue"}) {
    auto* lamp = engine::GameObject::Create(name, &bar->transform());
    lamps.push_back(lamp->AddComponent<engine::MeshRenderer>());
  }
  auto* lights = bar->AddComponent<PoliceLights>();
  lights->lightSteps = {{lamps[0], 0.25f}, {lamps[1], 0.25f}};
  lights->race = &race_;
  // Activated only after the steps and the race are filled in, so the component starts with both
  // known.
  engine::World::Activate(bar);
  auto lit = [&] { return std::vector<bool>{lamps[0]->enabled(), lamps[1]->enabled()}; };

  // A full second passes, twice the length of the light cycle, so a sequence that started by
  // itself would be noticed.
  Step(60);
  EXPECT_TRUE(lights->HasSequence());
  EXPECT_FALSE(lights->LightsPlaying()) << "nothing blinks before the first race";
  EXPECT_EQ(lit(), (std::vector<bool>{false, false}));

  race_.statusChange.Raise(true);
  Step(6);  // 0.1 s: the first step
  EXPECT_EQ(lit(), (std::vector<bool>{true, false}));
  Step(15);  // 0.35 s: the second
  EXPECT_EQ(lit(), (std::vector<bool>{false, true}));
  Step(30);  // 0.85 s: round again
  // Two steps of 0.25 s make a cycle of 0.5 s. At 0.85 s the sequence is 0.35 s into its second
  // round, which is the blue step again.
  EXPECT_EQ(lit(), (std::vector<bool>{false, true}));
  Step(12);  // 1.05 s
  // 1.05 s is 0.05 s into the third round, so red is lit.
  EXPECT_EQ(lit(), (std::vector<bool>{true, false}));

  race_.statusChange.Raise(false);
  // Checked without stepping a frame: the status handler itself pauses the sequence and turns both
  // lamps off, whichever was lit.
  EXPECT_FALSE(lights->LightsPlaying());
  EXPECT_EQ(lit(), (std::vector<bool>{false, false}));
  Step(60);
  EXPECT_EQ(lit(), (std::vector<bool>{false, false}));
  race_.statusChange.Raise(true);
  EXPECT_TRUE(lights->LightsPlaying());

  // The sequence was just resumed, so the bar is destroyed while it plays. The tween has to end
  // with its owner, or it would go on switching lamps that no longer exist.
  engine::World::Destroy(bar);
  Step();
  EXPECT_FALSE(engine::Tweens::IsTweening(PoliceLights::kSequenceId));
}

}  // namespace
