// The development tools in the real boot and main scenes, headless: off by default; with the
// "devTools" setting on they come up, survive the load of the main scene, and the cheat panel
// toggles with F4 and a four-finger touch and works on the live race.
#include <gtest/gtest.h>

#include "engine/core/layers.h"
#include "engine/core/object.h"
#include "engine/input/scripted_device.h"
#include "engine/platform/settings.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/devtools/chetos.h"
#include "game/devtools/ingame_log.h"
#include "game/devtools/overlays.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/race_booster.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

class DevToolsE2e : public race_e2e::RaceBoot {
 protected:
  bool Boot(bool devTools) {
    StartEngine();
    engine::Settings::Main().Set("devTools", devTools);
    if (!engine::SceneManager::LoadSceneNow(0)) return false;
    return StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60);
  }
  template <class T>
  T* Find() {
    auto all = engine::World::FindObjectsOfType<T>(false);
    return all.empty() ? nullptr : all.front();
  }
  std::shared_ptr<ProgressionData> Progress() { return ManagerSave::Instance()->GetData<ProgressionData>(); }
};

TEST_F(DevToolsE2e, OffByDefault) {
  ASSERT_TRUE(Boot(false));
  EXPECT_EQ(Find<Chetos>(), nullptr);
  EXPECT_EQ(Find<UI_ZUV_IngameLog>(), nullptr);
  EXPECT_EQ(Find<FPSDebug>(), nullptr);
  EXPECT_EQ(Find<TestStuff>(), nullptr);
}

TEST_F(DevToolsE2e, CheatPanelOnTheLiveGame) {
  ASSERT_TRUE(Boot(true));
  Chetos* cheats = Find<Chetos>();
  ASSERT_NE(cheats, nullptr) << "the boot scene's tools outlive it";
  ASSERT_NE(Find<UI_ZUV_IngameLog>(), nullptr);
  ASSERT_NE(Find<MemoryDebug>(), nullptr);
  ASSERT_NE(Find<TestStuff>(), nullptr);
  auto* camera = ManagerGameplay::Instance()->worldCamera->GetComponent<engine::Camera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->layerCullDistances()[size_t(engine::Layers::NameToLayer("Prop"))], 100.f);

  // F4 and four fingers: one flip per press and per four-finger touch, however long it is held.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  engine::ScriptedDevice touch = engine::ScriptedDevice::Touchscreen();
  EXPECT_FALSE(cheats->shown());
  kb.Press("f4");
  Step(5);
  EXPECT_TRUE(cheats->shown());
  kb.Release("f4");
  Step();
  for (int f = 0; f < 4; ++f) touch.Touch(f, {100.f + 50.f * float(f), 300.f}, true);
  Step(10);
  EXPECT_FALSE(cheats->shown()) << "four fingers flip it once";
  touch.Touch(3, {250.f, 300.f}, false);
  Step(2);
  EXPECT_FALSE(cheats->shown()) << "three fingers do nothing";
  touch.Touch(3, {250.f, 300.f}, true);
  Step(2);
  EXPECT_TRUE(cheats->shown()) << "the fourth finger back down flips it again";
  for (int f = 0; f < 4; ++f) touch.Touch(f, {0.f, 0.f}, false);
  Step();

  // Currency: never below 0.
  auto progress = Progress();
  progress->SetCurrency(5000);
  cheats->AddCurrency(-20000);
  EXPECT_EQ(progress->Currency(), 0);
  cheats->Button_AddCurrency();
  EXPECT_EQ(progress->Currency(), 10000);
  EXPECT_TRUE(log_.Contains("[Chetos] Currency set to 10000"));

  // The level index is clamped into the career.
  const int levels = int(GameConfig::Instance()->GetLevelData().size());
  ASSERT_GT(levels, 1);
  for (auto [in, out] : {std::pair{0, 0}, {-5, 0}, {3, 3}, {levels + 50, levels - 1}})
    EXPECT_EQ(Chetos::ClampLevelIndex(in), out) << in;

  // Win and lose only while the race is on or starting (a first run starts in the tutorial).
  UI::BaseUIScreen* current = UI::UISystem::Instance()->CurrentScreen();
  EXPECT_EQ(cheats->InstaButtonsInteractable(),
            dynamic_cast<UIStartCountdown*>(current) != nullptr || dynamic_cast<UIGameplay*>(current) != nullptr);
  EXPECT_TRUE(cheats->LoadLevelInteractable());
  ManagerGameplay::Instance()->StartGameplay(true);
  auto open = UI::UISystem::Instance()->SetScreen<UIStartCountdown>();
  ASSERT_TRUE(StepUntil([&] { return cheats->InstaButtonsInteractable(); }, 120));
  const int levelBefore = progress->LevelIndex();
  const bool tutorialBefore = !progress->FtueCompleted();
  cheats->Button_ForceWin();
  ASSERT_TRUE(StepUntil([] { return !ManagerGameplay::Instance()->GameplayEnabled(); }, 10)) << "won at once";
  EXPECT_TRUE(progress->LevelIndex() == levelBefore + 1 || (tutorialBefore && progress->FtueCompleted()))
      << "the level counts as completed";
  EXPECT_TRUE(log_.Contains("[Chetos] Forced win"));

  // Owning every bike.
  cheats->Button_UnlockAllVehicles();
  for (const auto& [id, info] : GameConfig::Instance()->GetVehicleDatabase().vehicles()) {
    if (!info.enabled) continue;
    EXPECT_TRUE(progress->IsVehicleOwned(id)) << id;
  }

  // The rider's booster, filled.
  RaceBooster* booster = RaceBoosterLink::Current();
  ASSERT_NE(booster, nullptr);
  cheats->Button_FillBooster();
  EXPECT_TRUE(log_.Contains("[Chetos] Booster filled"));
  EXPECT_TRUE(Approximately(booster->Fill(), 1.f));
}

}  // namespace
