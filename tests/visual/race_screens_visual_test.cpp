// The race's screens in the real window under Xvfb: the main scene from the real boot scene, a
// race started as the main menu starts it, the countdown, the HUD in a race with traffic and the
// pause screen, each screenshot checked where the layout puts its text and buttons. The frames
// are stepped by the test and drawn into the window as the frame loop draws them (the scene, then
// the UI). Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "engine/app/app.h"
#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/input/scripted_device.h"
#include "engine/platform/image.h"
#include "engine/platform/settings.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/register_types.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_pause.h"
#include "game/screens/ui_start_countdown.h"
#include "game/services/manager_ads.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_traffic.h"
#include "game/world/traffic_vehicle.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/game_window_fixture.h"
#include "tests/support/xvfb.h"

using namespace game;

namespace {

using namespace engine;

class RaceScreensVisual : public testsupport::GameInWindow {
 protected:
  template <class T>
  T* Current() {
    return dynamic_cast<T*>(UI::UISystem::Instance()->CurrentScreen());
  }
  static UiRect RectOf(UI::BaseUIScreen* screen, const std::string& path) {
    Transform* t = screen->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    auto* rt = t ? t->gameObject()->GetComponent<RectTransform>() : nullptr;
    return rt ? rt->ScreenRect() : UiRect{};
  }
  // Pixels inside `r` for which `test` holds.
  static int Count(const Image& im, const UiRect& r, const std::function<bool(int, int, int)>& test) {
    int n = 0;
    for (int y = std::max(0, int(r.yMin)); y < std::min(im.height, int(r.yMax)); ++y)
      for (int x = std::max(0, int(r.xMin)); x < std::min(im.width, int(r.xMax)); ++x) {
        const uint8_t* p = &im.pixels[im.Offset(x, y)];
        if (test(p[0], p[1], p[2])) ++n;
      }
    return n;
  }
  static bool White(int r, int g, int b) { return r > 220 && g > 220 && b > 220; }
  static bool Lime(int r, int g, int b) { return r > 150 && g > 220 && b < 110; }
  static bool Navy(int r, int g, int b) { return r < 50 && g < 60 && b < 80 && b > r; }
  static int Area(const UiRect& r) { return int(r.width() * r.height()); }
};

TEST_F(RaceScreensVisual, CountdownHudWithTrafficAndPauseShowTheirTextAndButtons) {
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));
  // The race screens as they are without an ads manager.
  if (game::ManagerAds* ads = game::ManagerAds::Instance()) engine::World::DestroyImmediate(ads->gameObject());
  auto* manager = ManagerGameplay::Instance();
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  bool reset = false;
  GameplayInputController::Instance()->DisablePlayerInput();
  auto resetTask = manager->ResetGameplay([&] { reset = true; });
  ASSERT_TRUE(StepUntil([&] { return reset; }, 60 * 60));
  Step();

  // The traffic's templates load on worker threads, in real time: on a loaded machine that takes
  // longer than the frames it takes to get here.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!(ManagerTraffic::Instance() && ManagerTraffic::Instance()->PoolsReady()) &&
         std::chrono::steady_clock::now() < until) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(ManagerTraffic::Instance() && ManagerTraffic::Instance()->PoolsReady()) << "the traffic never loaded";

  // The countdown, over the road.
  manager->StartGameplay(true);
  auto open = UI::UISystem::Instance()->SetScreen<game::UIStartCountdown>();
  ASSERT_TRUE(StepUntil([&] { return Current<game::UIStartCountdown>() != nullptr; }, 60));
  Step(20);
  auto* countdown = Current<game::UIStartCountdown>();
  Image shot = Shot("race_countdown.png");
  ASSERT_EQ(shot.width, 1280);
  EXPECT_EQ(countdown->txts.at(0)->text, "3");
  const UiRect count = RectOf(countdown, "Count");
  const UiRect hint = RectOf(countdown, "Hint");
  EXPECT_GT(Count(shot, count, White), Area(count) / 100) << "the big count in the middle";
  EXPECT_GT(Count(shot, hint, Lime), Area(hint) / 200) << "GET READY under it";

  // The HUD, racing with traffic for a while.
  ASSERT_TRUE(StepUntil([&] { return Current<game::UIGameplay>() != nullptr; }, 5 * 60));
  auto* hud = Current<game::UIGameplay>();
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  kb.Press("w");
  ASSERT_TRUE(StepUntil([] { return !engine::World::FindObjectsOfType<TrafficVehicle>().empty(); }, 30 * 60));
  Step(6 * 60);
  // An overtake on the right: its score pop-up and the combo toast show.
  PlayerController::Instance()->overtakeRight.Raise();
  Step(10);  // the pop-up fades from its start: shot while it is still nearly whole
  ASSERT_NE(Current<game::UIGameplay>(), nullptr) << "the race ended before the screenshot";
  shot = Shot("race_hud.png");
  EXPECT_FALSE(engine::World::FindObjectsOfType<TrafficVehicle>().empty()) << "traffic on the road";
  for (const char* panel : {"Objective", "Timer", "ObjectiveSlot/ObjectivePanel", "ComboToast"}) {
    UiRect r = RectOf(hud, panel);
    EXPECT_GT(Count(shot, r, Navy), Area(r) / 3) << panel << " panel";
    EXPECT_GT(Count(shot, r, White), Area(r) / 100) << panel << " text";
  }
  // The odometer at the bottom middle, under the bike: its speed digits and the lime unit.
  ASSERT_NE(hud->odometer.get(), nullptr);
  const UiRect speed = hud->lblSpeed->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_GT(Count(shot, speed, White), Area(speed) / 20) << "the speed digits";
  EXPECT_NEAR(RectOf(hud, "OdometerSlot").center().x, 640.f, 2.f);
  EXPECT_GT(RectOf(hud, "OdometerSlot").yMin, 720.f * 0.6f) << "the odometer sits low, under the bike";
  const UiRect unit = RectOf(hud, "OdometerSlot/Unit");
  EXPECT_GT(Count(shot, unit, Lime), Area(unit) / 30) << "KMH under the digits";
  EXPECT_EQ(hud->lbSpeedUnit->text, "KMH");
  // The pop-up on the passed car's side (right of the middle), and the combo toast's multiplier.
  const UiRect score = RectOf(hud, "OvertakePopup/Score");
  EXPECT_GT(score.xMin, 640.f) << "a right overtake pops on the right";
  EXPECT_GT(Count(shot, score, White), Area(score) / 40) << "the pop-up's score";
  EXPECT_EQ(hud->txtOvertake->text, "+" + std::to_string(GameConfig::Instance()->GetActionPhaseCfg().bonusOvertake));
  const UiRect multiplier = RectOf(hud, "ComboToast/Multiplier");
  EXPECT_GT(Count(shot, multiplier, Lime), Area(multiplier) / 40) << "the combo multiplier";
  const UiRect throttle = RectOf(hud, "ArrowControls/Throttle");
  EXPECT_GT(Count(shot, throttle, Lime), Area(throttle) / 50) << "the throttle pedal, bottom right";
  for (const char* control :
       {"ArrowControls/Brake", "ArrowControls/LeftArrow", "ArrowControls/RightArrow", "PauseButton"}) {
    UiRect r = RectOf(hud, control);
    EXPECT_GT(Count(shot, r, White), Area(r) / 100) << control;
  }
  EXPECT_LT(RectOf(hud, "ArrowControls/LeftArrow").xMax, 640.f) << "the arrows sit on the left";
  EXPECT_GT(throttle.xMin, 640.f) << "the pedals on the right";
  EXPECT_GT(std::stoi(hud->lblSpeed->text), 20) << "the speed reads the bike";

  // Escape: the pause screen.
  kb.Release("w");
  kb.Press("escape");
  ASSERT_TRUE(StepUntil([&] { return Current<game::UIPause>() != nullptr; }, 60));
  Step(5);
  auto* pause = Current<game::UIPause>();
  shot = Shot("race_pause.png");
  const UiRect title = RectOf(pause, "Panel/Title");
  EXPECT_GT(Count(shot, title, White), Area(title) / 50) << "PAUSED";
  const UiRect resume = RectOf(pause, "Panel/Resume");
  EXPECT_GT(Count(shot, resume, Lime), Area(resume) / 3) << "the lime Resume button";
  for (const char* b : {"Panel/Retry", "Panel/Exit", "Panel/Settings"}) {
    UiRect r = RectOf(pause, b);
    EXPECT_GT(Count(shot, r, White), Area(r) / 100) << b;
  }
  const UiRect objective = RectOf(pause, "Panel/Objective");
  EXPECT_GT(Count(shot, objective, White), Area(objective) / 200) << "the objective line";
  EXPECT_TRUE(pause->transform().Find("Panel/Resume/Highlight")->gameObject()->activeSelf())
      << "the selected button shows its outline";
  EXPECT_FALSE(pause->btnFillBooster->gameObject()->activeInHierarchy()) << "no ads manager: no FILL offer";
  kb.Release("escape");
}

}  // namespace
