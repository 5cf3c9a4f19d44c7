// Content packs: the delivery stand-in (progress, copy to the device, scripts, the folder-name
// rule), the pack mapping, and GameConfig's checks and downloads with their analytics reports
// and loading-screen progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/platform/files.h"
#include "game/core/game_config.h"
#include "sdk/asset_packs.h"
#include "tests/support/engine_fixture.h"

using namespace game;
using sdk::AssetPackDelivery;
using sdk::AssetPackError;
using sdk::AssetPackOutcome;
using sdk::AssetPackStatus;

namespace {

class ContentPacksTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    savedLinks_ = GameConfig::packLinks;
    // Starts from empty hooks, so a test sees only the ones set here or by itself, and there is no
    // loading-screen hook unless it adds one.
    GameConfig::packLinks = {};
    GameConfig::packLinks.downloadStarted = [this](const std::string& packs) { events_.push_back("start " + packs); };
    // Builds lines such as "failed A Failed NetworkError". The download time varies from run to
    // run, so it is kept apart in times_ and not put into the text.
    GameConfig::packLinks.downloadEnded = [this](bool completed, const GameConfig::PackDownloadReport& r) {
      events_.push_back(std::string(completed ? "completed " : "failed ") + r.pack + " " + r.status + " " + r.error);
      times_.push_back(r.downloadTime);
    };
  }
  // The hooks hold a pointer to this fixture, so they have to leave the static links before the
  // fixture is destroyed.
  void TearDown() override {
    GameConfig::packLinks = savedLinks_;
    GameConfig::SetAssetPacks(nullptr);
    mapping_.reset();
    EngineFixture::TearDown();
  }

  // A mapping of GUIDs "g<i>" to the given packs, and a delivery with these scripts.
  void Use(const std::vector<std::string>& packsOfGuids, std::map<std::string, std::string> scripts) {
    mapping_ = std::make_shared<AddressablesPackMapping>();
    for (size_t i = 0; i < packsOfGuids.size(); ++i) {
      // The two lists pair up by index: {"A", "B", "A"} gives g0 to A, g1 to B and g2 to A.
      mapping_->guids.push_back("g" + std::to_string(i));
      mapping_->packs.push_back(packsOfGuids[i]);
    }
    // The lookup map is built here from the two lists, so they must be filled first.
    mapping_->OnEnable();
    AssetPackDelivery::Options o;
    o.storeDir = store_.path();
    o.deviceDir = device_.path();
    // The parser fills the outcome list that the subscript has just created for this pack. All
    // scripts have to be in the options before the delivery is built from them.
    for (auto& [pack, text] : scripts) ASSERT_TRUE(sdk::ParseAssetPackScript(text, o.scripts[pack])) << text;
    delivery_ = std::make_shared<AssetPackDelivery>(o);
    GameConfig::SetAssetPacks(delivery_);
  }
  // Created on first use and then kept, so several calls in one test share the same pending packs
  // and enabled state.
  GameConfig* Config() {
    if (!config_) config_ = engine::GameObject::Create("Config")->AddComponent<GameConfig>();
    return config_;
  }
  // Runs a call to its end.
  bool Run(std::vector<std::string> ids) {
    auto task = Config()->CheckAndDownloadPacks(std::move(ids));
    EXPECT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    // The result is read only once the task has completed; a task that ran out of steps counts as
    // false, next to the failed expectation above.
    return task.IsCompleted() && task.Result();
  }

  // store_ plays the source the packs are copied from, and device_ is where they arrive.
  testing_support::TempDir store_, device_;
  std::shared_ptr<AddressablesPackMapping> mapping_;
  std::shared_ptr<AssetPackDelivery> delivery_;
  GameConfig* config_ = nullptr;
  GameConfig::PackLinks savedLinks_;
  std::vector<std::string> events_;
  std::vector<double> times_;
};

// ------------------------------------------------------------------ stand-in

TEST_F(ContentPacksTest, DeliveryCopiesThePackFolderWithProgressAndTheDeviceKeepsIt) {
  store_.Write("bikes/models.json", std::string(1000, 'x'));
  AssetPackDelivery::Options o;
  o.storeDir = store_.path();
  o.deviceDir = device_.path();
  // 1000 bytes at 300 a frame take four steps: 0.3, 0.6 and 0.9, then the remaining 100 bytes
  // bring it to 1.
  o.bytesPerFrame = 300;
  AssetPackDelivery delivery(o);
  EXPECT_FALSE(delivery.IsDownloaded("bikes"));
  auto request = delivery.RetrieveAssetPackAsync("bikes", true);
  std::vector<float> progress;
  // The request is stepped by hand here, without engine frames, so every progress value can be
  // recorded.
  while (!request->IsDone()) {
    request->Step();
    progress.push_back(request->DownloadProgress());
    if (!request->IsDone()) {
      EXPECT_FALSE(delivery.IsDownloaded("bikes")) << "only a complete copy counts";
    }
  }
  EXPECT_EQ(progress, (std::vector<float>{0.3f, 0.6f, 0.9f, 1.f}));
  EXPECT_EQ(request->Status(), AssetPackStatus::Available);
  EXPECT_EQ(request->Error(), AssetPackError::NoError);
  EXPECT_EQ(testing_support::ReadFile(device_ / "bikes/models.json"), std::string(1000, 'x'));
  // A new delivery over the same folders has no memory of the copy, so the answer must come from
  // the disk.
  EXPECT_TRUE(AssetPackDelivery(o).IsDownloaded("bikes")) << "a later run finds the pack on the device";

  // The name is well formed but the store has no such folder, so the failure comes with the first
  // step. A malformed name, by contrast, is refused at once in the next test.
  auto missing = delivery.RetrieveAssetPackAsync("nowhere", true);
  missing->Step();
  EXPECT_EQ(missing->Status(), AssetPackStatus::Failed);
  EXPECT_EQ(missing->Error(), AssetPackError::PackUnavailable);
}

TEST_F(ContentPacksTest, PackNamesAreSingleFolderNames) {
  store_.Write("ok/a.txt", "a");
  testing_support::TempDir outside;
  outside.Write("secret/a.txt", "a");
  AssetPackDelivery::Options o;
  o.storeDir = store_.path();
  o.deviceDir = device_.path();
  AssetPackDelivery delivery(o);
  // Built to lead out of the store to a folder that was really created, so that a refusal is not
  // just down to a missing folder.
  const std::string escape = "../" + std::filesystem::path(outside.path()).filename().string() + "/secret";
  // The last name is given its length of 3, because a plain literal would end at the zero byte and
  // become "x", a valid name.
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                  std::string("a\\b"), escape, std::string("x\0y", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sdk::IsValidPackName(name));
    EXPECT_FALSE(delivery.IsDownloaded(name));
    auto request = delivery.RetrieveAssetPackAsync(name, true);
    // No step is taken first: a refused request is already done when it is returned.
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), AssetPackError::InvalidRequest);
  }
  EXPECT_TRUE(sdk::IsValidPackName("ok"));
  EXPECT_TRUE(sdk::IsValidPackName("env_mountain.v2"));
  EXPECT_TRUE(std::filesystem::is_empty(device_.path())) << "nothing was written for a refused name";

  // The mapping leaves such entries out, and keeps the first pack of a repeated GUID.
  AddressablesPackMapping mapping;
  // Only the first pair survives. b has a path for a pack, c an empty name, the second a is a
  // repeat, and d has no partner because packs is one entry shorter.
  mapping.guids = {"a", "b", "c", "a", "d"};
  mapping.packs = {"p1", "../p", "", "p2"};
  mapping.OnEnable();
  EXPECT_EQ(mapping.GuidToPackMap().size(), 1u);
  // Stops the test when there is no pack, since the next line dereferences the result.
  ASSERT_TRUE(mapping.PackOf("a"));
  EXPECT_EQ(*mapping.PackOf("a"), "p1");
  EXPECT_FALSE(mapping.PackOf("d")) << "only the pairs both lists have";
  EXPECT_TRUE(log_.Contains("[ASSET PACK] GUID a is mapped twice"));
}

TEST_F(ContentPacksTest, ScriptsParse) {
  std::vector<AssetPackOutcome> out;
  // Commas separate outcomes and colons separate the fields within one. The number after the error
  // name is the frame count, so this reads as a network failure after 2 frames, followed by an
  // outcome of 3 frames.
  ASSERT_TRUE(sdk::ParseAssetPackScript("fail:NetworkError:2,frames:3", out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, AssetPackOutcome::Kind::Fail);
  EXPECT_EQ(out[0].error, AssetPackError::NetworkError);
  EXPECT_EQ(out[0].frames, 2);
  EXPECT_EQ(out[1].kind, AssetPackOutcome::Kind::Frames);
  // NoError is a real error name but makes no sense for a failure, so it is refused along with
  // unknown words, missing or non-numeric counts and a trailing comma.
  for (const char* bad : {"", "fail:NoError", "fail:Nope", "frames:", "frames:x", "present,", "sometimes"})
    EXPECT_FALSE(sdk::ParseAssetPackScript(bad, out)) << bad;
}

// ------------------------------------------------------------------ checks and downloads

struct DownloadCase {
  // Also serves as the label of the case in test names and failure messages.
  std::string name;
  std::vector<std::string> packsOfGuids;  // g0, g1, ... -> pack
  std::map<std::string, std::string> scripts;
  std::vector<std::string> ids;
  bool result;
  // Must match exactly and in order, so an empty list means that no batch was reported.
  std::vector<std::string> events;
  std::vector<std::string> requested;  // packs in request order (one entry per request)
  // Lines that must be in the log; other lines may be there as well.
  std::vector<std::string> logs;
};

// GoogleTest finds this by argument lookup and prints the name in place of a dump of the struct's
// bytes.
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class DownloadTable : public ContentPacksTest, public testing::WithParamInterface<DownloadCase> {};

TEST_P(DownloadTable, ResultEventsRequestsAndLog) {
  const DownloadCase& c = GetParam();
  // The mapping and delivery have to be installed before the call that consults them.
  Use(c.packsOfGuids, c.scripts);
  EXPECT_EQ(Run(c.ids), c.result);
  EXPECT_EQ(events_, c.events);
  // Requests are counted per pack, so the expected list is folded into counts first: {"A", "B"}
  // becomes one for A and one for B.
  std::map<std::string, int> expectedRequests;
  for (auto& p : c.requested) ++expectedRequests[p];
  for (auto& [pack, n] : expectedRequests) EXPECT_EQ(delivery_->RequestCount(pack), n) << pack;
  for (auto& line : c.logs) EXPECT_TRUE(log_.Contains(line)) << line;
  EXPECT_TRUE(Config()->pendingDownloadPacks.empty()) << "no pack stays taken after the call";
  // Times are measured from the start of the batch and not per pack, so a later pack cannot report
  // less than an earlier one.
  for (size_t i = 1; i < times_.size(); ++i) EXPECT_GE(times_[i], times_[i - 1]) << "download_time counts the batch";
}

// The cases fix several rules. Three GUIDs in two packs lead to two requests, and a failed first
// pack does not stop the second, though the whole call then returns false. Waiting for Wi-Fi or
// for the user's confirmation carries NoError and still counts as failed. With "frames:2" the
// first frame logs a progress of 0.5.
INSTANTIATE_TEST_SUITE_P(
    ContentPacks, DownloadTable,
    testing::Values(DownloadCase{"NoPackForTheContent",
                                 {"A"},
                                 {},
                                 {"not-mapped", "env/nowhere"},
                                 true,
                                 {},
                                 {},
                                 {"[ASSET PACK] No packs to check!", "[ASSET PACK] All packs already downloaded!"}},
                    DownloadCase{"ThreeGuidsInTwoMissingPacks",
                                 {"A", "B", "A"},
                                 {{"A", "frames:2"}, {"B", "frames:3"}},
                                 {"g0", "g1", "g2"},
                                 true,
                                 {"start A;B", "completed A Available NoError", "completed B Available NoError"},
                                 {"A", "B"},
                                 {"[ASSET PACK] Get state for packs: A, B", "[ASSET PACK] Pack: A - Needs download",
                                  "[ASSET PACK] Pack status {A, B} - Try to download",
                                  "[ASSET PACK] Pack progress: A - Status: Retrieving - Progress: 0.5",
                                  "[ASSET PACK] Pack: B download completed"}},
                    DownloadCase{"FirstOfTwoFails",
                                 {"A", "B"},
                                 {{"A", "fail:NetworkError:1"}, {"B", "frames:1"}},
                                 {"g0", "g1"},
                                 false,
                                 {"start A;B", "failed A Failed NetworkError", "completed B Available NoError"},
                                 {"A", "B"},
                                 {"[ASSET PACK] Failed to download asset pack: A with error: NetworkError"}},
                    DownloadCase{"AlreadyOnTheDevice",
                                 {"A"},
                                 {{"A", "present"}},
                                 {"g0"},
                                 true,
                                 {},
                                 {},
                                 {"[ASSET PACK] Get state for packs: A", "[ASSET PACK] All packs already downloaded!"}},
                    DownloadCase{"WaitingForWifiIsNoSuccess",
                                 {"A"},
                                 {{"A", "wifi"}},
                                 {"g0"},
                                 false,
                                 {"start A", "failed A WaitingForWifi NoError"},
                                 {"A"},
                                 {"[ASSET PACK] Failed to download asset pack: A with status: WaitingForWifi"}},
                    DownloadCase{"UserConfirmationIsNoSuccess",
                                 {"A"},
                                 {{"A", "confirm"}},
                                 {"g0"},
                                 false,
                                 {"start A", "failed A RequiresUserConfirmation NoError"},
                                 {"A"},
                                 {}}),
    testing_support::CaseName());

TEST_F(ContentPacksTest, ProgressGoesToTheLoadingScreenOnlyWhileItIsCurrent) {
  // SetUp cleared the links, so this first download runs without a loading-screen hook and must
  // cope with that.
  Use({"A"}, {{"A", "frames:4"}});
  EXPECT_TRUE(Run({"g0"}));
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Pack progress: A - Status: Available - Progress: 1"))
      << "without the loading screen the progress is only logged";

  std::vector<float> shown;
  // The hook hands back the function that receives the progress, so the caller asks for the
  // current target and then passes the value to it.
  GameConfig::packLinks.currentLoadingProgress = [&]() -> std::function<void(float)> {
    return [&](float p) { shown.push_back(p); };
  };
  // Uses another pack than the first half, so a download is needed whatever that one left behind.
  Use({"B"}, {{"B", "frames:4"}});
  EXPECT_TRUE(Run({"g0"}));
  // Four frames move the bar by a quarter each.
  EXPECT_EQ(shown, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.f}));
}

TEST_F(ContentPacksTest, ACallNeedingAPackAnotherCallDownloadsWaitsForIt) {
  struct Case {
    const char* script;
    bool result;
  } cases[] = {{"frames:5", true}, {"fail:AccessDenied:3", false}, {"wifi", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Both GUIDs belong to pack A, so the two calls want the same download. A new delivery per
    // case also starts the request count from zero.
    Use({"A", "A"}, {{"A", c.script}});
    // Leaves just this case's events: one start and one end, the two expected below.
    events_.clear();
    auto first = Config()->CheckAndDownloadPacks({"g0"});
    // Started before any step, while the first call still holds the pack, so it has to wait and
    // must not request it again.
    auto second = Config()->CheckAndDownloadPacks({"g1"});
    Step();
    EXPECT_FALSE(second.IsCompleted()) << "no answer while the pack is still missing";
    ASSERT_TRUE(StepUntil([&] { return first.IsCompleted() && second.IsCompleted(); }));
    EXPECT_EQ(first.Result(), c.result);
    EXPECT_EQ(second.Result(), c.result) << "the second call answers what the device has";
    EXPECT_EQ(delivery_->RequestCount("A"), 1) << "downloaded once";
    EXPECT_EQ(events_.size(), 2u) << "one batch reported";
    EXPECT_TRUE(Config()->pendingDownloadPacks.empty());
  }
}

TEST_F(ContentPacksTest, ADisabledConfigurationEndsItsDownloadAsAFailure) {
  // A hundred frames are far more than the three steps below, so disabling lands in the middle of
  // the download.
  Use({"A"}, {{"A", "frames:100"}});
  auto task = Config()->CheckAndDownloadPacks({"g0"});
  Step(3);
  Config()->SetEnabled(false);
  // The task must still complete, with false, so that a caller waiting on it is not left hanging.
  ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }, 10));
  EXPECT_FALSE(task.Result());
  EXPECT_TRUE(
      log_.Contains("[ASSET PACK] Failed to download asset pack: A with error: the configuration was disabled"));
  EXPECT_TRUE(Config()->pendingDownloadPacks.empty()) << "a later call can try again";
}

TEST_F(ContentPacksTest, CheckPacksTakesAddressesOfCatalogueEntriesAndKeepsFirstAppearanceOrder) {
  // Ties an address to the GUID g1, which the mapping below places in pack B.
  engine::Content::AddEntry({"test/bike/garage", "g1", "Template", "nowhere.json"});
  Use({"A", "B"}, {});
  // The address leads through g1 to B, g0 leads to A, and the plain g1 is B again and is dropped.
  // The order therefore follows the ids, not the mapping.
  EXPECT_EQ(GameConfig::CheckPacks({"test/bike/garage", "g0", "g1"}), (std::vector<std::string>{"B", "A"}));
  delivery_ = nullptr;
  Use({"A", "B"}, {{"B", "present"}});
  // B is already present on the device, so only A is left to download.
  EXPECT_EQ(GameConfig::CheckPacks({"g0", "g1"}), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Pack: A - Needs download"));
}

}  // namespace
