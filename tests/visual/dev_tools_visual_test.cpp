// The development tools in the real window under Xvfb, over a race with the HUD: the frame-rate
// and memory overlays in the top-left corner, the log window open at the bottom right with its
// toggle above it, and the cheat panel on the left. The screenshot is kept in
// <build>/artifacts/visual/.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/app/app.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/platform/image.h"
#include "engine/platform/settings.h"
#include "engine/platform/window.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/devtools/chetos.h"
#include "game/devtools/ingame_log.h"
#include "game/devtools/overlays.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/register_types.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_start_countdown.h"
#include "game/screens/ui_tutorial.h"
#include "game/ui/ui_system.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/game_window_fixture.h"
#include "tests/support/xvfb.h"

using namespace game;

namespace {

using namespace engine;

class DevToolsVisual : public testsupport::GameInWindow {
 protected:
  void SetUp() override {
    GameInWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Settings::Main().Set("devTools", true);
  }
  // A frame stepped, then drawn (with its screenshot when a path is given).
  void Frame(const std::string& screenshot = "") {
    Step();
    Draw(screenshot);
  }
};

TEST_F(DevToolsVisual, OverlaysLogWindowAndCheatsOverARace) {
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));
  // A first run starts the tutorial; once it asks for the controls, the player is made one past it.
  ASSERT_TRUE(
      StepUntil([] { return dynamic_cast<UIFTUESelectControl*>(UI::UISystem::Instance()->CurrentScreen()); }, 20 * 60));
  auto* manager = ManagerGameplay::Instance();
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  bool reset = false;
  GameplayInputController::Instance()->DisablePlayerInput();
  auto resetTask = manager->ResetGameplay([&] { reset = true; });
  ASSERT_TRUE(StepUntil([&] { return reset; }, 60 * 60));
  manager->StartGameplay(true);
  auto open = UI::UISystem::Instance()->SetScreen<game::UIStartCountdown>();
  ASSERT_TRUE(
      StepUntil([] { return dynamic_cast<game::UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()); }, 6 * 60));

  auto tools = World::FindObjectsOfType<UI_ZUV_IngameLog>(false);
  ASSERT_EQ(tools.size(), 1u);
  UI_ZUV_IngameLog* log = tools.front();
  Log::Error("[TEST] an error for the log window");
  Log::Info("[TEST] #EVENT_ race on");
  Chetos* cheats = World::FindObjectsOfType<Chetos>(false).front();
  // A second of frames drawn, so the overlays have their readings.
  for (int i = 0; i < 40; ++i) Frame();
  log->ToggleWindow();
  log->AllTabClick();
  cheats->SetShown(true);
  Frame();
  const std::string path = testsupport::ArtifactsDir("visual") + "/dev_tools_race.png";
  Frame(path);
  std::printf("screenshot: %s\n", path.c_str());
  Image shot;
  ASSERT_TRUE(LoadPng(path, shot)) << path;
  ASSERT_EQ(shot.width, 1280);

  const auto fps = World::FindObjectsOfType<FPSDebug>(false).front();
  ASSERT_FALSE(fps->fpsString().empty());
  // The frame rate in one of its pure colours, top left (the text starts after six spaces).
  auto pure = [](int r, int g, int b) {
    auto on = [](int v) { return v > 200; };
    auto off = [](int v) { return v < 60; };
    return (on(g) && off(r) && off(b)) || (on(r) && off(g) && off(b)) || (on(r) && on(g) && off(b));
  };
  EXPECT_GT(Count(shot, 0, 0, 90, 24, pure), 20) << fps->fpsString();
  // The memory figure in grey to its right.
  auto grey = [](int r, int g, int b) { return r > 130 && r < 175 && std::abs(r - g) < 6 && std::abs(g - b) < 6; };
  EXPECT_GT(Count(shot, 90, 0, 260, 24, grey), 15) << "the memory figure";
  // The log window at the bottom: its dark body, with the error's red prefix in the list.
  auto dark = [](int r, int g, int b) { return r < 40 && g < 40 && b < 50; };
  EXPECT_GT(Count(shot, 700, 560, 1260, 700, dark), 560 * 140 / 3) << "the log window's body";
  auto red = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
  EXPECT_GT(Count(shot, 560, 300, 1272, 712, red), 10) << "the error's red prefix in the All tab";
  // The cheat panel on the left.
  EXPECT_GT(Count(shot, 120, 340, 470, 500, dark), 350 * 160 / 4) << "the cheat panel";
}

}  // namespace
