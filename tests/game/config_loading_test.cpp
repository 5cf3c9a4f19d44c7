// GameConfig::Init: the A/B choice, the content-key rule, loading through the content system and
// the failures that stop start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/content.h"
#include "engine/app/app.h"
#include "game/core/config/register_config_types.h"
#include "game/core/custom_prefs.h"
#include "game/core/game_config.h"
#include "tests/support/engine_fixture.h"

namespace {

// Runs GameConfig::Init against the real content system and checks which balance data it picks and
// what happens when loading fails. The fixture starts the engine, builds a GameConfig by hand with
// a fixed random draw, and steps frames until the Init task ends. The chosen key lives in stored
// preferences and GameConfig accepts one instance at a time, so tests that run several
// configurations clear the stored key or destroy the old object in between. A derived fixture
// repeats the start on a copy of the content with damaged cells.
class ConfigLoading : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }
  void Start(const std::string& contentDir = "") {
    StartEngine(contentDir);
    RegisterConfigTypes();
  }
  // Shuts the engine down and starts it again, as a new session would. The stored A/B key outlives
  // this, which the tests on keeping a key depend on.
  void Restart(const std::string& contentDir = "") {
    engine::App::Shutdown();
    Start(contentDir);
  }

  static std::shared_ptr<TestAbConfig> AbTest(bool enabled, std::vector<std::string> sources = {"abtest_variant1", "abtest_variant2"},
                                              std::string base = "baseline") {
    auto ab = std::make_shared<TestAbConfig>();
    ab->testABEnabled = enabled;
    ab->testABVariantSources = std::move(sources);
    ab->baseDataAddress = std::move(base);
    return ab;
  }

  // A configuration object as the boot scene sets it up, with a fixed random draw.
  GameConfig* MakeConfig(std::shared_ptr<TestAbConfig> ab, float draw = 0.f) {
    auto* go = engine::GameObject::Create("GameConfig");
    auto* config = go->AddComponent<GameConfig>();
    // Filled in directly, without the boot scene. Init has not run yet, so a test can still change
    // any of these fields first.
    config->testABConfig = std::move(ab);
    config->garageConfig = engine::Content::LoadNow<GarageConfig>("config/garage");
    config->environmentConfig = engine::Content::LoadNow<EnvironmentConfig>("config/environments");
    config->boosterConfigReference.address = "config/boosters";
    // Replaces the random source with a constant and counts the calls, so a test can tell a kept
    // key from one that was drawn again with the same result.
    config->random01 = [draw, this] {
      ++draws;
      return draw;
    };
    return config;
  }

  // Runs Init to its end; returns the error text ("" on success).
  std::string RunInit(GameConfig* config) {
    engine::Task<void> task = config->Init();
    // Init completes over several frames, so the engine has to be stepped for it to advance.
    // EXPECT is used because the fatal ASSERT macros need a function returning void.
    EXPECT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    if (!task.IsFaulted()) return "";
    // Hands the failure back as text, so that comparing with an empty string prints the actual
    // error when a test fails.
    return engine::ExceptionMessage(task.Exception());
  }

  int draws = 0;
};

// Without an underscore the key is the address. With one, the address is what follows it; with
// more, it is what lies between the first and the last, so "a_b_c_d" gives "b_c" and "a__b" gives
// nothing.
TEST_F(ConfigLoading, ContentKeyRule) {
  struct Case {
    const char* key;
    const char* address;
  } cases[] = {
      {"baseline", "baseline"}, {"test_variant1", "variant1"}, {"ab_variant2_v1", "variant2"}, {"a_b_c_d", "b_c"},
      {"_x", "x"},              {"x_", ""},                    {"", ""},                     {"a__b", ""},
  };
  for (auto& c : cases) EXPECT_EQ(GameConfig::GetDataAddressFromTestAB(c.key), c.address) << c.key;
}

TEST_F(ConfigLoading, NewKeyIsStoredThenKeptAfterARestart) {
  GameConfig* config = MakeConfig(AbTest(true), 0.f);
  ASSERT_EQ(RunInit(config), "");
  EXPECT_TRUE(log.Contains("[TEST AB] Enabled. NEW selected address for Zanthar data: abtest_variant1"));
  EXPECT_TRUE(log.Contains("Zanthar loaded successfully from Addressables."));
  EXPECT_TRUE(log.Contains("BoostersConfig loaded successfully from Addressables."));
  EXPECT_TRUE(config->Initialized());
  EXPECT_EQ(config->zantharData->address, "variant1");
  // Variants have types of their own derived from Zanthar, and the loaded object must keep that
  // type.
  EXPECT_NE(dynamic_cast<Variant1*>(config->zantharData.get()), nullptr);
  EXPECT_EQ(GameConfig::ActiveTestAB(), "abtest_variant1");

  Restart();
  // Reset so that the count covers only the session after the restart.
  draws = 0;
  config = MakeConfig(AbTest(true), 1.f);  // a new draw would give the base data
  ASSERT_EQ(RunInit(config), "");
  EXPECT_TRUE(log.Contains("[TEST AB] Enabled. ALREADY selected address for Zanthar data: abtest_variant1"));
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(config->zantharData->address, "variant1");
}

TEST_F(ConfigLoading, DrawGivesEverySourceAndTheBaseOneShare) {
  struct Case {
    float r;
    std::vector<std::string> sources;
    const char* key;
    const char* address;
  } cases[] = {
      {0.f, {"abtest_variant1", "abtest_variant2"}, "abtest_variant1", "variant1"},
      {0.333f, {"abtest_variant1", "abtest_variant2"}, "abtest_variant1", "variant1"},
      {0.334f, {"abtest_variant1", "abtest_variant2"}, "abtest_variant2", "variant2"},
      {0.667f, {"abtest_variant1", "abtest_variant2"}, "baseline", "baseline"},
      {1.f, {"abtest_variant1", "abtest_variant2"}, "baseline", "baseline"},
      {0.f, {}, "baseline", "baseline"},  // no sources: always the base
  };
  for (auto& c : cases) {
    // Without this the key stored by the previous case would be kept and no draw would take place.
    CustomPrefs::DeleteAll();
    GameConfig* config = MakeConfig(AbTest(true, c.sources), c.r);
    ASSERT_EQ(RunInit(config), "") << c.r;
    EXPECT_EQ(GameConfig::ActiveTestAB(), c.key) << c.r;
    EXPECT_EQ(config->zantharData->address, c.address) << c.r;
    // The next case creates a new GameConfig, which would be ignored as a second instance while
    // this one exists.
    engine::World::DestroyImmediate(config->gameObject());
  }
}

TEST_F(ConfigLoading, StaleKeyIsDrawnAgainAndTheBaseKeyStays) {
  // This key is neither a source nor the base, so it cannot be kept. One draw replaces it: 0.5 * 3
  // = 1.5 picks the second source.
  GameConfig::SetActiveTestAB("abtest_variant9");  // a test that has ended
  GameConfig* config = MakeConfig(AbTest(true), 0.5f);
  ASSERT_EQ(RunInit(config), "");
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(GameConfig::ActiveTestAB(), "abtest_variant2");
  EXPECT_TRUE(log.Contains("NEW selected address for Zanthar data: abtest_variant2"));
  engine::World::DestroyImmediate(config->gameObject());

  // The base key is not in the source list but is still a valid earlier result. A player who drew
  // it stays there, even though a draw of 0 would now pick the first source.
  GameConfig::SetActiveTestAB("baseline");
  draws = 0;
  config = MakeConfig(AbTest(true), 0.f);
  ASSERT_EQ(RunInit(config), "");
  EXPECT_EQ(draws, 0);
  EXPECT_TRUE(log.Contains("ALREADY selected address for Zanthar data: baseline"));
  EXPECT_EQ(config->zantharData->address, "baseline");
}

TEST_F(ConfigLoading, DisabledLoadsTheBaseAndLeavesTheStoredKeyAlone) {
  GameConfig::SetActiveTestAB("abtest_variant2");
  GameConfig* config = MakeConfig(AbTest(false), 0.f);
  ASSERT_EQ(RunInit(config), "");
  EXPECT_TRUE(log.Contains("[TEST AB] Disabled"));
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(GameConfig::ActiveTestAB(), "abtest_variant2");
  EXPECT_EQ(config->zantharData->address, "baseline");
  engine::World::DestroyImmediate(config->gameObject());

  // With no key stored, a disabled test must not write one; otherwise the player would already be
  // assigned when the test is switched on.
  CustomPrefs::DeleteAll();
  config = MakeConfig(AbTest(false), 0.f);
  ASSERT_EQ(RunInit(config), "");
  EXPECT_FALSE(CustomPrefs::HasKey(PrefKeys::TestABVariant));
}

TEST_F(ConfigLoading, InitBuildsRecordsAndTheCatalogue) {
  GameConfig* config = MakeConfig(AbTest(false));
  ASSERT_EQ(RunInit(config), "");
  EXPECT_GE(config->GetLevelData().size(), 60u);
  // Bonus levels run parallel to the normal ones, with one record for each.
  EXPECT_EQ(config->GetBonusLevelData().size(), config->GetLevelData().size());
  EXPECT_FALSE(config->GetDifficultyData().empty());
  EXPECT_FALSE(config->GetVehicleDatabase().vehicles().empty());
  EXPECT_NE(config->GetBoostersConfig(), nullptr);
  // The getters that throw before a successful Init must work after it.
  EXPECT_NO_THROW(config->GetGameSetupControl());
  EXPECT_NO_THROW(config->GetAdControl());
  EXPECT_TRUE(config->pendingDownloadPacks.empty());
  EXPECT_EQ(log.Count("[CONFIG]"), 0) << "the shipped base data has consistency problems";
  // Initialized: a further Init does nothing.
  int lookups = log.Count("Zanthar loaded successfully");
  // The repeated call completes without an error, and the unchanged count shows that nothing was
  // loaded again.
  ASSERT_EQ(RunInit(config), "");
  EXPECT_EQ(log.Count("Zanthar loaded successfully"), lookups);
}

TEST_F(ConfigLoading, NotFoundStopsStartUpButStillLoadsBoostersAndCanRetry) {
  // The key rule turns "nothing_here" into "here", which is the address the error has to name.
  GameConfig* config = MakeConfig(AbTest(false, {}, "nothing_here"));
  std::string error = RunInit(config);
  EXPECT_NE(error.find("start-up stops"), std::string::npos) << error;
  EXPECT_NE(error.find("'here'"), std::string::npos) << error;
  EXPECT_TRUE(log.Contains("Zanthar resource location not found in Addressables!"));
  EXPECT_TRUE(log.Contains("Zanthar data is null after loading!"));
  // Boosters are loaded even though the balance data has already failed.
  EXPECT_TRUE(log.Contains("BoostersConfig loaded successfully from Addressables."));
  EXPECT_FALSE(config->Initialized());
  // Both flags must be down after a failure. If the second stayed set, a retry would be taken for
  // a call made during loading and would wait.
  EXPECT_FALSE(config->Initializing());
  EXPECT_THROW(config->GetGameSetupControl(), std::logic_error);

  // The in-progress flag was cleared: a corrected configuration loads on the next try.
  config->testABConfig = AbTest(false);
  ASSERT_EQ(RunInit(config), "");
  EXPECT_TRUE(config->Initialized());
}

TEST_F(ConfigLoading, MissingBoosterDataIsTolerated) {
  GameConfig* config = MakeConfig(AbTest(false));
  // An unset reference is the first of two ways to lack boosters. It is logged and start-up goes
  // on with a null config, whereas missing balance data stops it.
  config->boosterConfigReference = {};
  ASSERT_EQ(RunInit(config), "");
  EXPECT_TRUE(log.Contains("BoostersConfig reference is not valid!"));
  EXPECT_EQ(config->GetBoostersConfig(), nullptr);
  EXPECT_TRUE(config->Initialized());

  engine::World::DestroyImmediate(config->gameObject());
  // The second way: the reference is set but the load itself fails, which has its own message and
  // is tolerated as well.
  engine::Content::SetTestFailure("config/boosters", true);
  config = MakeConfig(AbTest(false));
  ASSERT_EQ(RunInit(config), "");
  EXPECT_TRUE(log.Contains("Failed to load BoostersConfig from Addressables!"));
  EXPECT_TRUE(config->Initialized());
}

TEST_F(ConfigLoading, ASecondInitWhileLoadingWaitsForTheData) {
  // The delay keeps the first call in progress long enough for the second to arrive in the middle
  // of it.
  engine::Content::SetTestDelay("baseline", 5);
  GameConfig* config = MakeConfig(AbTest(false));
  engine::Task<void> first = config->Init();
  Step();
  engine::Task<void> second = config->Init();
  // Returning at once would let the second caller read data that is not there yet.
  EXPECT_FALSE(second.IsCompleted());
  ASSERT_TRUE(StepUntil([&] { return second.IsCompleted(); }));
  EXPECT_FALSE(second.IsFaulted());
  EXPECT_TRUE(first.IsCompleted());
  EXPECT_TRUE(config->Initialized());
  // One load for two calls: the second waits for the first and does not start its own.
  EXPECT_EQ(log.Count("Zanthar loaded successfully from Addressables."), 1);
}

TEST_F(ConfigLoading, SecondInstanceIsIgnored) {
  GameConfig* first = MakeConfig(AbTest(false));
  GameConfig* second = MakeConfig(AbTest(false));
  EXPECT_EQ(GameConfig::Instance, first);
  EXPECT_TRUE(log.Contains("Multiple instances of GameConfig detected!"));
  // Removing the ignored instance must not clear the pointer to the active one; only the active
  // one's own destruction does that.
  engine::World::DestroyImmediate(second->gameObject());
  EXPECT_EQ(GameConfig::Instance, first);
  engine::World::DestroyImmediate(first->gameObject());
  EXPECT_EQ(GameConfig::Instance, nullptr);
}

TEST_F(ConfigLoading, DestroyedWhileLoadingNeitherCrashesNorReportsSuccess) {
  engine::Content::SetTestDelay("baseline", 3);
  GameConfig* config = MakeConfig(AbTest(false));
  engine::Task<void> task = config->Init();
  // Lets the load get under way, so that the object goes away while its task is still waiting for
  // data.
  Step();
  engine::World::DestroyImmediate(config->gameObject());
  // The result is not checked, because the task may either stay pending or end with an error. What
  // it must not do is complete normally on a destroyed object.
  StepUntil([&] { return task.IsCompleted(); }, 20);
  if (task.IsCompleted()) { EXPECT_TRUE(task.IsFaulted()); }
}

// Bad cells in a copy of the shipped content, through the real loader.
class ConfigBadData : public ConfigLoading {
 protected:
  // Skips the parent's SetUp on purpose, since that would start the engine on the shipped content.
  // Here the copy is damaged first and the test starts the engine itself.
  void SetUp() override {
    EngineFixture::SetUp();
    // Overwriting matters because the test calls SetUp again for each case, which restores the
    // file damaged by the case before.
    std::filesystem::copy(testing_support::RepoContentDir(), content.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
  // Replaces the first occurrence of `from` in a base-data tab.
  void Break(const std::string& tab, const std::string& from, const std::string& to) {
    std::string path = content.Join("balance/baseline/" + tab + ".csv");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find(from);
    // Stops here if the shipped table no longer holds the text; replacing at npos would throw.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    content.Write("balance/baseline/" + tab + ".csv", text);
  }
  testing_support::TempDir content;
};

TEST_F(ConfigBadData, BadCellsStopStartUpNamingTabRowColumnAndText) {
  struct Case {
    const char* tab;
    const char* from;
    const char* to;
    std::vector<std::string> expected;
    bool loaderFails;  // scalar cells fail while loading, list cells while parsing
  } cases[] = {
      {"levels_export", "career_03,3200", "career_03,32OO",
       {"tab 'levels_export'", "row 4", "column 'levelLength'", "\"32OO\""}, true},
      {"upgrade_costs", "rookie,150;", "rookie,150;fast;",
       {"tab 'upgrade_costs'", "row 2", "column 'upgradeSpeeds'", "\"150;fast;"}, false},
      {"action_phase_cfg", "2;3;2;5;2;3;10;2", "2;3;2;5;2;3;10;2;",
       {"tab 'action_phase_cfg'", "row 2", "column 'spinwheelValues'"}, false},
  };
  for (auto& c : cases) {
    // Puts a fresh copy in place, so each case has exactly one bad cell.
    SetUp();
    Break(c.tab, c.from, c.to);
    // Created before the engine starts and anew for each case, so it holds only the messages of
    // this start.
    testing_support::LogCapture lines;
    Start(content.path());
    GameConfig* config = MakeConfig(AbTest(false));
    std::string error = RunInit(config);
    for (auto& e : c.expected) EXPECT_NE(error.find(e), std::string::npos) << "expected \"" << e << "\" in: " << error;
    // A number such as "32OO", with letters in place of zeros, is rejected while the table is
    // read, so the loader reports it. A list cell is plain text at that point and fails only when
    // it is split, after the load has succeeded.
    EXPECT_EQ(lines.Contains("Failed to load Zanthar from Addressables!"), c.loaderFails) << c.tab;
    EXPECT_FALSE(config->Initialized());
    EXPECT_FALSE(config->Initializing());
    // Ends the engine inside the loop, so the next case can replace the files and start on them.
    engine::App::Shutdown();
    started = false;
  }
}

}  // namespace
