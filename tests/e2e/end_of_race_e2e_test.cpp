// The end of a race from the real boot scene, headless, with the player's own input: the mouse
// and the keyboard (through the same SDL feed the window uses) press the screens' buttons. Races
// are started as the main menu and the race HUD start them until those screens exist.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/input/scripted_device.h"
#include "engine/platform/settings.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sdl_feed.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_garage.h"
#include "game/screens/ui_results.h"
#include "game/screens/ui_time_up.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

using race_e2e::RaceBoot;

// Plays races to a win or a time-up and checks the screens, coin balance and save state that
// follow. Clicks go in as SDL mouse events and keys through a scripted keyboard, and each press
// and release gets its own step so the game sees both edges. The tests take their baselines
// (balance, play count, log count) before the action they check and compare differences
// afterwards. RideOutOfTime sets up the lost race for the time-up tests, which then differ only in
// how the player answers the offer to continue.
class EndOfRace : public RaceBoot {
 protected:
  // A left click in the middle of `go` on screen.
  void Click(engine::GameObject* go) {
    // A failed ASSERT here only returns from Click, so the calling test records the failure but
    // carries on.
    ASSERT_TRUE(go);
    auto* rt = go->GetComponent<engine::RectTransform>();
    ASSERT_TRUE(rt);
    const glm::vec2 at = rt->ScreenRect().center();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(at.x);
    e.button.y = int(at.y);
    engine::FeedUiFromSdl(e, 1920, 1080);
    Step();
    // The same event is reused for the release, so it lands on the pixel of the press; the step in
    // between lets the press be handled first.
    e.type = SDL_MOUSEBUTTONUP;
    engine::FeedUiFromSdl(e, 1920, 1080);
    Step();
  }
  // A key tapped on a keyboard (the scripted device goes the way a real one does).
  void Key(const char* name) {
    // Made on the first tap and then kept, so all taps of one test come from the same device.
    if (!keyboard_) keyboard_ = engine::ScriptedDevice::Keyboard();
    keyboard_->Press(name);
    Step();
    keyboard_->Release(name);
    Step();
  }
  std::optional<engine::ScriptedDevice> keyboard_;
  ProgressionData* Progress() { return ManagerSave::Instance()->GetData<ProgressionData>().get(); }
  // A player past the tutorial, on the first career level, with no throttle: time runs out.
  void RideOutOfTime() {
    // Set before the reset, so that the race it prepares is the first career level and not the
    // tutorial; the level check below confirms it.
    Progress()->SetFtueCompleted(true);
    ASSERT_TRUE(Reset());
    ASSERT_EQ(ManagerGameplay::Instance()->CurrentLevelData()->levelID, "career_01");
    StartRaceAsTheMenuDoes();
    // Gameplay also stops on a win, so the wait alone proves nothing about the outcome and Lose()
    // is checked after it. The limit is 200 * 60 = 12000.
    ASSERT_TRUE(StepUntil([] { return !ManagerGameplay::Instance()->GameplayEnabled(); }, 200 * 60));
    ASSERT_TRUE(ManagerGameplay::Instance()->CurrentGameMode()->Lose());
  }
};

TEST_F(EndOfRace, AWonRaceCountsUpCreditsTheCoinsSavesAndRoutesOnToTheMainMenu) {
  RACE_BOOT();
  ProgressionData* p = Progress();
  const int before = p->Currency();
  const int playsBefore = GameConfig::TotalPlays();
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  StartRaceAsTheMenuDoes();
  // The throttle stays down for the whole ride and is let go only once the race has ended.
  kb.Press("w");
  ASSERT_TRUE(RideToTheEnd());
  kb.Release("w");
  ASSERT_TRUE(ManagerGameplay::Instance()->CurrentGameMode()->Win());

  auto* win = WaitFor<game::UIWin>(60);
  ASSERT_TRUE(win) << "the win step opens the victory splash";
  EXPECT_TRUE(win->JustCompletedTutorial());
  EXPECT_EQ(win->txtStage->text, "Tutorial");
  // The tutorial leads from the splash straight to the win results.
  auto* results = WaitFor<game::UIResultsWin>(10 * 60);
  ASSERT_TRUE(results);
  EXPECT_EQ(GameConfig::TotalPlays(), playsBefore + 1);
  // The reward depends on how the ride went, so the test reads it from the screen and fixes only a
  // lower bound.
  const int reward = results->TotalSC();
  EXPECT_GE(reward, 150) << "at least the tutorial's level reward";
  Step(3 * 60);  // the count-up clip
  EXPECT_EQ(results->Counter(), reward) << "the clip counted every term";
  EXPECT_EQ(results->txtTotal->text, std::to_string(reward));
  EXPECT_EQ(Selected(), results->btnContinue->gameObject()) << "continue is selected for the keyboard";

  // Counted before the click, since the log may already hold this message; the wait below needs
  // one more than this.
  const int menuSwitches = log_.Count("The switch to UIMainMenu fails");
  Click(results->btnContinue->gameObject());
  EXPECT_EQ(p->Currency(), before + reward);
  EXPECT_FALSE(p->Dirty()) << "the credit was saved";
  // A second press while the reset runs credits nothing.
  Key("enter");
  EXPECT_EQ(p->Currency(), before + reward);
  ASSERT_TRUE(StepUntil([&] { return log_.Count("The switch to UIMainMenu fails") > menuSwitches; }, 60 * 60))
      << "after the tutorial the results route to the main menu";
  EXPECT_EQ(ManagerGameplay::Instance()->CurrentLevelData()->levelID, "career_01") << "the race was reset";
  // One play had been added by the time the results showed, and the reset race adds the second.
  EXPECT_EQ(GameConfig::TotalPlays(), playsBefore + 2);
}

TEST_F(EndOfRace, ATimeUpRefusedWithTheKeyboardGoesToTheDefeatResultsAndThenTheGarage) {
  RACE_BOOT();
  // Done before the race is lost, so that the time-up screen opens with no ads manager present.
  RemoveAdsManager();
  // The ASSERTs inside the helper leave only the helper; this wrapper ends the test too if one of
  // them failed.
  ASSERT_NO_FATAL_FAILURE(RideOutOfTime());
  auto* timeUp = WaitFor<game::UITimeUp>(60);
  ASSERT_TRUE(timeUp);
  EXPECT_EQ(timeUp->txtContinueMessage->text, "CONTINUE 10\"");
  EXPECT_EQ(timeUp->txtContinuePrice->text, "150");
  EXPECT_FALSE(timeUp->goButtonContinueWithAds->activeSelf()) << "no ads manager: no ad offer";
  EXPECT_EQ(Selected(), timeUp->btnContinueWithCurrency->gameObject());
  Key("escape");
  EXPECT_EQ(Current<game::UITimeUp>(), timeUp) << "Escape does not decide for the player";
  Key("downArrow");
  // Guards the name lookup below against an empty selection.
  ASSERT_TRUE(Selected());
  EXPECT_EQ(Selected()->name, "BtnCancel");
  const int before = Progress()->Currency();
  Key("enter");
  auto* defeat = WaitFor<game::UIResultsDefeat>(60);
  ASSERT_TRUE(defeat) << "the refusal opens the defeat results";
  Step(3 * 60);
  // Read while the defeat screen is still current, before Enter leaves it.
  const int reward = defeat->TotalSC();
  Key("enter");
  EXPECT_EQ(Progress()->Currency(), before + reward);
  EXPECT_FALSE(Progress()->Dirty());
  ASSERT_TRUE(StepUntil([&] { return Current<game::UIGarage>() != nullptr; }, 60 * 60))
      << "with two vehicles a defeat routes to the garage";
  EXPECT_EQ(Current<game::UIGarage>()->SelectedMotoId(), Progress()->SelectedVehicleID())
      << "on the bike the player rides";
}

TEST_F(EndOfRace, AContinuePaidWithCoinsLowersTheBalanceSavesAndTheRiderRidesOn) {
  RACE_BOOT();
  // Enough for one continue at 150: 1000 - 150 = 850. A second charge would also be affordable and
  // leave 700, so the repeated click below would show up in the balance.
  Progress()->SetCurrency(1000);
  ASSERT_NO_FATAL_FAILURE(RideOutOfTime());
  auto* timeUp = WaitFor<game::UITimeUp>(60);
  ASSERT_TRUE(timeUp);
  Step(60);  // the balance display has rolled in
  Click(timeUp->btnContinueWithCurrency->gameObject());
  EXPECT_EQ(Progress()->Currency(), 850);
  EXPECT_FALSE(Progress()->Dirty()) << "the payment was saved";
  // A second press while the balance rolls is refused.
  Click(timeUp->btnContinueWithCurrency->gameObject());
  EXPECT_EQ(Progress()->Currency(), 850);
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance()->GameplayEnabled(); }, 5 * 60)) << "the rider is back";
  EXPECT_EQ(PlayerController::Instance()->continueCount, 1);
  EXPECT_EQ(Progress()->Currency(), 850) << "one continue, paid once";
  EXPECT_TRUE(
      StepUntil([] { return dynamic_cast<UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()) != nullptr; }, 60))
      << "the race HUD opens again";
  // The race goes on: its clock runs again.
  const float t = ManagerGameplay::Instance()->GameTime();
  // The clock is compared across 30 steps because an enabled race with a stopped clock would pass
  // the earlier checks.
  Step(30);
  EXPECT_GT(ManagerGameplay::Instance()->GameTime(), t);
}

TEST_F(EndOfRace, AContinueWonByAWatchedVideoLetsTheRiderRideOn) {
  RACE_BOOT();
  // Both settings are in place before a video is requested; they keep the answer and the card
  // short enough for the step limits below.
  engine::Settings::Main().Set("ads.answerMs", 0);
  engine::Settings::Main().Set("ads.cardSeconds", 1.0);
  game::ManagerAds* ads = game::ManagerAds::Instance();
  ASSERT_TRUE(ads) << "the boot scene has its ads manager";
  // The order matters here: wait for initialization, request the video, then wait until it is
  // loaded, all before the race is lost.
  ASSERT_TRUE(StepUntil([&] { return ads->initialized(); }, 600));
  ads->LoadRewardedVideo();
  ASSERT_TRUE(StepUntil([&] { return ads->rewardedVideoIsLoaded(); }, 600));
  ASSERT_NO_FATAL_FAILURE(RideOutOfTime());
  auto* timeUp = WaitFor<game::UITimeUp>(60);
  ASSERT_TRUE(timeUp);
  ASSERT_TRUE(timeUp->goButtonContinueWithAds->activeSelf()) << "with an ads manager the video is offered";
  Step(60);
  Click(timeUp->goButtonContinueWithAds.get());
  // Click advances only two steps, far less than the one-second card, so the rider must still be
  // waiting.
  EXPECT_FALSE(ManagerGameplay::Instance()->GameplayEnabled()) << "not before the video has been watched";
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance()->GameplayEnabled(); }, 5 * 60)) << "the rider is back";
  EXPECT_EQ(PlayerController::Instance()->continueCount, 1);
  EXPECT_TRUE(
      StepUntil([] { return dynamic_cast<UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()) != nullptr; }, 60))
      << "the race HUD opens again";
}

}  // namespace
