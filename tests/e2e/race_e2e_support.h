#pragma once
// Boots the real boot scene headless and waits for the main scene's race manager to be ready;
// starts races as the main menu and the race HUD do, and resets them as the results screen does.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/content.h"
#include "engine/core/scene_manager.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/register_rig_types.h"
#include "game/world/register_world_types.h"
#include "tests/support/engine_fixture.h"

namespace race_e2e {

class RaceBoot : public testing_support::EngineFixture {
 protected:
  // Catalogue files the main scene needs, added when the main catalogue does not list them yet.
  static void AddCatalog(const std::string& file) {
    std::ifstream in(testing_support::RepoContentDir() + "/" + file);
    if (!in) return;
    auto doc = engine::Json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("entries")) return;
    for (auto& e : doc["entries"]) {
      engine::ResourceLocation loc;
      loc.address = e.value("address", "");
      loc.guid = e.value("guid", "");
      loc.type = e.value("type", "");
      loc.file = e.value("file", "");
      if (!engine::Content::Find(loc.address)) engine::Content::AddEntry(loc);
    }
  }

  // Missing world content (files still being authored) reads as "skip", not as a failure.
  bool WorldContentMissing() const {
    return log.Contains("Failed to initialize World Generator") &&
           (log.Contains("cannot read the picture") || log.Contains("no content at address 'mesh/"));
  }
  bool TrafficMissing() const { return log.Contains("Failed to load traffic vehicle"); }

  bool BootToMainScene() {
    StartEngine();
    AddCatalog("catalog/world.json");
    AddCatalog("catalog/race.json");
    AddCatalog("catalog/models.json");
    RegisterWorldTypes();
    RegisterRigTypes();
    if (!engine::SceneManager::LoadSceneNow(0)) return false;
    return StepUntil([] { return ManagerGameplay::Instance && ManagerGameplay::Instance->Started(); }, 60 * 60);
  }

  // The main menu's play button, then the race HUD's entry.
  void StartRaceAsTheMenuDoes() {
    ManagerGameplay::Instance->StartGameplay(true);
    GameplayInputController::Instance->EnablePlayerInput();
  }

  // ResetGameplay as the results screen calls it; true once its callback ran.
  bool Reset() {
    bool done = false;
    GameplayInputController::Instance->DisablePlayerInput();
    auto task = ManagerGameplay::Instance->ResetGameplay([&done] { done = true; });
    bool ok = StepUntil([&] { return done; }, 60 * 60);
    Step();
    return ok && task.IsCompleted() && !task.IsFaulted();
  }
};

}  // namespace race_e2e

#define RACE_BOOT_OR_SKIP()                                                                 \
  do {                                                                                      \
    bool booted_ = BootToMainScene();                                                       \
    if (!booted_ && WorldContentMissing()) GTEST_SKIP() << "the world's content is incomplete"; \
    ASSERT_TRUE(booted_);                                                                   \
  } while (0)
