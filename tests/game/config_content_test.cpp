// Every shipped balance data variant, loaded through the real loader from content/, hangs
// together with the shipped garage, environment and booster data.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/content.h"
#include "engine/core/reflect.h"
#include "game/core/config/balance_check.h"
#include "game/core/config/booster_visual_consultant.h"
#include "game/core/config/register_config_types.h"
#include "game/core/game_config.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Loads the shipped configuration through the running engine and checks that its parts agree with
// each other. The first test turns the A/B keys into content addresses, compares them with the
// catalog in both directions, and then parses each variant and hands the result to
// CheckConfiguration. The second damages loaded baseline data in memory and expects the same
// checker to name each fault, which shows that an empty problem list from the first test means
// something.
class ConfigContent : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    RegisterConfigTypes();
  }
};

TEST_F(ConfigContent, EveryShippedVariantIsConsistent) {
  auto garage = LoadAsset<GarageConfig>("config/garage");
  auto environments = LoadAsset<EnvironmentConfig>("config/environments");
  auto boosters = LoadAsset<BoostersConfig>("config/boosters");
  auto visuals = LoadAsset<BoosterVisualConsultant>("config/booster_visuals");
  auto ab = LoadAsset<TestAbConfig>("config/test_ab");
  ASSERT_TRUE(garage && environments && boosters && visuals && ab);

  // Every variant the test can choose, and the base, is in the catalog as balance data.
  std::vector<std::string> keys = {ab->baseDataAddress};
  for (auto& s : ab->testABVariantSources) keys.push_back(s);
  std::vector<std::string> variants;
  for (auto& key : keys) {
    // The key is not the address: "abtest_variant1", for instance, becomes "variant1". The catalog
    // knows only the address.
    std::string address = GameConfig::GetDataAddressFromTestAB(key);
    const engine::ResourceLocation* loc = engine::Content::Find(address);
    // Fatal, because the location is dereferenced on the next line.
    ASSERT_NE(loc, nullptr) << key;
    // IsA also accepts derived types, which variants such as Variant1 rely on.
    EXPECT_TRUE(engine::Reflect::Find(loc->type)->IsA("Zanthar")) << key;
    variants.push_back(address);
  }
  // The opposite direction: balance data that no key leads to would ship without any player
  // receiving it.
  for (auto& e : engine::Content::Entries()) {
    const auto* t = engine::Reflect::Find(e.type);
    if (t && t->IsA("Zanthar")) {
      EXPECT_NE(std::find(variants.begin(), variants.end(), e.address), variants.end())
          << e.address << " ships but no A/B key selects it";
    }
  }

  for (auto& address : variants) {
    SCOPED_TRACE(address);
    auto data = LoadAsset<Zanthar>(address);
    ASSERT_TRUE(data);
    // The records, upgrades and database are derived from this variant, and the view only points
    // to them, so they have to live until the check has finished.
    BalanceRecords records = ParseBalance(*data);
    std::vector<Upgrade> upgrades = ParseUpgrades(*data);
    VehicleDatabase db = VehicleDatabaseBuilder::Build(data->garage_export, garage->VehicleItems(), upgrades,
                                                       garage->GarageScenarioPivotScale());
    ConfigurationView view{data.get(),   &records,           &upgrades,      &db,
                           garage.get(), environments.get(), boosters.get(), visuals.get()};
    for (auto& problem : CheckConfiguration(view)) ADD_FAILURE() << problem;

    // What the content promises beyond consistency.
    EXPECT_GE(records.levels.size(), 60u);
    EXPECT_GE(db.vehicles().size(), 8u);
    EXPECT_GE(environments->Environments().size(), 4u);
    for (auto& [id, env] : environments->Environments()) EXPECT_GE(env.timeSettings.size(), 3u) << id;
    std::set<std::string> objectives;
    for (auto& l : records.levels) objectives.insert(l.levelObjective);
    // An exact match: a variant that lacks one of the four objectives fails, and so does one with
    // a further or misspelt name.
    EXPECT_EQ(objectives, (std::set<std::string>{"timeTrial", "checkpoints", "overtaking", "comboChain"}));
  }
}

TEST_F(ConfigContent, CheckerFindsBrokenIds) {
  auto garage = LoadAsset<GarageConfig>("config/garage");
  auto environments = LoadAsset<EnvironmentConfig>("config/environments");
  auto boosters = LoadAsset<BoostersConfig>("config/boosters");
  auto data = LoadAsset<Zanthar>("baseline");
  ASSERT_TRUE(garage && environments && boosters && data);
  // All the damage is done before parsing, since the records and the database are built from these
  // rows. In "city;moon" only moon is unknown, which shows that list entries are checked one by
  // one.
  data->levels_export[0].difficulty = "legendary";
  data->levels_export[1].environments = "city;moon";
  // An empty cell is not read as an empty list: it is reported as one environment with an empty
  // name.
  data->levels_export[2].environments = "";
  data->garage_export[1].powerUp = "BoosterTurbo";
  // Moves every unlock up by one level, so a vehicle available at level 0 now needs level 1 and
  // none is left to start with.
  for (auto& row : data->garage_export) row.levelUnlock += 1;
  BalanceRecords records = ParseBalance(*data);
  std::vector<Upgrade> upgrades = ParseUpgrades(*data);
  VehicleDatabase db = VehicleDatabaseBuilder::Build(data->garage_export, garage->VehicleItems(), upgrades,
                                                     garage->GarageScenarioPivotScale());
  ConfigurationView view{data.get(),   &records,           &upgrades,      &db,
                         garage.get(), environments.get(), boosters.get(), nullptr};
  std::string all;
  // Joined into one text so the expected messages may come in any order and among others.
  for (auto& p : CheckConfiguration(view)) all += p + "\n";
  for (const char* expected :
       {"difficulty 'legendary' does not exist", "environment 'moon' does not exist", "environment '' does not exist",
        "booster 'BoosterTurbo' is not known", "no enabled vehicle unlocks at level 0"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

}  // namespace
