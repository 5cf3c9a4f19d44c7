// The race's light in the real window under Xvfb: the real game, a race in every environment at
// every time of day the configuration has (the race's level and time of day are set through the
// world's links before each race reset, so the road, the lightmaps and the look are the race's
// own), and a booster fired during a race. Each screenshot is checked for the look the ambience
// applied (the LUT, the sun) and for what a player sees: night darker than noon, the road under
// the rider, the nitro's wider view. Screenshots are kept in <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/input/scripted_device.h"
#include "engine/platform/image.h"
#include "engine/platform/settings.h"
#include "engine/platform/window.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/core/config/environment_config.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/booster.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_effects.h"
#include "game/register_types.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_ambience.h"
#include "game/world/world_links.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/game_window_fixture.h"
#include "tests/support/xvfb.h"

using namespace game;

namespace {

using namespace engine;

class AmbienceVisual : public testsupport::GameInWindow {
 protected:
  // Mean brightness (0..255) of the rows [y0, y1) of the picture, in percent of its height.
  static float Brightness(const Image& im, int y0, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = im.height * y0 / 100; y < im.height * y1 / 100; y += 2)
      for (int x = 0; x < im.width; x += 4) {
        const uint8_t* p = &im.pixels[im.Offset(x, y)];
        sum += (p[0] + p[1] + p[2]) / 3.0;
        ++n;
      }
    return n ? float(sum / n) : 0.f;
  }
  // A race reset with `environment` at `time`, then a few seconds of riding.
  void Race(const std::string& environment, const std::string& time) {
    auto* manager = ManagerGameplay::Instance();
    level_ = *manager->CurrentLevelData();
    level_.environments = {environment};
    WorldLinks::Get().currentLevelData = [this] { return &level_; };
    WorldLinks::Get().currentTimeOfDay = [time] { return time; };
    bool reset = false;
    GameplayInputController::Instance()->DisablePlayerInput();
    auto task = manager->ResetGameplay([&] { reset = true; });
    ASSERT_TRUE(StepUntil([&] { return reset; }, 60 * 60));
    ASSERT_TRUE(StepUntil([] { return !ManagerAmbience::Instance()->Applying(); }, 10 * 60));
    // As the main menu starts a race: the countdown, then the HUD.
    manager->StartGameplay(true);
    auto open = UI::UISystem::Instance()->SetScreen<game::UIStartCountdown>();
    ASSERT_TRUE(
        StepUntil([] { return dynamic_cast<game::UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()); }, 10 * 60));
    Step(2 * 60);
  }
  LevelData level_;
};

TEST_F(AmbienceVisual, EveryEnvironmentAtEveryTimeOfDayAndABoosterDuringARace) {
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  ASSERT_NE(ManagerAmbience::Instance(), nullptr);
  const EnvironmentConfig* config = WorldLinks::Get().Environments();
  ASSERT_NE(config, nullptr);
  ScriptedDevice kb = ScriptedDevice::Keyboard();
  kb.Press("w");

  std::map<std::string, std::map<std::string, float>> sky;  // environment, time: brightness
  int shots = 0;
  for (size_t e = 0; e < config->Environments().size(); ++e) {
    const std::string env = config->environments[e].environmentId;
    for (const auto& ts : config->environments[e].environmentData.timeSettings) {
      SCOPED_TRACE(env + " " + ts.timeOfDay);
      Race(env, ts.timeOfDay);
      EXPECT_EQ(ManagerAmbience::Instance()->LastTimeOfDay(), ts.timeOfDay);
      if (ts.lutTexture.RuntimeKeyIsValid()) {
        EXPECT_EQ(Shader::GetGlobalTexture("_LUT"), Content::LoadNow<Texture>(ts.lutTexture.Key()));
      }
      Light* sun = RenderSettings::ActiveSun();
      ASSERT_NE(sun, nullptr);
      EXPECT_FLOAT_EQ(sun->intensity, ts.lightIntensity);
      EXPECT_EQ(LightmapSettings::lightmaps.size(), ts.lightmapTextures.size());
      Image shot = Shot("ambience_" + env + "_" + ts.timeOfDay + ".png");
      ++shots;
      sky[env][ts.timeOfDay] = Brightness(shot, 0, 100);
      EXPECT_GT(Brightness(shot, 75, 100), 8.f) << "the road under the rider is lit";
    }
  }
  EXPECT_GE(shots, 20) << "five environments at four times of day";
  for (auto& [env, times] : sky)
    if (times.count("night") && times.count("noon")) {
      EXPECT_LT(times["night"] + 20.f, times["noon"]) << env << ": night is darker than noon";
    }

  // A booster during a race: the rider's vehicle's own, fired as the HUD fires it.
  Race(config->environments[0].environmentId, "noon");
  Booster* booster = PlayerController::Instance()->booster();
  ASSERT_NE(booster, nullptr) << "the rider installs its vehicle's booster";
  const float fovBefore = VehicleEffects::Instance()->worldCamera->fieldOfView;
  booster->SetMaxFill();
  booster->ActivateBooster();
  ASSERT_TRUE(booster->IsActive());
  Step(36);
  EXPECT_EQ(Shader::GetGlobalTexture("_LUT"), booster->Lut()) << "the booster's grade is on";
  if (booster->GetBoosterType() == "BoosterNitro") {
    EXPECT_GT(VehicleEffects::Instance()->worldCamera->fieldOfView, fovBefore + 15.f) << "the nitro widens the view";
  }
  Shot("ambience_booster_" + std::string(booster->GetBoosterType()) + ".png");
  kb.Release("w");
}

}  // namespace
