// Preferences and the player settings: defaults, the bool rule, wiping, the graphics default, the
// setting events and persistence across a restart.
#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/platform/prefs.h"
#include "game/core/custom_prefs.h"
#include "game/core/game_config.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Starts the engine for each test as on a first launch. Tests can then change settings and call
// Restart to see what was really stored.
class ConfigPrefs : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Set after the base SetUp and before StartEngine, so that the engine comes up with this
    // value.
    presetStartupAnswers_ = false;  // a first start: no answers yet
    StartEngine();
  }
  void TearDown() override {
    // Both overrides are static and would outlive the fixture, so they are lifted here to keep one
    // test's memory size or quality source out of the next.
    engine::SystemInfo::SetMemoryMBForTests(0);
    GameConfig::SetQualityDefaultLevelSource(nullptr);
    EngineFixture::TearDown();
  }
  // Restarts within the same process. Anything read afterwards has been through a shutdown, which
  // is how persistence is checked.
  void Restart() {
    engine::App::Shutdown();
    StartEngine();
  }
};

TEST_F(ConfigPrefs, FirstStartDefaults) {
  EXPECT_TRUE(GameConfig::SoundActive());
  EXPECT_TRUE(GameConfig::MusicActive());
  EXPECT_FALSE(GameConfig::VibrationActive());
  EXPECT_TRUE(GameConfig::UnitSetToKMH());
  EXPECT_FALSE(GameConfig::ControlSetToGyro());
  EXPECT_EQ(GameConfig::TotalPlays(), 0);
  EXPECT_EQ(GameConfig::ActiveTestAB(), "None");
  EXPECT_FALSE(CustomPrefs::GetBool(PrefKeys::CoppaAccepted, false));
  // The fallback passed in comes back because nothing is stored yet; the same holds for the
  // consent flag above.
  EXPECT_EQ(CustomPrefs::GetString(PrefKeys::CmpResponse, "None"), "None");
  // The unit defaults to km/h, so a speed is shown unchanged.
  EXPECT_FLOAT_EQ(GameConfig::DisplaySpeed(100.f), 100.f);
}

TEST_F(ConfigPrefs, SettingsArePrefixedAndSurviveARestart) {
  GameConfig::SetSoundActive(false);
  GameConfig::SetMusicActive(false);
  GameConfig::SetVibrationActive(true);
  GameConfig::SetUnitSetToKMH(false);
  GameConfig::SetControlSetToGyro(true);
  GameConfig::SetTotalPlays(14);
  GameConfig::SetGraphicIndex(2);
  GameConfig::SetActiveTestAB("abtest_variant1");
  // Reads the raw store under the full prefixed key. The fallback of -1 tells a stored false,
  // which is 0, from a key that is absent.
  EXPECT_EQ(engine::Prefs().GetInt("KT1_0toggleUnitSet", -1), 0);
  EXPECT_EQ(engine::Prefs().GetString("KT1_0testABVariant"), "abtest_variant1");

  Restart();
  EXPECT_FALSE(GameConfig::SoundActive());
  EXPECT_FALSE(GameConfig::MusicActive());
  EXPECT_TRUE(GameConfig::VibrationActive());
  EXPECT_FALSE(GameConfig::UnitSetToKMH());  // mph
  // 100 km/h times 0.621371 is 62.1371 mph.
  EXPECT_NEAR(GameConfig::DisplaySpeed(100.f), 62.1371f, 1e-4f);
  EXPECT_TRUE(GameConfig::ControlSetToGyro());
  EXPECT_EQ(GameConfig::TotalPlays(), 14);
  EXPECT_EQ(GameConfig::GraphicIndex(), 2);
  EXPECT_EQ(GameConfig::ActiveTestAB(), "abtest_variant1");
}

TEST_F(ConfigPrefs, BoolsAreTrueOnlyForOneAndDeleteAllWipesEverything) {
  // A stored 2 reads as false even though the fallback is true: once an integer is stored, the
  // fallback plays no part.
  engine::Prefs().SetInt("KT1_0flag", 2);
  EXPECT_FALSE(CustomPrefs::GetBool("flag", true));
  engine::Prefs().SetInt("KT1_0flag", 1);
  EXPECT_TRUE(CustomPrefs::GetBool("flag", false));
  engine::Prefs().SetString("KT1_0flag", "1");  // a text is not an integer: the default
  // Asking with both fallbacks shows that the answer comes from the fallback and not from the text
  // "1".
  EXPECT_TRUE(CustomPrefs::GetBool("flag", true));
  EXPECT_FALSE(CustomPrefs::GetBool("flag", false));

  CustomPrefs::SetFloat("volume", 0.25f);
  EXPECT_FLOAT_EQ(CustomPrefs::GetFloat("volume", 1.f), 0.25f);
  EXPECT_EQ(CustomPrefs::GetInt("volume", 7), 7);  // no silent conversion
  EXPECT_TRUE(CustomPrefs::HasKey("volume"));
  CustomPrefs::DeleteKey("volume");
  EXPECT_FALSE(CustomPrefs::HasKey("volume"));

  // Written past CustomPrefs, without the prefix. DeleteAll removes it as well, so it clears the
  // whole store and not just the prefixed keys.
  engine::Prefs().SetInt("unprefixed", 5);
  GameConfig::SetTotalPlays(3);
  CustomPrefs::DeleteAll();
  EXPECT_FALSE(engine::Prefs().HasKey("unprefixed"));
  EXPECT_EQ(GameConfig::TotalPlays(), 0);
}

TEST_F(ConfigPrefs, GraphicsDefaultFollowsMemoryUntilALevelIsStored) {
  // Stands in for the quality manager; 2 is chosen to differ from the small-memory level 0.
  GameConfig::SetQualityDefaultLevelSource([] { return 2; });
  struct Case {
    int memoryMB;
    int level;
  } cases[] = {{3072, 0}, {2048, 0}, {3073, 2}, {4096, 2}};
  for (auto& c : cases) {
    engine::SystemInfo::SetMemoryMBForTests(c.memoryMB);
    EXPECT_EQ(GameConfig::GraphicIndex(), c.level) << c.memoryMB << " MB";
  }
  // Without a quality manager the large-memory default is level 0.
  GameConfig::SetQualityDefaultLevelSource(nullptr);
  // Memory is still 4096 MB from the last case, so the 0 comes from the absent source and not from
  // the small-memory rule.
  EXPECT_EQ(GameConfig::GraphicIndex(), 0);

  GameConfig::SetGraphicIndex(1);
  // At 1024 MB the default would be 0, so reading 1 can only come from the stored level.
  engine::SystemInfo::SetMemoryMBForTests(1024);
  EXPECT_EQ(GameConfig::GraphicIndex(), 1);  // stored wins
}

TEST_F(ConfigPrefs, SettersRaiseTheirEventsAfterStoring) {
  std::vector<int> levels;
  std::vector<bool> gyro;
  // The handler reads the setting back while the event is running, which fails if a setter raises
  // its event before it stores the value.
  auto a = GameConfig::OnGraphicIndexChanged.Subscribe([&](int level) {
    EXPECT_EQ(GameConfig::GraphicIndex(), level);  // already stored
    levels.push_back(level);
  });
  auto b = GameConfig::OnControlSetToGyroChanged.Subscribe([&](bool on) {
    EXPECT_EQ(GameConfig::ControlSetToGyro(), on);
    gyro.push_back(on);
  });
  GameConfig::SetGraphicIndex(3);
  GameConfig::SetControlSetToGyro(true);
  GameConfig::SetControlSetToGyro(false);
  // Comparing whole lists also checks the count: one event for each call, in call order.
  EXPECT_EQ(levels, std::vector<int>{3});
  EXPECT_EQ(gyro, (std::vector<bool>{true, false}));
}

}  // namespace
