// A headless boot through the boot scene: the configuration step logs the A/B choice and the
// balance data load, and a second boot on the same data folder keeps the key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/app/app.h"
#include "engine/core/scene_manager.h"
#include "game/core/config/register_config_types.h"
#include "game/core/game_config.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// The GameConfig component of the boot scene (the same fields the scene file carries).
const char* kGameConfigComponent = R"({
  "type": "GameConfig",
  "fields": {
    "testABConfig": "config/test_ab",
    "garageConfig": "config/garage",
    "environmentConfig": "config/environments",
    "boosterConfigReference": "config/boosters"
  }
})";

bool SetGameConfig(engine::Json& objects) {
  for (auto& o : objects) {
    if (o.contains("components"))
      for (auto& c : o["components"])
        if (c.value("type", "") == "GameConfig") {
          c = engine::Json::parse(kGameConfigComponent);
          return true;
        }
    if (o.contains("children") && SetGameConfig(o["children"])) return true;
  }
  return false;
}

class ConfigBoot : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    std::filesystem::copy(testing_support::RepoContentDir(), content_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(content_.Join("scenes/boot.json"));
    engine::Json scene = engine::Json::parse(in);
    ASSERT_TRUE(SetGameConfig(scene["objects"])) << "the boot scene has no GameConfig";
    content_.Write("scenes/boot.json", scene.dump(2));
  }

  // Boots headless and runs until the configuration step has ended.
  void Boot() {
    StartEngine(content_.path());
    RegisterConfigTypes();
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
    ASSERT_TRUE(StepUntil([] { return GameConfig::Instance() && GameConfig::Instance()->Initialized(); }, 300));
  }

  testing_support::TempDir content_;
};

TEST_F(ConfigBoot, FirstBootDrawsSecondBootKeeps) {
  Boot();
  EXPECT_TRUE(log_.Contains("[TEST AB] Enabled. NEW selected address for Zanthar data: "));
  EXPECT_TRUE(log_.Contains("Zanthar loaded successfully from Addressables."));
  EXPECT_EQ(log_.Count("[CONFIG]"), 0);
  std::string key = GameConfig::ActiveTestAB();
  ASSERT_NE(key, "None");

  engine::App::Shutdown();
  Boot();
  EXPECT_TRUE(log_.Contains("[TEST AB] Enabled. ALREADY selected address for Zanthar data: " + key));
  EXPECT_EQ(log_.Count("[TEST AB] Enabled. NEW"), 1);
}

}  // namespace
