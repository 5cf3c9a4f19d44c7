// The menus from the real boot scene, headless, driven only by scripted keys: a first run goes
// from the boot through the tutorial's screens into the tutorial race and on to its win; a
// second attempt at the tutorial starts again instead of stalling; a later run comes to the main
// menu, where the category tabs and the locked-category pop-up work from the keyboard.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/scripted_device.h"
#include "engine/ui/sdl_feed.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/race/game_category.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_main_menu.h"
#include "game/screens/ui_results.h"
#include "game/screens/ui_settings.h"
#include "game/screens/ui_start_countdown.h"
#include "game/screens/ui_tutorial.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"
#include "tests/support/scripted_keys.h"

using namespace game;

namespace {

class MenusE2e : public race_e2e::RaceBoot {
 protected:
  void SetUp() override {
    RaceBoot::SetUp();
    withoutMenus_ = false;
  }
  void Key(SDL_Keycode key) {
    testing_support::TapKey(keyboard_, key, [this] { Step(); });
  }
  std::optional<engine::ScriptedDevice> keyboard_;
  ProgressionData* Progress() { return ManagerSave::Instance()->GetData<ProgressionData>().get(); }

  // From the countdown of a tutorial race to the race HUD, by keys only.
  void ThroughTheTutorialToTheHud() {
    auto* choice = WaitFor<UIFTUESelectControl>(20 * 60);
    ASSERT_TRUE(choice) << "the countdown hands over to the tutorial's control choice";
    EXPECT_FALSE(ManagerGameplay::Instance()->GameplayEnabled()) << "the race waits for the player";
    ASSERT_TRUE(Selected());
    EXPECT_EQ(Selected()->name, "Continue") << "continue is selected for the keyboard";
    Key(SDLK_RETURN);
    auto* accelerate = WaitFor<UIFTUEAccelerate>(60);
    ASSERT_TRUE(accelerate);
    EXPECT_FALSE(accelerate->once) << "every attempt starts with a fresh press";
    EXPECT_FALSE(ManagerGameplay::Instance()->GameplayEnabled());
    Key(SDLK_RETURN);
    ASSERT_TRUE(WaitFor<UIGameplay>(60)) << "the first press opens the race HUD";
    EXPECT_TRUE(ManagerGameplay::Instance()->GameplayEnabled()) << "and the race runs";
    EXPECT_TRUE(TutorialWatcher::Running());
  }
};

TEST_F(MenusE2e, AFirstRunGoesThroughTheTutorialIntoTheFirstRaceAndASecondAttemptDoesNotStall) {
  RACE_BOOT();
  EXPECT_FALSE(Progress()->FtueCompleted());
  EXPECT_EQ(ManagerGameplay::Instance()->CurrentLevelData()->levelID, "ftue_01");
  EXPECT_FALSE(log_.Contains("The switch to UIMainMenu fails"));
  ASSERT_NO_FATAL_FAILURE(ThroughTheTutorialToTheHud());

  // A retry of the tutorial (the pause's retry): the watcher of the first attempt stops with the
  // reset, and the second attempt goes through the same screens again.
  ASSERT_TRUE(Reset());
  EXPECT_FALSE(TutorialWatcher::Running()) << "the reset stopped the booster watcher";
  ManagerGameplay::Instance()->StartGameplay(true);
  TaskTools::Forget(UI::UISystem::Instance()->SetScreen<UIStartCountdown>());
  ASSERT_NO_FATAL_FAILURE(ThroughTheTutorialToTheHud());

  // Riding on: the booster step stops the race and waits for the press, then the race goes on
  // to the finish line and the tutorial is completed.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  kb.Press("w");
  auto* booster = WaitFor<UIFTUEBooster>(200 * 60);
  ASSERT_TRUE(booster) << "the booster step comes during the tutorial race";
  EXPECT_FALSE(ManagerGameplay::Instance()->GameplayEnabled());
  EXPECT_FALSE(TutorialWatcher::Running());
  Key(SDLK_RETURN);
  ASSERT_TRUE(WaitFor<UIGameplay>(60));
  EXPECT_TRUE(ManagerGameplay::Instance()->GameplayEnabled());
  auto* win = WaitFor<UIWin>(200 * 60);
  kb.Release("w");
  ASSERT_TRUE(win) << "the tutorial race is won";
  EXPECT_TRUE(Progress()->FtueCompleted());
}

TEST_F(MenusE2e, ALaterRunComesToTheMainMenuWhoseTabsAndLockedPopUpWorkFromTheKeyboard) {
  RACE_BOOT();
  ASSERT_TRUE(WaitFor<UIFTUESelectControl>(20 * 60));
  // A player past the tutorial: the menu shows instead of starting the race.
  Progress()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  TaskTools::Forget(RaceServices::Get().Screens().MainMenu());
  auto* menu = WaitFor<UIMainMenu>(60);
  ASSERT_TRUE(menu);
  EXPECT_FALSE(ManagerGameplay::Instance()->GameplayEnabled());
  EXPECT_EQ(menu->txtStage->text, "STAGE 1");
  ASSERT_TRUE(Selected());
  EXPECT_EQ(Selected()->name, "Play") << "play is selected for the keyboard";
  GameCategoryTab* tabs = menu->playlistTab.get();
  ASSERT_TRUE(tabs);
  EXPECT_TRUE(tabs->goLockEliteMode->activeSelf()) << "elite is locked at stage 1";

  // The elite tab, selected with the keyboard's submit on it: a new category and a reset, then
  // the menu again with the warning.
  engine::EventSystem::current()->SetSelectedGameObject(tabs->eliteTabEntry.button->gameObject());
  Step();  // a press goes to what was already selected
  Key(SDLK_RETURN);
  ASSERT_TRUE(StepUntil(
      [] { return KindOf(ManagerGameplay::Instance()->CurrentGameCategory()) == CategoryKind::Elite; }, 60 * 60));
  ASSERT_TRUE(StepUntil([&] { return tabs->cgTabInfoEliteMode->gameObject()->activeSelf(); }, 60 * 60))
      << "the menu came back and warns that elite is locked";
  EXPECT_EQ(tabs->txtEliteWarningMessage->text,
            "Finish career stage " + std::to_string(StageToFinish(CategoryKind::Elite, CurrentLockInputs())) +
                " to continue");
  EXPECT_TRUE(Current<UIMainMenu>());

  // Play in the locked category: the pop-up; its continue plays the career stage instead.
  engine::EventSystem::current()->SetSelectedGameObject(menu->transform().Find("Buttons/Play")->gameObject());
  Step();  // a press goes to what was already selected
  Key(SDLK_RETURN);
  auto* locked = WaitFor<UIGameModeLocked>(60);
  ASSERT_TRUE(locked);
  EXPECT_NE(locked->txtTitle->text.find("Locked"), std::string::npos);
  EXPECT_FALSE(ManagerGameplay::Instance()->GameplayEnabled());
  EXPECT_EQ(Selected(), locked->btnContinue->gameObject());
  Key(SDLK_RETURN);
  ASSERT_TRUE(WaitFor<UIStartCountdown>(60 * 60)) << "continue resets into career and starts the countdown";
  EXPECT_EQ(KindOf(ManagerGameplay::Instance()->CurrentGameCategory()), CategoryKind::Career);
  EXPECT_TRUE(ManagerGameplay::Instance()->GameplayEnabled());
  ASSERT_TRUE(WaitFor<UIGameplay>(20 * 60)) << "past the tutorial the countdown opens the HUD";
}

TEST_F(MenusE2e, SettingsOpenFromTheMenuChangeAndAreStoredAndBackReturnsToTheMenu) {
  RACE_BOOT();
  ASSERT_TRUE(WaitFor<UIFTUESelectControl>(20 * 60));
  Progress()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  TaskTools::Forget(RaceServices::Get().Screens().MainMenu());
  auto* menu = WaitFor<UIMainMenu>(60);
  ASSERT_TRUE(menu);
  GameConfig::SetUnitSetToKMH(true);
  GameConfig::SetSoundActive(true);
  menu->Button_Settings();
  auto* settings = WaitFor<UISettings>(60);
  ASSERT_TRUE(settings);
  EXPECT_EQ(Selected(), settings->toggleSound->gameObject()) << "the first switch is selected";
  Key(SDLK_RETURN);
  EXPECT_FALSE(GameConfig::SoundActive());
  EXPECT_FALSE(settings->toggleSound->value);
  // The unit choice by keys: down to the units row's second choice.
  engine::EventSystem::current()->SetSelectedGameObject(settings->btnSetMPH->gameObject());
  Step();  // a press goes to what was already selected
  Key(SDLK_RETURN);
  EXPECT_FALSE(GameConfig::UnitSetToKMH());
  Step(30);
  EXPECT_EQ(settings->rtUnitsSelectionElement->anchoredPosition,
            settings->btnSetMPH->GetComponent<engine::RectTransform>()->anchoredPosition)
      << "the highlight slid onto the chosen unit";
  Key(SDLK_ESCAPE);
  EXPECT_EQ(Current<UIMainMenu>(), menu) << "Escape is the settings' back: the same menu";
  // Changed elsewhere (the tutorial's control choice): the next entry shows it.
  GameConfig::SetUnitSetToKMH(true);
  menu->Button_Settings();
  ASSERT_EQ(WaitFor<UISettings>(60), settings);
  EXPECT_EQ(settings->rtUnitsSelectionElement->anchoredPosition,
            settings->btnSetKMH->GetComponent<engine::RectTransform>()->anchoredPosition);
}

}  // namespace
