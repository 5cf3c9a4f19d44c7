// The vehicle catalogue, the booster lookup and visuals, and the environment map.
#include <gtest/gtest.h>

#include "engine/core/reflect.h"
#include "game/core/config/booster_visual_consultant.h"
#include "game/core/config/boosters_config.h"
#include "game/core/config/environment_config.h"
#include "game/core/config/register_config_types.h"
#include "game/core/config/vehicle_database.h"
#include "game/core/progression_data.h"
#include "tests/support/engine_fixture.h"

namespace {

// Checks how configuration data becomes something the game can query, without starting the engine.
// The first fixture feeds hand-made rows, items and upgrades to VehicleInfo and
// VehicleDatabaseBuilder, whose answers also depend on the owned vehicles and upgrade levels held
// in the fixture's ProgressionData. The second fixture registers the config types and reads JSON
// text into booster, visual and environment assets. Most cases concern imperfect input: duplicate
// ids, blank or null entries, tables of uneven length, and stored levels beyond the last upgrade.
GarageConfig::VehicleItem Item(const std::string& id, bool enabled = true) {
  GarageConfig::VehicleItem item;
  item.vehicleID = id;
  item.enabled = enabled;
  item.vehicleData.gameplayPrefabRef.address = "vehicle/" + id + "/model";
  return item;
}

// An omitted name falls back to the id, and the number after the unlock level is 100 times that
// level, so level 3 gives 300.
GarageData Row(const std::string& id, int levelUnlock, const std::string& name = "") {
  return GarageData{id, name.empty() ? id : name, "BoosterNitro", levelUnlock, 100 * levelUnlock, false};
}

class ConfigCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The source is a callback that reads the member at the time of the call, so a test may
    // replace the progression object and existing VehicleInfo objects see the new one.
    VehicleDatabase::SetProgressionSource([this] { return progression.get(); });
  }
  // The callback captures this fixture, so it must not stay registered after the test ends.
  void TearDown() override { VehicleDatabase::SetProgressionSource(nullptr); }
  void Own(const std::string& id, int upgrades = 0) {
    progression->AddOwnedVehicle(id);
    for (int i = 0; i < upgrades; ++i) progression->UpgradeVehicle(id);
  }

  std::unique_ptr<ProgressionData> progression = std::make_unique<ProgressionData>();
  testing_support::LogCapture log;
};

TEST_F(ConfigCatalogue, UpgradeLevelsAreClampedAndThePriceIsTheNextLevels) {
  // Three levels, 0 to 2. The price belongs to the level being bought: at level 0 it is costs[1] =
  // 100, at level 1 it is costs[2] = 200, and at level 2 there is nothing left to buy, hence no
  // value.
  Upgrade up{"bike", {120.f, 130.f, 140.f}, {0, 100, 200}, {10.f, 12.f, 14.f}};
  VehicleInfo info("bike", &up);
  ASSERT_EQ(info.amountOfUpgrades, 3);

  struct Case {
    int stored;  // -1: not owned
    int topSpeed;
    float torque;
    std::optional<int> cost;
    bool maxed;
  } cases[] = {
      {0, 120, 10.f, 100, false},
      {1, 130, 12.f, 200, false},
      {2, 140, 14.f, std::nullopt, true},
      {7, 140, 14.f, std::nullopt, true},  // clamped to the last level
      {-1, 120, 10.f, 100, false},         // not owned: level 0
  };
  for (auto& c : cases) {
    // Starts each case with nothing owned; otherwise the upgrades of earlier cases would add up.
    // The VehicleInfo made above stays in use and reads the new object through the source.
    progression = std::make_unique<ProgressionData>();
    if (c.stored >= 0) Own("bike", c.stored);
    EXPECT_EQ(info.TopSpeed(), c.topSpeed) << "stored " << c.stored;
    EXPECT_FLOAT_EQ(info.Torque(), c.torque) << "stored " << c.stored;
    EXPECT_EQ(info.UpgradeCost(), c.cost) << "stored " << c.stored;
    EXPECT_EQ(info.Maxed(), c.maxed) << "stored " << c.stored;
  }
  EXPECT_TRUE(log.Contains("Error: upgrade index not found"));
}

TEST_F(ConfigCatalogue, TopSpeedRoundsHalvesToEven) {
  // The two exact halves tell the rule apart from rounding up: 120.5 goes down to the even 120,
  // while 121.5 goes up to the even 122. Values just beside a half go to the nearest integer.
  for (auto [speed, expected] : std::vector<std::pair<float, int>>{{120.5f, 120}, {121.5f, 122}, {120.49f, 120}, {120.51f, 121}}) {
    Upgrade up{"bike", {speed}, {0}, {10.f}};
    Own("bike");
    EXPECT_EQ(VehicleInfo("bike", &up).TopSpeed(), expected) << speed;
  }
}

TEST_F(ConfigCatalogue, MissingOrUnevenTablesStayInBounds) {
  // If one table is empty, the whole set is dropped for a single default level, even when the
  // speed table holds 150. If all are filled but uneven, the shortest decides: lengths 2, 4 and 3
  // give two levels, so the last speed is 160.
  struct Case {
    Upgrade up;
    int amount;
    const char* line;
  } cases[] = {
      {{"bike", {}, {0, 5}, {1.f}}, 1, "Error: upgrade speeds are null or empty"},
      {{"bike", {150.f}, {}, {1.f}}, 1, "Error: upgrade costs are null or empty"},
      {{"bike", {150.f}, {0}, {}}, 1, "Error: upgrade torques are null or empty"},
      {{"bike", {150.f, 160.f}, {0, 100, 200, 300}, {1.f, 2.f, 3.f}}, 2, "differ in length"},
  };
  // Nine upgrades exceed every table in the cases, so each lookup has to be clamped to the last
  // level.
  Own("bike", 9);
  for (auto& c : cases) {
    // A capture for each case, so that a line logged by an earlier case cannot satisfy this one.
    testing_support::LogCapture lines;
    VehicleInfo info("bike", &c.up);
    EXPECT_EQ(info.amountOfUpgrades, c.amount);
    EXPECT_TRUE(lines.Contains(c.line)) << c.line;
    EXPECT_TRUE(info.Maxed());
    EXPECT_EQ(info.UpgradeCost(), std::nullopt);
    if (c.amount == 1) {
      EXPECT_EQ(info.TopSpeed(), 100);  // defaults
      EXPECT_FLOAT_EQ(info.Torque(), 10.f);
    } else {
      EXPECT_EQ(info.TopSpeed(), 160);
    }
  }
  // No upgrade entry at all also gives one level, with a cost of 0.
  VehicleInfo none("bike", nullptr);
  EXPECT_EQ(none.amountOfUpgrades, 1);
  EXPECT_EQ(none.UpgradeCosts(), std::vector<int>{0});
}

TEST_F(ConfigCatalogue, BuildJoinsSourcesInRowOrder) {
  // The garage rows decide which vehicles exist and in what order. The later row for b supplies
  // the name and level but keeps the first position, so the result is b, a; orphan has no matching
  // item and is dropped.
  std::vector<GarageData> rows = {Row("b", 0, "B first"), Row("orphan", 0), Row("a", 3), Row("b", 5, "B again")};
  auto itemA = Item("a");
  auto firstB = Item("b");
  auto secondB = Item("b", false);
  // The blank id and the id without a garage row both leave no vehicle behind.
  std::vector<GarageConfig::VehicleItem> items = {Item("   "), firstB, itemA, secondB, Item("unlisted")};
  // For upgrades the first entry of an id wins, unlike garage rows: a keeps 100 and the 999 entry
  // is only logged.
  std::vector<Upgrade> upgrades = {{"a", {100.f}, {0}, {1.f}}, {"a", {999.f}, {0}, {1.f}}, {"b", {200.f}, {0}, {2.f}}};
  VehicleDatabase db = VehicleDatabaseBuilder::Build(rows, items, upgrades, glm::vec3(2.f));

  ASSERT_EQ(db.vehicles().size(), 2u);
  EXPECT_EQ(db.vehicles().at(0).first, "b");  // replaced in place by the later row
  EXPECT_EQ(db.vehicles().at(1).first, "a");
  EXPECT_EQ(db.Get("b")->name, "B again");
  EXPECT_EQ(db.Get("b")->levelUnlock, 5);
  EXPECT_TRUE(db.Get("b")->enabled);  // the first item of the id wins
  EXPECT_EQ(db.Get("a")->TopSpeedPerUpgrade(), std::vector<float>{100.f});
  EXPECT_EQ(db.Get("a")->gameplayPrefabRef.address, "vehicle/a/model");
  EXPECT_EQ(db.GarageScenarioPivotScale(), glm::vec3(2.f));
  EXPECT_EQ(log.Count("vehicle ID [b] duplicated"), 1);
  EXPECT_EQ(log.Count("duplicated upgrade for vehicle ID [a]"), 1);
  EXPECT_EQ(db.TryGet("orphan"), nullptr);
  EXPECT_EQ(db.Get("unlisted"), nullptr);
  EXPECT_TRUE(log.Contains("vehicle id [unlisted] not in database"));
}

TEST_F(ConfigCatalogue, UnlockQueriesSkipDisabledAndOwnedVehicles) {
  // Level 5 holds an owned, a disabled and an unowned vehicle, in that order.
  std::vector<GarageData> rows = {Row("starter", 0), Row("owned5", 5), Row("off5", 5), Row("free5", 5),
                                  Row("late", 12), Row("off20", 20)};
  std::vector<GarageConfig::VehicleItem> items = {Item("starter"), Item("owned5"), Item("off5", false), Item("free5"),
                                                  Item("late"), Item("off20", false)};
  VehicleDatabase db = VehicleDatabaseBuilder::Build(rows, items, {}, glm::vec3(1.f));
  Own("starter");
  Own("owned5");

  // Filled beforehand to show that the query overwrites the output even when it returns false.
  std::string id = "stale";
  EXPECT_TRUE(db.UnlocksVehicleInLevel(5, id));
  EXPECT_EQ(id, "free5");
  EXPECT_FALSE(db.UnlocksVehicleInLevel(0, id));
  EXPECT_EQ(id, "starter");  // owned
  EXPECT_FALSE(db.UnlocksVehicleInLevel(20, id));
  EXPECT_EQ(id, "");  // only a disabled vehicle there

  // Starting from 0, the search passes the owned starter, then owned5 and the disabled off5, and
  // stops at free5. From 6 the next candidate is late at 12.
  EXPECT_EQ(db.GetLevelIndexOfNextUnlockeableMoto(0), 5);
  EXPECT_EQ(db.GetNextUnlockeableMotoId(0), "free5");
  EXPECT_EQ(db.GetLevelIndexOfNextUnlockeableMoto(6), 12);
  EXPECT_EQ(db.GetLevelIndexOfNextUnlockeableMoto(13), -1);  // off20 is disabled
  EXPECT_EQ(db.GetNextUnlockeableMotoId(13), "");
  Own("free5");
  Own("late");
  EXPECT_EQ(db.GetLevelIndexOfNextUnlockeableMoto(0), -1);  // every remaining vehicle owned

  // Looking back ignores ownership: every enabled vehicle is owned by now, yet 12 still leads to
  // 5. The given level itself is not counted, so 5 leads to 0.
  EXPECT_EQ(db.GetLevelIndexOfPreviousUnlockeableMoto(0), 0);  // nothing below
  EXPECT_EQ(db.GetLevelIndexOfPreviousUnlockeableMoto(5), 0);
  EXPECT_EQ(db.GetLevelIndexOfPreviousUnlockeableMoto(12), 5);
  EXPECT_EQ(db.GetLevelIndexOfPreviousUnlockeableMoto(30), 12);  // off20 is disabled

  // Counts enabled vehicles up to and including the level, owned or not: starter at 0, then owned5
  // and free5 at 5, then late.
  EXPECT_EQ(db.GetUnlockedAmount(0), 1);
  EXPECT_EQ(db.GetUnlockedAmount(5), 3);  // the disabled one is not counted
  EXPECT_EQ(db.GetUnlockedAmount(100), 4);
  EXPECT_TRUE(db.Exists("free5"));
  // A disabled vehicle stays in the database, so TryGet finds it, while Exists answers as if it
  // were absent.
  EXPECT_FALSE(db.Exists("off5"));
  EXPECT_NE(db.TryGet("off5"), nullptr);
}

// Boosters, visuals and environments are read through the field loader.
class ConfigAssets : public ::testing::Test {
 protected:
  // Load looks the asset types up through reflection, so they have to be registered before the
  // first call.
  void SetUp() override { RegisterConfigTypes(); }
  // Builds an asset from JSON text instead of a content file. Only the fields are read, so a type
  // that needs OnEnable must have it called by the test, and a field missing from the text keeps
  // its default.
  template <class T>
  std::shared_ptr<T> Load(const std::string& fieldsJson) {
    auto asset = std::make_shared<T>();
    engine::LoadContext ctx("test.json");
    engine::Reflect::ReadFields(*engine::Reflect::Of<T>(), asset.get(), engine::Json::parse(fieldsJson), ctx);
    return asset;
  }
  testing_support::LogCapture log;
};

TEST_F(ConfigAssets, BoosterMatchingUsesTheLowerCaseTypeKeyAsASubstring) {
  auto config = Load<BoostersConfig>(R"({"boosters": [
      {"type": "BoosterNitro", "fields": {"boosterMultiplier": 2.5, "lifeTime": 6}},
      null,
      {"type": "BoosterBulletTime", "fields": {"generalTimeMod": 0.2}},
      {"type": "BoosterGhostMode"}]})");
  // Four entries were given; the null one is dropped with a log line instead of leaving an empty
  // pointer in the list.
  ASSERT_EQ(config->boosters.size(), 3u);
  EXPECT_TRUE(log.Contains("is empty and is skipped"));
  struct Case {
    const char* id;
    const char* type;  // nullptr: none
  } cases[] = {
      {"boosternitro", "BoosterNitro"}, {"BoosterNitro", "BoosterNitro"}, {"Fast_BoosterNitro_2", "BoosterNitro"},
      {"BOOSTERGHOSTMODE", "BoosterGhostMode"}, {"x_boosterbullettime", "BoosterBulletTime"},
      {"", nullptr}, {"Nitro", nullptr}, {"BoosterTurbo", nullptr},
  };
  // The lowered id must contain the whole lowered type: "fast_boosternitro_2" contains
  // "boosternitro" and matches. The reverse is not enough, so "Nitro" finds nothing.
  for (auto& c : cases) {
    const BoosterData* b = nullptr;
    bool found = config->TryGetBooster(c.id, b);
    EXPECT_EQ(found, c.type != nullptr) << c.id;
    // The pointer is tested as well, so that a failed lookup is reported above and not followed by
    // a null access.
    if (c.type && b) { EXPECT_EQ(b->GetBoosterType(), c.type) << c.id; }
  }
  auto* nitro = dynamic_cast<const BoosterNitroData*>(config->TryGetBooster("BoosterNitro"));
  ASSERT_NE(nitro, nullptr);
  EXPECT_FLOAT_EQ(nitro->boosterMultiplier, 2.5f);
  EXPECT_FLOAT_EQ(nitro->lifeTime, 6.f);                    // a base field
  EXPECT_FLOAT_EQ(nitro->distanceToRecoverEnergy, 100.f);  // default kept

  // Unlike a null entry, an unknown type or an unknown field name is an error and stops the load.
  EXPECT_THROW(Load<BoostersConfig>(R"({"boosters": [{"type": "BoosterTurbo"}]})"), engine::LoadError);
  EXPECT_THROW(Load<BoostersConfig>(R"({"boosters": [{"type": "BoosterNitro", "fields": {"nope": 1}}]})"), engine::LoadError);
}

TEST_F(ConfigAssets, VisualCacheLaterEntryWinsAndKeysAreCaseSensitive) {
  auto visuals = Load<BoosterVisualConsultant>(R"({"entries": [
      {"boosterType": "BoosterNitro", "boosterName": "Old", "spriteGarage": "atlas#old"},
      null,
      {"boosterType": "BoosterNitro", "boosterName": "Nitro", "colorB": "#FF0000",
       "spritePause": "atlas#pause", "spriteGarage": "atlas#garage", "spriteActionPhase": "atlas#action",
       "spriteThumbnail": "atlas#thumb"}]})");
  BoosterVisualData data;
  ASSERT_TRUE(visuals->TryGetVisualData("BoosterNitro", data));  // first lookup builds the cache
  EXPECT_EQ(data.boosterName, "Nitro");
  // Neither colorA nor colorAux is in the JSON, so these two are the defaults.
  EXPECT_EQ(data.colorA, engine::Color::White());
  EXPECT_EQ(data.colorB, engine::Color(1.f, 0.f, 0.f, 1.f));
  EXPECT_EQ(data.colorAux, engine::Color::Grey());
  EXPECT_FALSE(visuals->TryGetVisualData("boosternitro", data));
  EXPECT_FALSE(visuals->TryGetVisualData("BoosterGhostMode", data));

  // Looks the entry up again because the two misses above were given the same variable, and the
  // checks below should not depend on what a miss leaves in it.
  visuals->TryGetVisualData("BoosterNitro", data);
  EXPECT_EQ(data.GetSprite(BoosterIconContext::Pause).sprite, "pause");
  EXPECT_EQ(data.GetSprite(BoosterIconContext::ActionPhase).sprite, "action");
  EXPECT_EQ(data.GetSprite(BoosterIconContext::Thumbnail).sprite, "thumb");
  EXPECT_EQ(data.GetSprite(BoosterIconContext::Garage).sprite, "garage");
  // A context value outside the four above falls back to the garage sprite.
  EXPECT_EQ(data.GetSprite(static_cast<BoosterIconContext>(7)).sprite, "garage");
}

TEST_F(ConfigAssets, EnvironmentMapRebuildsAndRefusesRepeatedIds) {
  auto env = Load<EnvironmentConfig>(R"({"environments": []})");
  env->OnEnable();
  EXPECT_TRUE(env->Environments().empty());

  env = Load<EnvironmentConfig>(R"({"environments": [
      {"environmentId": "city", "environmentData": {"startingTracks": ["env/city/start"],
        "timeSettings": [{"timeOfDay": "noon", "lightIntensity": 1.3, "lightmapTextures":
                           [{"lightmap": "env/city/noon/lightmap_0", "shadowmask": "env/city/noon/shadowmask_0"}]},
                         {"timeOfDay": "noon", "lightIntensity": 9}]}},
      {"environmentId": "coast", "environmentData": {}}]})");
  // Loading only fills the list of entries; the map by id is built here.
  env->OnEnable();
  env->OnEnable();  // enabling twice gives the same map
  ASSERT_EQ(env->Environments().size(), 2u);
  EXPECT_EQ(env->Environments().at(0).first, "city");
  const auto* city = env->Environments().Find("city");
  ASSERT_NE(city, nullptr);
  const auto* noon = city->FindTimeSettings("noon");
  ASSERT_NE(noon, nullptr);
  EXPECT_FLOAT_EQ(noon->lightIntensity, 1.3f);  // the first match wins
  EXPECT_FLOAT_EQ(noon->ambientIntensity, 1.f);
  EXPECT_EQ(noon->lightmapTextures.at(0).shadowmask.address, "env/city/noon/shadowmask_0");
  EXPECT_EQ(city->FindTimeSettings("Noon"), nullptr);
  EXPECT_EQ(city->StartingTracks().at(0).address, "env/city/start");

  env->environments.push_back(env->environments.front());  // "city" again
  // The list now holds three entries with "city" twice. The rebuild reports failure and leaves the
  // map of two untouched, so readers keep a complete one.
  EXPECT_FALSE(env->Rebuild());
  EXPECT_TRUE(log.Contains("environment id 'city' appears twice"));
  EXPECT_EQ(env->Environments().size(), 2u);  // the old map stays

  auto fresh = Load<EnvironmentConfig>(R"({"environments": [{"environmentId": "a"}, {"environmentId": "a"}]})");
  fresh->OnEnable();
  EXPECT_TRUE(fresh->Environments().empty());  // never half-built
}

}  // namespace
