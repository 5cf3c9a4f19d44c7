#pragma once
// Boots the real boot scene headless and waits for the main scene's race manager to be ready;
// starts races as the main menu and the race HUD do, and resets them as the results screen does.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/content.h"
#include "engine/core/scene_manager.h"
#include "engine/ui/event_system.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/end_of_race_screens.h"
#include "game/services/manager_ads.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_traffic.h"
#include "game/world/world_generator.h"
#include "tests/support/engine_fixture.h"

namespace race_e2e {

using namespace game;

// The race's own screens without the menus: these tests start races themselves, as the menu
// would, so the main menu (which on a first run starts the tutorial race at once) stays away and
// its switch fails with a log line.
class ScreensWithoutMenus : public EndOfRaceScreens {
 public:
  engine::Task<void> MainMenu() override { return UnbuiltRaceScreens::MainMenu(); }
};

class RaceBoot : public testing_support::EngineFixture {
 protected:
  // False: the real menus come up (the menus' own end-to-end tests).
  bool withoutMenus_ = true;

  // After StartEngine, before the main scene loads.
  void ChooseScreens() {
    static ScreensWithoutMenus withoutMenus;
    RaceServices::Get().screens = withoutMenus_ ? &withoutMenus : &EndOfRaceScreens::Shared();
  }

  bool BootToMainScene() {
    StartEngine();
    ChooseScreens();
    if (!engine::SceneManager::LoadSceneNow(0)) return false;
    bool up = StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60);
    // The same road and traffic on every run.
    if (WorldGenerator::Instance()) WorldGenerator::Instance()->random.Seed(20261227);
    if (ManagerTraffic::Instance()) ManagerTraffic::Instance()->random.Seed(4242);
    return up;
  }

  // Rides until the mode reports a win or a loss; after a crash the race goes on as the race
  // HUD goes on with it (a second of fade, then a resume). False when neither comes in time.
  bool RideToTheEnd(int maxFrames = 200 * 60) {
    auto* manager = ManagerGameplay::Instance();
    for (int frames = 0; frames < maxFrames;) {
      if (!manager->GameplayEnabled()) {
        GameMode* mode = manager->CurrentGameMode();
        if (mode && (mode->Win() || mode->Lose())) return true;
        Step(60);
        frames += 60;
        manager->StartGameplay(false);
        continue;
      }
      Step();
      ++frames;
      if (onFrame_) onFrame_();
    }
    return false;
  }
  std::function<void()> onFrame_;

  // The main menu's play button, then the race HUD's entry.
  void StartRaceAsTheMenuDoes() {
    ManagerGameplay::Instance()->StartGameplay(true);
    GameplayInputController::Instance()->EnablePlayerInput();
  }

  // The current screen when it is a T, else null.
  template <class T>
  T* Current() {
    UI::UISystem* ui = UI::UISystem::Instance();
    return ui ? dynamic_cast<T*>(ui->CurrentScreen()) : nullptr;
  }
  // Steps until a T is the current screen; null when none came in `frames`.
  template <class T>
  T* WaitFor(int frames = 20 * 60) {
    T* screen = nullptr;
    StepUntil([&] { return (screen = Current<T>()) != nullptr; }, frames);
    return screen;
  }
  // What the keyboard and the gamepad would press now.
  engine::GameObject* Selected() {
    engine::EventSystem* es = engine::EventSystem::current();
    return es ? es->currentSelectedGameObject() : nullptr;
  }

  // ResetGameplay as the results screen calls it; true once its callback ran.
  bool Reset() {
    bool done = false;
    GameplayInputController::Instance()->DisablePlayerInput();
    auto task = ManagerGameplay::Instance()->ResetGameplay([&done] { done = true; });
    bool ok = StepUntil([&] { return done; }, 60 * 60);
    Step();
    return ok && task.IsCompleted() && !task.IsFaulted();
  }
  // Takes the boot scene's ads manager away, for the flows that run without one.
  static void RemoveAdsManager() {
    if (game::ManagerAds* ads = game::ManagerAds::Instance()) engine::World::DestroyImmediate(ads->gameObject());
  }
};

}  // namespace race_e2e

#define RACE_BOOT() ASSERT_TRUE(BootToMainScene()) << "the main scene did not come up"
