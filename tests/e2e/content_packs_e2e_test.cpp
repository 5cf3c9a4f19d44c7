// Content packs in the real game: the first road waits for its environment's pack; a delivery
// that fails opens the download-failed screen, its retry downloads the pack and the race starts.
// A vehicle whose pack is missing is not available until its pack is downloaded, and the race
// reset releases the content nothing references any more.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "engine/core/content.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/core/game_config.h"
#include "game/race/player_controller.h"
#include "game/screens/small_screens.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

class ContentPacksE2E : public race_e2e::RaceBoot {
 protected:
  // This run ships the city's road pieces in the pack "env_city": a mapping in place of the
  // game's own, which adds them to its entries.
  void PackTheCity() {
    const engine::ResourceLocation* shipped = engine::Content::Find("config/pack_mapping");
    ASSERT_TRUE(shipped) << "the game has a pack mapping";
    nlohmann::json doc = nlohmann::json::parse(testing_support::ReadFile(engine::Content::ResolvePath(shipped->file)));
    for (const auto& e : engine::Content::Entries())
      if (e.address.rfind("env/city/", 0) == 0 && e.type == "Template") {
        doc["fields"]["guids"].push_back(e.guid);
        doc["fields"]["packs"].push_back("env_city");
      }
    data_.Write("city_pack_mapping.json", doc.dump());
    engine::ResourceLocation replaced = *shipped;
    replaced.file = data_ / "city_pack_mapping.json";
    engine::Content::AddEntry(replaced);
  }
};

TEST_F(ContentPacksE2E, AFailedDeliveryShowsTheFailureScreenItsRetryDownloadsThePackAndTheRaceStarts) {
  StartEngine();
  PackTheCity();
  // The first request fails after two frames of progress; the next takes three frames.
  engine::Settings::Main().Set("assetPacks.script.env_city", "fail:NetworkError:2,frames:3");
  GameConfig::SetAssetPacks(nullptr);
  std::vector<std::string> reports;
  auto forward = GameConfig::packLinks.downloadEnded;
  GameConfig::packLinks.downloadEnded = [&](bool completed, const GameConfig::PackDownloadReport& r) {
    reports.push_back(std::string(completed ? "completed " : "failed ") + r.pack + " " + r.error);
    if (forward) forward(completed, r);
  };
  ChooseScreens();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));

  UIDownloadFailed* failed = WaitFor<UIDownloadFailed>(60 * 60);
  ASSERT_TRUE(failed) << "the failed delivery opens the download-failed screen";
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Failed to download asset pack: env_city with error: NetworkError"));
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Failed to download required asset packs for environment: city"));
  ASSERT_TRUE(ManagerGameplay::Instance());
  EXPECT_FALSE(ManagerGameplay::Instance()->Started());
  EXPECT_FALSE(WorldGenerator::Instance()->RoadReady()) << "no road without its pack";
  EXPECT_EQ(reports, std::vector<std::string>{"failed env_city NetworkError"});

  failed->Btn_Retry();
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance()->Started(); }, 60 * 60))
      << "the retry brings the race up";
  EXPECT_EQ(reports, (std::vector<std::string>{"failed env_city NetworkError", "completed env_city NoError"}));
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Pack progress: env_city - Status: Available - Progress: 1"));
  EXPECT_TRUE(WorldGenerator::Instance()->RoadReady());

  WorldGenerator::Instance()->random.Seed(20261227);
  ManagerTraffic::Instance()->random.Seed(4242);
  StartRaceAsTheMenuDoes();
  Step(120);
  EXPECT_TRUE(ManagerGameplay::Instance()->GameplayEnabled());
  EXPECT_GT(ManagerGameplay::Instance()->GameTime(), 1.f) << "the race runs";
}

TEST_F(ContentPacksE2E, AVehicleInAMissingPackIsUnavailableUntilItsPackIsDownloaded) {
  RACE_BOOT();
  // The premium bikes ship in a pack that a fresh data folder does not have.
  EXPECT_TRUE(PlayerController::CheckAvailability("rookie"));
  EXPECT_FALSE(PlayerController::CheckAvailability("phantom"));
  EXPECT_TRUE(
      log_.Contains("[ASSET PACK] Required asset packs for vehicle 'phantom' are not downloaded: bikes_premium"));
  EXPECT_EQ(GameConfig::CheckPacks({"vehicle/hyperion/model"}), std::vector<std::string>{"bikes_premium"});

  auto download = GameConfig::Instance()->CheckAndDownloadPacks({"vehicle/phantom/garage"});
  ASSERT_TRUE(StepUntil([&] { return download.IsCompleted(); }));
  EXPECT_TRUE(download.Result());
  EXPECT_TRUE(PlayerController::CheckAvailability("phantom"));
  EXPECT_TRUE(PlayerController::CheckAvailability("hyperion")) << "one pack holds both";
  EXPECT_TRUE(engine::Files::Exists(data_ / "asset_packs/bikes_premium/pack.json")) << "delivered to the device";
}

TEST_F(ContentPacksE2E, TheRaceResetReleasesContentNothingReferences) {
  RACE_BOOT();
  StartRaceAsTheMenuDoes();
  Step(60);
  const size_t before = engine::Content::CachedTemplateCount();
  ASSERT_TRUE(Reset());
  std::smatch m;
  int released = -1;
  for (const std::string& line : log_.Lines()) {
    static const std::regex re(R"(\[GAMEPLAY\] Released (\d+) unused content items)");
    if (std::regex_search(line, m, re)) released = std::stoi(m[1]);
  }
  EXPECT_GT(released, 0) << "the reset's unloading step let something go";
  EXPECT_LT(engine::Content::CachedTemplateCount(), before);
  RecordProperty("released", released);
  RecordProperty("templatesBefore", int(before));
  RecordProperty("templatesAfter", int(engine::Content::CachedTemplateCount()));
}

}  // namespace
