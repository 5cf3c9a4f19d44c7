// The garage from the real boot scene, headless, with the real menus and the player's own input:
// the mouse and the keyboard (through the same SDL feed the window uses) go from the main menu to
// the garage, browse, buy, upgrade and select a bike, ride it to its results and back to the
// menu, and after a restart the save still holds all of it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/app/app.h"
#include "engine/core/layers.h"
#include "engine/input/scripted_device.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sdl_feed.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/core/torvel.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/garage_preview.h"
#include "game/screens/progress_popups.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_garage.h"
#include "game/screens/ui_main_menu.h"
#include "game/screens/ui_results.h"
#include "game/screens/ui_time_up.h"
#include "game/screens/ui_tutorial.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"
#include "tests/support/scripted_keys.h"

using namespace game;

namespace {

using race_e2e::RaceBoot;

class GarageFlow : public RaceBoot {
 protected:
  void SetUp() override {
    RaceBoot::SetUp();
    withoutMenus_ = false;
  }
  void Click(engine::GameObject* go) {
    ASSERT_TRUE(go);
    ASSERT_TRUE(go->activeInHierarchy()) << go->name << " is not on screen";
    const glm::vec2 at = go->GetComponent<engine::RectTransform>()->ScreenRect().center();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(at.x);
    e.button.y = int(at.y);
    engine::FeedUiFromSdl(e, 1920, 1080);
    Step();
    e.type = SDL_MOUSEBUTTONUP;
    engine::FeedUiFromSdl(e, 1920, 1080);
    Step();
  }
  void Key(SDL_Keycode key) {
    testing_support::TapKey(keyboard_, key, [this] { Step(); });
  }
  std::optional<engine::ScriptedDevice> keyboard_;
  ProgressionData* Progress() { return ManagerSave::Instance()->GetData<ProgressionData>().get(); }
  // The preview has shown `id` and the panel is back.
  bool Shown(UIGarage* garage, const std::string& id) {
    return StepUntil(
        [&] {
          GarageScenario* s = garage->Scenario();
          return s && s->Model(id) && s->Model(id)->activeSelf() && garage->bikeContent->activeSelf();
        },
        10 * 60);
  }
  void Restart() {
    engine::App::Shutdown();
    started_ = false;
    ASSERT_TRUE(BootToMainScene()) << "the main scene did not come up again";
  }
};

TEST_F(GarageFlow, FromTheMenuBuyUpgradeAndSelectABikeRideItAndTheSaveKeepsAllOfItAfterARestart) {
  RACE_BOOT();
  // The first run goes into the tutorial; this player has been here before: past the tutorial, at
  // the stage where the Street Fox is for sale, with the coins for it and its first upgrade step
  // and one coin short of the second (the balance data's variant is drawn per player, so the
  // amounts are read from it). Saved, and the game started again: a later run.
  ASSERT_TRUE(WaitFor<UIFTUESelectControl>(20 * 60)) << "a first run starts with the tutorial";
  const VehicleInfo& fox = *GameConfig::Instance()->GetVehicleDatabase().TryGet("streetfox");
  ASSERT_FALSE(fox.vrPurchasable);
  ASSERT_GE(fox.amountOfUpgrades, 3);
  const int price = fox.priceSc, step1 = fox.UpgradeCosts()[1], step2 = fox.UpgradeCosts()[2];
  Progress()->SetFtueCompleted(true);
  Progress()->SetLevelIndex(fox.levelUnlock);
  Progress()->SetCurrency(price + step1 + step2 - 1);
  ManagerSave::Instance()->SaveGame(false);
  ASSERT_NO_FATAL_FAILURE(Restart());
  ProgressionData* p = Progress();
  ASSERT_EQ(p->SelectedVehicleID(), "rookie");
  auto* menu = WaitFor<UIMainMenu>(20 * 60);
  ASSERT_TRUE(menu) << "a later run comes to the main menu";

  // The menu's garage button.
  Click(menu->garageButton.get());
  UIGarage* garage = WaitFor<UIGarage>(5 * 60);
  ASSERT_TRUE(garage) << "the garage opens from the menu";
  ASSERT_TRUE(Shown(garage, "rookie")) << "the selected bike is shown first";
  EXPECT_TRUE(garage->raw->enabled());
  EXPECT_EQ(Selected(), garage->btnDrive->gameObject()) << "ride is selected for the keyboard";
  engine::GameObject* rookie = garage->Scenario()->Model("rookie");
  EXPECT_EQ(rookie->layer, engine::Layers::NameToLayer("Player"));
  EXPECT_NE(rookie->transform().Find("RiderSeat"), nullptr);

  // Browse to the Street Fox with the mouse: not owned, for sale at stage 9.
  Click(garage->Thumb("streetfox")->gameObject());
  ASSERT_TRUE(Shown(garage, "streetfox"));
  EXPECT_FALSE(garage->Scenario()->Model("rookie")->activeSelf()) << "one bike on the turntable";
  EXPECT_EQ(garage->txtMotoName->text, "Street Fox 600");
  EXPECT_FALSE(garage->btnDrive->gameObject()->activeSelf());
  ASSERT_TRUE(garage->btnPurchase->gameObject()->activeSelf());
  EXPECT_TRUE(garage->btnPurchase->IsInteractable());
  EXPECT_EQ(garage->txtPrice->text, Torvel::StringUtils::DotsFormat(price));

  // Buy it: granted, charged and saved.
  Click(garage->btnPurchase->gameObject());
  EXPECT_TRUE(p->IsVehicleOwned("streetfox"));
  EXPECT_EQ(p->Currency(), step1 + step2 - 1);
  EXPECT_FALSE(p->Dirty()) << "the purchase was saved";
  EXPECT_TRUE(garage->btnDrive->gameObject()->activeSelf());
  EXPECT_FALSE(garage->btnPurchase->gameObject()->activeSelf());
  ASSERT_TRUE(garage->btnUpgrade->gameObject()->activeSelf());
  EXPECT_EQ(garage->txtUpgradePrice->text, Torvel::StringUtils::DotsFormat(step1));
  EXPECT_FALSE(garage->Thumb("streetfox")->goLock->activeSelf()) << "the entry loses its lock at once";

  // Upgrade it with the keyboard: from ride (the buy button handed its selection on), up, Enter.
  EXPECT_EQ(Selected(), garage->btnDrive->gameObject());
  Key(SDLK_UP);
  ASSERT_EQ(Selected(), garage->btnUpgrade->gameObject());
  Key(SDLK_RETURN);
  EXPECT_EQ(p->GetVehicleUpgrade("streetfox"), 1);
  EXPECT_EQ(p->Currency(), step2 - 1);
  EXPECT_FALSE(p->Dirty()) << "the upgrade was saved";
  EXPECT_EQ(garage->txtUpgradePrice->text, Torvel::StringUtils::DotsFormat(step2)) << "the next step's price";
  // Not enough for the next step: refused, nothing taken.
  Key(SDLK_RETURN);
  EXPECT_EQ(p->GetVehicleUpgrade("streetfox"), 1);
  EXPECT_EQ(p->Currency(), step2 - 1);

  // Ride it.
  Click(garage->btnDrive->gameObject());
  ASSERT_TRUE(StepUntil([] { return dynamic_cast<UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()); }, 10 * 60))
      << "ride opens the countdown, then the race HUD";
  EXPECT_EQ(p->SelectedVehicleID(), "streetfox");
  EXPECT_EQ(PlayerController::Instance()->currentVehicleID, "streetfox") << "the rider is on the new bike";
  EXPECT_EQ(garage->Scenario()->CachedModelCount(), 0u) << "leaving the garage released its models";

  // To the end of the race and through its results.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  kb.Press("w");
  ASSERT_TRUE(RideToTheEnd());
  kb.Release("w");
  const bool won = ManagerGameplay::Instance()->CurrentGameMode()->Win();
  if (!won) {
    auto* timeUp = WaitFor<UITimeUp>(60);
    ASSERT_TRUE(timeUp);
    Click(timeUp->transform().Find("Panel/BtnCancel")->gameObject());
  }
  UI::BaseUIScreen* results = nullptr;
  ASSERT_TRUE(StepUntil(
      [&] {
        results = Current<UIResultsWin>() ? static_cast<UI::BaseUIScreen*>(Current<UIResultsWin>())
                                          : static_cast<UI::BaseUIScreen*>(Current<UIResultsDefeat>());
        return results != nullptr;
      },
      20 * 60));
  Step(3 * 60);
  Key(SDLK_RETURN);
  // A win with less than the next step in hand goes on to the main menu (through the progress
  // popups); a defeat with two bikes goes to the garage, whose back button leads to the menu.
  ASSERT_TRUE(StepUntil(
      [&] {
        if (Current<UINextMotorbike>() || Current<UINextMap>() || Current<UIUnlockMotorbike>() ||
            Current<UIUnlockMap>())
          Key(SDLK_RETURN);
        return Current<UIGarage>() || Current<UIMainMenu>() || Current<UIResultsWin>() != nullptr;
      },
      60 * 60));
  if (Current<UIResultsWin>()) {
    Step(3 * 60);
    Key(SDLK_RETURN);
    ASSERT_TRUE(StepUntil(
        [&] {
          if (Current<UIUnlockMotorbike>() || Current<UIUnlockMap>()) Key(SDLK_RETURN);
          return Current<UIGarage>() || Current<UIMainMenu>();
        },
        60 * 60));
  }
  if (UIGarage* again = Current<UIGarage>()) {
    ASSERT_TRUE(Shown(again, "streetfox")) << "the garage opens on the bike the player rides";
    Key(SDLK_ESCAPE);
  }
  ASSERT_TRUE(WaitFor<UIMainMenu>(10 * 60)) << "the race ends at the main menu";
  EXPECT_EQ(p->SelectedVehicleID(), "streetfox");

  // After a restart the save holds the purchase, the upgrade and the selected bike.
  const int coins = p->Currency();
  ASSERT_NO_FATAL_FAILURE(Restart());
  ProgressionData* q = Progress();
  EXPECT_TRUE(q->IsVehicleOwned("streetfox"));
  EXPECT_EQ(q->GetVehicleUpgrade("streetfox"), 1);
  EXPECT_EQ(q->SelectedVehicleID(), "streetfox");
  EXPECT_EQ(q->Currency(), coins);
  EXPECT_EQ(PlayerController::Instance()->currentVehicleID, "streetfox") << "the rider starts on it";
  EXPECT_TRUE(WaitFor<UIMainMenu>(20 * 60)) << "and the menu comes up";
}

}  // namespace
