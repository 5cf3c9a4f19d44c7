// The race's screens from the real boot scene, headless, played with the scripted mouse and
// keyboard: the countdown hands over to the HUD, the HUD's pedals drive by pointer, Escape pauses
// (the race clock stands still), the pause's Resume and Escape resume.
#include <gtest/gtest.h>

#include <vector>

#include "engine/input/scripted_device.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/combo_logic.h"
#include "game/race/player_controller.h"
#include "game/race/race_analytics.h"
#include "game/race/vehicle_physics.h"
#include "game/screens/race_booster.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_pause.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

using race_e2e::RaceBoot;

class RaceScreensE2e : public RaceBoot {
 protected:
  // The centre of a screen's child in screen pixels.
  glm::vec2 CentreOf(UI::BaseUIScreen* screen, const std::string& path) {
    engine::Transform* t = screen->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    auto* rt = t ? t->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
    return rt ? rt->ScreenRect().center() : glm::vec2(-1.f);
  }
  void Click(glm::vec2 at) {
    engine::UiInput::MouseMove(at);
    engine::UiInput::MouseDown(engine::PointerButton::Left, at);
    Step();
    engine::UiInput::MouseUp(engine::PointerButton::Left, at);
    Step();
  }
  void TapKey(engine::ScriptedDevice& kb, const char* key) {
    kb.Press(key);
    Step();
    kb.Release(key);
    Step();
  }
};

TEST_F(RaceScreensE2e, CountdownHudPauseAndResumeByPointerAndKeys) {
  RACE_BOOT();
  RemoveAdsManager();
  auto* manager = ManagerGameplay::Instance();
  auto* bike = VehiclePhysics::Instance();
  auto* input = GameplayInputController::Instance();
  UI::UISystem* ui = UI::UISystem::Instance();
  ASSERT_NE(ui, nullptr) << "the main scene has its screen system";
  ASSERT_NE(manager->worldCamera, nullptr);
  EXPECT_TRUE(manager->worldCamera->activeSelf()) << "the world camera is on once the main scene is ready";

  std::vector<AnalyticsEvent> changes;
  manager->links.logScreenChange = [&](const AnalyticsEvent& e) { changes.push_back(e); };
  auto text = [](const AnalyticsEvent& e, const char* key) {
    const AnalyticsValue* v = e.params.Find(key);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : std::string("<not a text>");
  };

  // A player past the tutorial, on the first career level (with traffic).
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  ASSERT_EQ(manager->CurrentLevelData()->levelID, "career_01");

  // The main menu's play: the race starts, then the countdown.
  manager->StartGameplay(true);
  auto open = ui->SetScreen<game::UIStartCountdown>();
  ASSERT_TRUE(StepUntil([&] { return Current<game::UIStartCountdown>() != nullptr; }, 60));
  auto* countdown = Current<game::UIStartCountdown>();
  auto* count = countdown->txts.at(0).get();
  Step(6);
  EXPECT_EQ(count->text, "3");
  EXPECT_FALSE(input->PlayerInputEnabled()) << "no controls during the countdown";
  Step(60);
  EXPECT_EQ(count->text, "2");
  EXPECT_EQ(manager->GameTime(), 0.f) << "the race clock waits for the HUD";
  EXPECT_GT(bike->transform().position().z, 0.5f) << "the bike already rolls";

  // The hand-over after the clip (3.2 s of real time).
  ASSERT_TRUE(StepUntil([&] { return Current<game::UIGameplay>() != nullptr; }, 4 * 60));
  auto* hud = Current<game::UIGameplay>();
  EXPECT_TRUE(input->PlayerInputEnabled());
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().name, "screen_change");
  EXPECT_EQ(text(changes.back(), "previous_screen"), "StartCountdown");
  EXPECT_EQ(text(changes.back(), "current_screen"), "Gameplay");
  EXPECT_EQ(text(changes.back(), "game_mode"), "CareerMode");
  EXPECT_EQ(text(changes.back(), "level_id"), "career_01");
  EXPECT_EQ(text(changes.back(), "objective"), "TimeTrial");

  // The throttle pedal, held with the mouse.
  glm::vec2 throttle = CentreOf(hud, "ArrowControls/Throttle");
  engine::UiInput::MouseMove(throttle);
  engine::UiInput::MouseDown(engine::PointerButton::Left, throttle);
  Step(3 * 60);
  EXPECT_TRUE(bike->throttleInput);
  const float speedHeld = bike->SpeedKmh();
  EXPECT_GT(speedHeld, bike->minSpeedKmh + 5.f) << "the pedal accelerates";
  EXPECT_EQ(hud->lblSpeed->text, hud->numbers()[size_t(game::SpeedDisplayValue(bike->SpeedKmh(), true))]);
  EXPECT_GT(manager->GameTime(), 2.5f) << "the clock runs while the HUD is current";
  EXPECT_FALSE(hud->lbObjective->text.empty());
  EXPECT_TRUE(hud->trTimer->gameObject()->activeSelf()) << "a timed career level shows its timer";

  // Escape pauses, with the pedal still held: the pedal is let go and the clock stands still.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  kb.Press("escape");
  // The first pause loads its template, which completes a frame or two later.
  StepUntil([&] { return Current<game::UIPause>() != nullptr; }, 30);
  auto* pause = Current<game::UIPause>();
  ASSERT_NE(pause, nullptr) << "Escape opens the pause screen";
  EXPECT_FALSE(bike->throttleInput) << "leaving the HUD releases its pedals";
  EXPECT_FALSE(manager->GameplayEnabled());
  EXPECT_FALSE(input->PlayerInputEnabled());
  const float pausedAt = manager->GameTime();
  const float pausedZ = bike->transform().position().z;
  Step(90);
  EXPECT_EQ(manager->GameTime(), pausedAt) << "the race clock stops while paused";
  EXPECT_NEAR(bike->transform().position().z, pausedZ, 0.01f);
  EXPECT_NE(Current<game::UIPause>(), nullptr) << "the Escape that paused does not also resume";
  EXPECT_EQ(pause->txtObjective->text.empty(), false);
  EXPECT_TRUE(pause->txtRemainingTime->gameObject()->activeSelf());
  ASSERT_NE(engine::EventSystem::current(), nullptr);
  EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject(), pause->FirstButton()->gameObject());
  // No ads manager, so no fill-by-video offer: Resume is the first button on.
  EXPECT_EQ(pause->FirstButton()->gameObject()->name, "Resume");
  kb.Release("escape");
  engine::UiInput::MouseUp(engine::PointerButton::Left, throttle);
  Step();

  // Resume, clicked with the mouse.
  Click(CentreOf(pause, "Panel/Resume"));
  ASSERT_NE(Current<game::UIGameplay>(), nullptr) << "Resume goes back to the HUD";
  EXPECT_TRUE(manager->GameplayEnabled());
  EXPECT_TRUE(input->PlayerInputEnabled());
  Step(30);
  EXPECT_GT(manager->GameTime(), pausedAt) << "the clock runs again";

  // The pause button, then Escape in the pause: back to the race.
  Click(CentreOf(hud, "PauseButton"));
  ASSERT_NE(Current<game::UIPause>(), nullptr) << "the HUD's pause button";
  TapKey(kb, "escape");
  EXPECT_NE(Current<game::UIGameplay>(), nullptr) << "Escape in the pause resumes";
  EXPECT_TRUE(manager->GameplayEnabled());

  // The touch arrows steer while held and let go when released.
  glm::vec2 left = CentreOf(hud, "ArrowControls/LeftArrow");
  engine::UiInput::Touch(0, engine::TouchPhase::Began, left);
  Step();
  EXPECT_EQ(input->TouchLateralMovement(), -1.f);
  engine::UiInput::Touch(0, engine::TouchPhase::Ended, left);
  Step();
  EXPECT_EQ(input->TouchLateralMovement(), 0.f);

  // The rider's booster: its button shows once it is full, and its key fires it.
  game::RaceBooster* booster = game::RaceBoosterLink::Current();
  ASSERT_NE(booster, nullptr) << "the rider installs the booster of its vehicle";
  EXPECT_FALSE(hud->btnBooster->activeSelf()) << "still charging";
  TapKey(kb, "f");
  EXPECT_FALSE(booster->IsActive());
  booster->SetMaxFill();
  Step();
  EXPECT_TRUE(hud->btnBooster->activeSelf());
  TapKey(kb, "f");
  EXPECT_TRUE(booster->IsActive());
  EXPECT_FALSE(log_.Contains("Booster is null"));
}

TEST_F(RaceScreensE2e, TheHudPlacesItsWidgetsAndPopsScoresAndTheComboOnOvertakes) {
  RACE_BOOT();
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  ManagerGameplay::Instance()->StartGameplay(true);
  auto open = UI::UISystem::Instance()->SetScreen<game::UIGameplay>(false);
  ASSERT_TRUE(StepUntil([&] { return Current<game::UIGameplay>() != nullptr; }, 120));
  auto* hud = Current<game::UIGameplay>();
  Step(5);

  // The odometer shows the speed; the distance panel the time trial's objective.
  ASSERT_NE(hud->odometer.get(), nullptr);
  EXPECT_EQ(hud->lblSpeed.get(), hud->odometer->lblSpeed.get());
  ASSERT_NE(hud->distanceVisualizer.get(), nullptr);
  ASSERT_NE(hud->bonusVisualizer.get(), nullptr);
  EXPECT_TRUE(hud->distanceVisualizer->gameObject()->activeInHierarchy());
  EXPECT_FALSE(hud->bonusVisualizer->gameObject()->activeSelf()) << "the coin panel is for bonus levels";
  EXPECT_EQ(hud->distanceVisualizer->txtObjective->text, "Finish line in");
  EXPECT_FALSE(hud->toastObjectives->activeSelf()) << "a time trial counts no goal";
  engine::GameObject* combo = hud->transform().Find("ComboToast")->gameObject();
  EXPECT_FALSE(combo->activeSelf()) << "no combo yet";

  // An overtake on the left: the pop-up on the left with the race's points, the combo toast.
  PlayerController* rider = PlayerController::Instance();
  const std::string points = "+" + std::to_string(GameConfig::Instance()->GetActionPhaseCfg().bonusOvertake);
  rider->overtakeLeft.Raise();
  Step();
  EXPECT_LT(hud->rtOvertakeAnimation->anchoredPosition.x, 0.f);
  EXPECT_EQ(hud->txtOvertake->text, points);
  EXPECT_GT(hud->txtOvertake->color.a, 0.9f);
  ASSERT_TRUE(combo->activeSelf());
  auto* multiplier = combo->transform().Find("Multiplier")->gameObject()->GetComponent<engine::Text>();
  EXPECT_EQ(multiplier->text, std::to_string(rider->comboLogic->Multiplier()));
  EXPECT_GE(rider->comboLogic->Multiplier(), 1);

  // A second one within a second restarts the pop-up from its start, on the right.
  Step(12);
  EXPECT_GT(hud->rtOvertakeAnimation->transform().localScale.x, hud->minMaxScale.x) << "growing";
  rider->overtakeRight.Raise();
  EXPECT_FLOAT_EQ(hud->rtOvertakeAnimation->transform().localScale.x, hud->minMaxScale.x);
  EXPECT_GT(hud->rtOvertakeAnimation->anchoredPosition.x, 0.f);
  EXPECT_FLOAT_EQ(hud->rtOvertakeAnimation->anchoredPosition.y, hud->anchorStartPosOvertakeTxt.y);
  EXPECT_EQ(multiplier->text, std::to_string(rider->comboLogic->Multiplier()));

  // It grows, rises and fades out; the combo toast leaves when the chain breaks.
  Step(3 * 60);
  EXPECT_FLOAT_EQ(hud->rtOvertakeAnimation->transform().localScale.x, hud->minMaxScale.y);
  EXPECT_NEAR(hud->rtOvertakeAnimation->anchoredPosition.y,
              hud->anchorStartPosOvertakeTxt.y + hud->timeToGoUp * hud->speed, 1e-3f);
  EXPECT_FLOAT_EQ(hud->txtOvertake->color.a, 0.f);
  ASSERT_TRUE(StepUntil([&] { return !combo->activeSelf(); }, 20 * 60)) << "the combo toast hides";
  EXPECT_EQ(rider->comboLogic->Multiplier(), 0);
}

TEST_F(RaceScreensE2e, TheWorldCameraIsOffUntilTheMainSceneIsReady) {
  StartEngine();
  ChooseScreens();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() != nullptr; }, 60 * 60));
  Step();
  auto* manager = ManagerGameplay::Instance();
  ASSERT_NE(manager->worldCamera, nullptr);
  ASSERT_FALSE(manager->Started());
  EXPECT_FALSE(manager->worldCamera->activeSelf()) << "off while the main scene starts";
  ASSERT_TRUE(StepUntil([&] { return manager->Started(); }, 60 * 60));
  Step();
  EXPECT_TRUE(manager->worldCamera->activeSelf());
}

}  // namespace
