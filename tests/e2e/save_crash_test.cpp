// Saves survive crashes, and a headless run leaves a readable save file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "engine/core/scene_manager.h"
#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

std::unique_ptr<ProgressionData> LoadProgression(CloudData& payload) {
  auto record = std::make_unique<ProgressionData>();
  record->name = "progression";
  record->Init(payload);
  return record;
}

// The child: loads the record, then saves a growing currency in a loop, reporting each
// completed save on the pipe. It never returns; the parent kills it.
[[noreturn]] void SaveForever(int reportFd) {
  engine::Log::SetStdout(false);
  CloudData payload;
  auto record = LoadProgression(payload);
  for (;;) {
    record->SetCurrency(record->Currency() + 1);
    if (record->Save(payload)) {
      int32_t saved = record->Currency();
      if (::write(reportFd, &saved, sizeof saved) != sizeof saved) ::_exit(3);
    }
  }
}

}  // namespace

TEST(SaveCrash, AKilledSaveLoopAlwaysLeavesTheLastOrTheNextSave) {
  TempDir data;
  ASSERT_TRUE(engine::DataFolder::Set(data.path()));
  engine::Settings::Main().Clear();
  const std::string file = data.Join("KT1_0/progression.sav");

  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 20000);
  SCOPED_TRACE("seed " + std::to_string(seed));

  int32_t before = 0;  // the currency in the file before this round
  int kills = 0;
  for (int round = 0; round < 60; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      SaveForever(fds[1]);
    }
    ::close(fds[1]);
    // The first save of the round finishes before the random wait starts, so a loaded machine
    // (a child slow to start) never turns the round into a kill before any save.
    int32_t firstReport = 0;
    ASSERT_EQ(::read(fds[0], &firstReport, sizeof firstReport), ssize_t(sizeof firstReport));
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself";
    ++kills;

    int32_t lastReported = firstReport;
    int32_t value = 0;
    while (::read(fds[0], &value, sizeof value) == sizeof value) lastReported = value;
    ::close(fds[0]);

    SCOPED_TRACE("round " + std::to_string(round) + ", last completed save " + std::to_string(lastReported));
    if (lastReported == 0) {
      // Killed before the first save ever completed: no file, or the first save complete.
      if (!fs::exists(file)) continue;
    }
    std::string bytes;
    ASSERT_EQ(engine::Files::ReadAll(file, bytes), engine::ReadResult::Ok);
    auto text = engine::Aes128Cbc::Decrypt(bytes, SaveUtils::kDefaultKey, SaveUtils::kDefaultIv);
    ASSERT_TRUE(text.has_value()) << "the file left behind does not decrypt (" << bytes.size() << " bytes)";
    CloudData payload;
    auto loaded = LoadProgression(payload);
    ASSERT_TRUE(loaded->Currency() == lastReported || loaded->Currency() == lastReported + 1)
        << "the file holds " << loaded->Currency();
    EXPECT_EQ(loaded->ToJson(), *text);
    before = loaded->Currency();
  }
  EXPECT_EQ(kills, 60);
  EXPECT_GT(before, 0) << "no save completed in any round";
  engine::DataFolder::Clear();
}

// The real boot scene, headless: the save manager starts with the other managers, a first run
// writes nothing, a currency change writes KT1_0/<record>.sav, and the file decrypts with the
// configured key to the record's JSON.
class HeadlessSaveRun : public testing_support::EngineFixture {};

TEST_F(HeadlessSaveRun, ACurrencyChangeLeavesAnEncryptedRecordInTheDataFolder) {
  StartEngine();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerSave::Instance() && ManagerSave::Instance()->RecordsLoaded(); }))
      << "the boot scene's start-up never initialised a ManagerSave";
  auto progression = ManagerSave::Instance()->GetData<ProgressionData>();
  ASSERT_TRUE(progression) << "the save manager has no progression record";
  ASSERT_FALSE(progression->name.empty());
  const std::string file = data_.Join(std::string("KT1_0/") + progression->name + ".sav");
  EXPECT_FALSE(fs::exists(file)) << "a first run wrote a file before anything changed";

  progression->SetCurrency(progression->Currency() + 25);
  Step(2);
  std::string bytes;
  ASSERT_EQ(engine::Files::ReadAll(file, bytes), engine::ReadResult::Ok);
  const std::string key = engine::Settings::Main().GetString("save.key", SaveUtils::kDefaultKey);
  const std::string iv = engine::Settings::Main().GetString("save.iv", SaveUtils::kDefaultIv);
  auto text = engine::Aes128Cbc::Decrypt(bytes, key, iv);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, progression->ToJson());
  EXPECT_NE(text->find("\"currency\":25"), std::string::npos) << *text;
  EXPECT_FALSE(log_.Contains(key));
}
