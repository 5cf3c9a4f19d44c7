// The in-world ad on the rider's phone, in a race from the real boot scene, seen through the
// chase camera under Xvfb: the phone is mounted on the bike, its first placement loads the
// drink ad's picture, the ad covers a readable patch of the screen, and a click on it reaches
// the placement through the tap handler's ray. The screenshot is kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/scene_manager.h"
#include "engine/input/scripted_device.h"
#include "engine/platform/image.h"
#include "engine/render/components.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_effects.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_start_countdown.h"
#include "game/services/gadsme_events.h"
#include "game/services/gadsme_phone_controller.h"
#include "game/services/inmersive_ads_input.h"
#include "game/services/inworld_ads_start.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_traffic.h"
#include "sdk/inworld_ads.h"
#include "tests/support/game_window_fixture.h"

using namespace game;

namespace {

using namespace engine;

class InworldAdsVisual : public testsupport::GameInWindow {
 protected:
  void TearDown() override {
    GameInWindow::TearDown();
    ResetInworldAdsStart();
    GadsmeEvents::send = nullptr;
  }
};

// The screen pixel (y down) of a world point seen by `cam`.
glm::vec2 ToScreen(const Camera& cam, const glm::vec3& p) {
  glm::vec4 c = cam.projectionMatrix() * cam.worldToCameraMatrix() * glm::vec4(p, 1.f);
  c /= c.w;
  return {(c.x * 0.5f + 0.5f) * float(cam.pixelWidth()), (0.5f - c.y * 0.5f) * float(cam.pixelHeight())};
}

TEST_F(InworldAdsVisual, TheDrinkAdShowsOnTheRidersPhoneAndAClickOnItInteracts) {
  std::vector<std::string> sent;
  GadsmeEvents::send = [&](const std::string& name, AnalyticsParams) { sent.push_back(name); };
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));
  ASSERT_TRUE(StartInworldAds("llvmpipe", 8192));
  ASSERT_TRUE(StepUntil([] { return PlayerController::Instance()->GadsmePhoneInstance() != nullptr; }, 10 * 60))
      << "the phone is mounted once the in-world ads are ready";
  auto* phone = PlayerController::Instance()->GadsmePhoneInstance()->GetComponent<GadsmePhoneController>();
  ASSERT_NE(phone, nullptr);

  auto* manager = ManagerGameplay::Instance();
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  bool reset = false;
  GameplayInputController::Instance()->DisablePlayerInput();
  auto resetTask = manager->ResetGameplay([&] { reset = true; });
  ASSERT_TRUE(StepUntil([&] { return reset; }, 60 * 60));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!(ManagerTraffic::Instance() && ManagerTraffic::Instance()->PoolsReady()) &&
         std::chrono::steady_clock::now() < until) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  manager->StartGameplay(true);
  auto open = UI::UISystem::Instance()->SetScreen<game::UIStartCountdown>();
  ASSERT_TRUE(
      StepUntil([] { return dynamic_cast<game::UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()); }, 10 * 60));
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  kb.Press("w");
  ASSERT_TRUE(StepUntil([&] { return phone->currentPlacement() && phone->currentPlacement()->IsLoaded(); }, 10 * 60));
  Step(3 * 60);
  EXPECT_EQ(phone->currentPriority(), 0) << "the first placement loaded and stays";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "gadsme_backfill"), 0) << "the first placement holds";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "gadsme_callback"), 1) << "one impression for the one load";

  Camera* cam = VehicleEffects::Instance() ? VehicleEffects::Instance()->worldCamera.get() : nullptr;
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(InmersiveAdsInput::Instance()->cam.get(), cam) << "the tap handler casts through the rider's camera";
  Image shot = Shot("inworld_ad_phone.png");

  // The ad's corners on screen: it must be a patch one can read, not a speck.
  Transform& ad = phone->currentPlacement()->transform();
  const glm::mat4 m = ad.localToWorldMatrix();
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (glm::vec2 corner :
       {glm::vec2(-0.5f, -0.5f), glm::vec2(0.5f, -0.5f), glm::vec2(-0.5f, 0.5f), glm::vec2(0.5f, 0.5f)}) {
    glm::vec2 s = ToScreen(*cam, glm::vec3(m * glm::vec4(corner, 0.f, 1.f)));
    lo = glm::min(lo, s);
    hi = glm::max(hi, s);
  }
  EXPECT_GE(hi.x - lo.x, 40.f) << "the ad's width on screen";
  EXPECT_GE(hi.y - lo.y, 20.f) << "the ad's height on screen";
  // The drink ad is mostly lime: the pixels inside its box show it, so nothing covers it.
  const auto lime = [](int r, int g, int b) { return g > 150 && r > 100 && b < 90 && g > r; };
  const int inside = Count(shot, int(lo.x), int(lo.y), int(hi.x), int(hi.y), lime);
  const int area = int((hi.x - lo.x) * (hi.y - lo.y));
  EXPECT_GT(inside, area / 4) << "lime pixels of the ad in its box: " << inside << " of " << area;

  // A click in the middle of the ad reaches its placement.
  const glm::vec2 centre = (lo + hi) * 0.5f;
  EXPECT_TRUE(InmersiveAdsInput::Instance()->CastAt(centre));
  ASSERT_EQ(sdk::InworldAds::Interactions().size(), 1u);
  EXPECT_EQ(sdk::InworldAds::Interactions()[0].adFormat, "display_16x9");
}

}  // namespace
