/*
 * Runs the save manager against a temporary data folder and a fake cloud store, and checks what it
 * loads, writes and uploads. The fixture gives it two records, and the fake controllers report
 * into one FakeCloud that the test can read and change. A test first chooses how the cloud
 * answers, then starts a manager, then looks at the counters, the files and the recorded uploads.
 * That order matters, because the cloud read is requested while Init runs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/main_thread.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// A cloud controller that counts uploads and answers the read at once or when told.
struct FakeCloud {
  // When false, the read stays open until the test itself calls pending, which allows checks
  // between the request and its answer.
  bool answerAtOnce = true;
  // What the read answers: nothing (signed out, a failed read) or the store's payload.
  std::optional<CloudData> answer;
  int reads = 0;
  std::vector<std::string> uploads;  // payload JSON of each upload
  // Filled only by a read that was held back. Calling it while empty would throw
  // std::bad_function_call, so check it first.
  std::function<void(std::optional<CloudData>)> pending;
};

// The factory hands this object over as a unique_ptr, so the test keeps no pointer to it. Whatever
// a test needs to inspect therefore lives in the FakeCloud it refers to, which has to outlive it.
class FakeCloudController : public ICloudController {
 public:
  explicit FakeCloudController(FakeCloud& state) : state_(state) {}
  std::string Filename() const override { return "test_save_KT1_0"; }
  // The count goes up before the answer, so it covers unanswered requests too. A second held-back
  // read would replace the first callback.
  void ReadSavedGame(std::function<void(std::optional<CloudData>)> callback) override {
    ++state_.reads;
    if (state_.answerAtOnce)
      callback(state_.answer);
    else
      state_.pending = std::move(callback);
  }
  // Stored as text, so later changes to the payload object cannot alter what was recorded.
  void SaveGame(const CloudData& cloudData) override { state_.uploads.push_back(cloudData.ToJson()); }

 private:
  FakeCloud& state_;
};

class ManagerSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::Clear();
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without its
    // own data folder.
    ASSERT_TRUE(engine::DataFolder::Set(data_.path()));
    engine::Settings::Main().Clear();
    // The only vehicle has unlock level 0, so a record that falls back to its defaults owns and
    // selects moto_02.
    ProgressionData::Services().catalogVehicles = [] {
      return std::vector<ProgressionData::CatalogVehicle>{{"moto_02", 0}};
    };
    progression_ = std::make_shared<ProgressionData>();
    progression_->name = "progression";
    test_ = std::make_shared<TestSaveData>();
    test_->name = "test";
  }
  // The factory and the services are static and would carry over into the next test. The factory
  // lambda also captures this fixture, so leaving it installed would leave a dangling pointer
  // behind.
  void TearDown() override {
    engine::World::Clear();
    engine::TaskScheduler::Reset();
    engine::MainThread::Clear();
    ManagerSave::SetCloudControllerFactory(nullptr);
    engine::DataFolder::Clear();
    ProgressionData::Services() = {};
  }

  // Call this before the manager starts. Every controller made here shares cloud_, whichever
  // manager asks for it.
  void UseFakeCloud() {
    ManagerSave::SetCloudControllerFactory([this] { return std::make_unique<FakeCloudController>(cloud_); });
  }

  // As the scene loader does: fields first, then the object wakes.
  ManagerSave* MakeManager(std::vector<std::shared_ptr<SaveData>> records) {
    auto* go = engine::GameObject::Create("ManagerSave");
    go->SetActive(false);
    auto* manager = go->AddComponent<ManagerSave>();
    manager->saveDatas = std::move(records);
    go->SetActive(true);
    return manager;
  }

  // Init with counters for the callback and InitSuccess.
  ManagerSave* Started() {
    // Subscribes before Init because InitSuccess is raised during that call. The record order
    // matters as well: test_ comes first, and a lookup by the base type SaveData is expected to
    // return it.
    ManagerSave* manager = MakeManager({test_, progression_});
    successSub_ = manager->InitSuccess.Subscribe([this](ManagerBase*) { ++successes_; });
    manager->Init([this] { ++callbacks_; });
    return manager;
  }

  // Started against a store that answered without a saved game: the local copy goes up once.
  ManagerSave* StartedWithEmptyCloud() {
    // An empty CloudData is an answer, unlike nullopt, which stands for no answer. Only the former
    // lets the local copy go up. That first upload is cleared below so tests count from zero.
    cloud_.answer = CloudData();
    ManagerSave* manager = Started();
    EXPECT_EQ(cloud_.uploads.size(), 1u) << "the local copy goes up to an empty store";
    cloud_.uploads.clear();
    return manager;
  }

  bool FileExists(const std::string& name) const { return fs::exists(data_.Join("KT1_0/" + name + ".sav")); }

  TempDir data_;
  FakeCloud cloud_;
  std::shared_ptr<ProgressionData> progression_;
  std::shared_ptr<TestSaveData> test_;
  engine::Subscription successSub_;
  int successes_ = 0;
  int callbacks_ = 0;
};

}  // namespace

TEST_F(ManagerSaveTest, InitLoadsEveryRecordThenReportsOnceAndHandsThemOutByType) {
  UseFakeCloud();
  data_.Write("KT1_0/progression.sav", "");  // unreadable: defaults
  ManagerSave* manager = Started();
  EXPECT_TRUE(manager->RecordsLoaded());
  EXPECT_EQ(progression_->SelectedVehicleID(), "moto_02");
  EXPECT_EQ(successes_, 1);
  EXPECT_EQ(callbacks_, 1);  // the cloud read answered at once
  EXPECT_EQ(cloud_.reads, 1);
  // The answer was left at nullopt, so the start must not upload anything.
  EXPECT_TRUE(cloud_.uploads.empty());
  EXPECT_EQ(ManagerSave::Instance(), manager);

  EXPECT_EQ(manager->GetData<ProgressionData>(), progression_);
  EXPECT_EQ(manager->GetData<TestSaveData>(), test_);
  EXPECT_EQ(manager->GetData<SaveData>(), test_);  // the first record that is one
  // Loading alone fills the payload, with one entry under each record's name; no save is needed
  // first.
  EXPECT_TRUE(manager->CloudPayload().GetValueFromKey("progression").has_value());
  EXPECT_TRUE(manager->CloudPayload().GetValueFromKey("test").has_value());
}

// Two signals are told apart here: InitSuccess follows the loading of the local records, while the
// callback passed to Init also waits for the cloud, even if its answer is nullopt.
TEST_F(ManagerSaveTest, TheCompletionCallbackWaitsForTheCloudRead) {
  UseFakeCloud();
  cloud_.answerAtOnce = false;
  Started();
  EXPECT_EQ(successes_, 1);
  EXPECT_EQ(callbacks_, 0);
  ASSERT_TRUE(cloud_.pending);
  cloud_.pending(std::nullopt);
  EXPECT_EQ(callbacks_, 1);
}

TEST_F(ManagerSaveTest, SaveGameWritesDirtyRecordsAndUploadsOnlyWhenAsked) {
  UseFakeCloud();
  ManagerSave* manager = StartedWithEmptyCloud();
  struct Case {
    const char* name;
    bool dirtyTest;
    bool toCloud;
    bool written;
    size_t uploads;
  };
  // The rows share one manager, so their order counts. The third shows that the local save before
  // it cleared the dirty flag, and that asking for the cloud uploads nothing when no record is
  // dirty.
  const std::vector<Case> cases = {
      {"nothing dirty, to cloud", false, true, false, 0},
      {"dirty, local only", true, false, true, 0},
      {"nothing dirty again", false, true, false, 0},
      {"dirty, to cloud", true, true, true, 1},
  };
  int value = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cloud_.uploads.clear();
    // With the folder gone, an existing file proves a write made by this row.
    fs::remove_all(data_.Join("KT1_0"));
    if (c.dirtyTest) test_->SetTestInt(++value);
    manager->SaveGame(c.toCloud);
    EXPECT_EQ(FileExists("test"), c.written);
    EXPECT_FALSE(FileExists("progression"));  // never dirty here
    EXPECT_FALSE(test_->Dirty());
    EXPECT_EQ(cloud_.uploads.size(), c.uploads);
  }
  ASSERT_EQ(cloud_.uploads.size(), 1u);
  // The record is a JSON string inside the payload's JSON, so its quotes arrive escaped. Two rows
  // raise the value, so the text sought is {\"_testInt\":2}.
  EXPECT_NE(cloud_.uploads[0].find("{\\\"_testInt\\\":" + std::to_string(value) + "}"), std::string::npos)
      << cloud_.uploads[0];
}

// No test line calls SaveGame: changing the currency is enough to trigger the save and the upload.
TEST_F(ManagerSaveTest, EveryCurrencyChangeSavesAndUploadsAtOnce) {
  UseFakeCloud();
  StartedWithEmptyCloud();
  progression_->SetCurrency(0);  // unchanged amount: still saved and uploaded
  EXPECT_TRUE(FileExists("progression"));
  EXPECT_FALSE(progression_->Dirty());
  EXPECT_EQ(cloud_.uploads.size(), 1u);
  progression_->SetCurrency(30);
  EXPECT_EQ(cloud_.uploads.size(), 2u);
}

TEST_F(ManagerSaveTest, QuittingSavesWithoutUploading) {
  UseFakeCloud();
  Started();
  progression_->SetLevelIndex(3);
  engine::World::ApplicationQuit();
  EXPECT_TRUE(FileExists("progression"));
  EXPECT_TRUE(cloud_.uploads.empty());

  // A fresh record with an empty payload can get level 3 only from the file; its default would be
  // 0.
  ProgressionData reloaded;
  reloaded.name = "progression";
  CloudData payload;
  reloaded.Init(payload);
  EXPECT_EQ(reloaded.LevelIndex(), 3);
}

// UseFakeCloud is left out on purpose, so no factory is installed. Init must still complete, and
// local saving must still work.
TEST_F(ManagerSaveTest, WithoutACloudStoreThePlayerIsSignedOut) {
  LogCapture log;
  Started();
  EXPECT_EQ(callbacks_, 1);  // answered inside Init
  progression_->SetCurrency(5);
  EXPECT_TRUE(FileExists("progression"));
  EXPECT_TRUE(log.Contains("[CLOUD] Not authenticated, cannot read saved game."));
}

TEST_F(ManagerSaveTest, ASecondInitReportsAgainWithoutReloading) {
  UseFakeCloud();
  ManagerSave* manager = StartedWithEmptyCloud();
  // Serves as a marker: reading the records again would lose this unsaved 9.
  test_->SetTestInt(9);  // in memory only
  int again = 0;
  manager->Init([&] { ++again; });
  manager->Init(nullptr);  // a retry without a callback
  EXPECT_EQ(test_->TestInt(), 9);
  EXPECT_EQ(again, 1);
  // One from Started and one from each of the two later calls.
  EXPECT_EQ(successes_, 3);
  EXPECT_EQ(cloud_.reads, 1);
  progression_->SetCurrency(1);
  EXPECT_EQ(cloud_.uploads.size(), 1u);  // one subscription, not one per Init
}

// The merge at start: which copy wins, what goes up, and that the callback comes once.
TEST_F(ManagerSaveTest, TheCloudMergeKeepsTheCopyThatIsFurtherOn) {
  struct Copy {
    int vehicles, level, currency;
  };
  // Vehicles are compared first, then level, then currency, and the first difference decides: 3
  // vehicles beat 2 despite level 1 against 5. A full tie keeps the local copy. The local copy
  // goes up at the start only if it wins over a cloud copy that was read.
  struct Case {
    const char* name;
    std::optional<Copy> cloud;  // none: no cloud copy could be read
    Copy local;
    bool cloudWins;
    size_t startUploads;
  } cases[] = {
      {"more vehicles in the cloud, less of the rest", Copy{3, 1, 10}, {2, 5, 900}, true, 0},
      {"everything equal", Copy{2, 4, 100}, {2, 4, 100}, false, 1},
      {"lower cloud level, more cloud currency", Copy{2, 3, 900}, {2, 4, 100}, false, 1},
      {"higher cloud level", Copy{2, 5, 0}, {2, 4, 100}, true, 0},
      {"same level, more cloud currency", Copy{2, 4, 101}, {2, 4, 100}, true, 0},
      {"no cloud copy", std::nullopt, {2, 4, 100}, false, 0},
  };
  // Adds one upgrade level per id so both lists have equal length; 3 vehicles give moto_01 to
  // moto_03.
  auto json = [](const Copy& c) {
    nlohmann::json j = {{"levelIndex", c.level}, {"currency", c.currency}};
    for (int i = 0; i < c.vehicles; ++i) {
      j["ownedVehicleIDs"].push_back("moto_0" + std::to_string(i + 1));
      j["vehicleUpgradeIndexes"].push_back(0);
    }
    return j.dump();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::World::Clear();
    fs::remove_all(data_.Join("KT1_0"));
    // Without this reset the last row, which has no cloud copy, would still get the answer of the
    // row before. Assigning in place keeps cloud_ the object that controllers refer to.
    cloud_ = {};
    UseFakeCloud();
    // The local copy, on disk.
    {
      ProgressionData local;
      local.name = "progression";
      CloudData scratch;
      local.Init(scratch);
      ASSERT_TRUE(local.FromJson(json(c.local)));
      // Reading a text leaves the record clean, so it is marked by hand before saving.
      local.SetDirty(true);
      ASSERT_TRUE(local.Save(scratch));
    }
    if (c.cloud) {
      CloudData payload;
      payload.AddValue("progression", json(*c.cloud));
      cloud_.answer = payload;
    }
    // A new object, so its values must come from the disk or the cloud and not from the previous
    // row.
    progression_ = std::make_shared<ProgressionData>();
    progression_->name = "progression";
    callbacks_ = 0;
    ManagerSave* manager = Started();
    EXPECT_EQ(callbacks_, 1);
    const Copy& winner = c.cloudWins ? *c.cloud : c.local;
    EXPECT_EQ(progression_->GetAmountOfOwnedVehicles(), winner.vehicles);
    EXPECT_EQ(progression_->LevelIndex(), winner.level);
    EXPECT_EQ(progression_->Currency(), winner.currency);
    EXPECT_EQ(cloud_.uploads.size(), c.startUploads);
    if (c.cloudWins) {
      // Written here as well: a later start without the cloud finds the same progress.
      ProgressionData reloaded;
      reloaded.name = "progression";
      CloudData scratch;
      reloaded.Init(scratch);
      EXPECT_EQ(reloaded.LevelIndex(), winner.level);
      EXPECT_EQ(reloaded.GetAmountOfOwnedVehicles(), winner.vehicles);
    }
    // After a read that found nothing, a coin does not overwrite the copy it never saw.
    progression_->SetCurrency(progression_->Currency() + 1);
    // The change adds one upload if a cloud copy was read: the tie row goes from 1 to 2, while the
    // row without a copy stays at 0.
    EXPECT_EQ(cloud_.uploads.size(), c.startUploads + (c.cloud ? 1u : 0u));
    (void)manager;
  }
}

// The first object is awake before the second is created, and that order decides which one stays.
// Init is never called, so waking alone must settle it.
TEST_F(ManagerSaveTest, ASecondManagerRemovesItself) {
  ManagerSave* first = MakeManager({progression_});
  ManagerSave* second = MakeManager({test_});
  engine::World::EndOfFrame();
  EXPECT_EQ(ManagerSave::Instance(), first);
  EXPECT_EQ(engine::World::FindObjectsOfType<ManagerSave>(true).size(), 1u);
  (void)second;
}
