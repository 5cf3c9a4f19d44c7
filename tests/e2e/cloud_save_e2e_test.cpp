// The cloud save between two installs: two data folders share one stand-in cloud. Progress made
// on the first reaches the second through its start-up merge; the richer copy is never written
// over by the poorer one, also when a start could not read the cloud.
#include <gtest/gtest.h>

#include <functional>

#include "engine/app/app.h"
#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/time.h"
#include "engine/platform/settings.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/manager_gameplay.h"
#include "game/register_types.h"
#include "game/services/manager_social.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

class CloudSaveE2e : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }
  // Starts the game headless on `data` with the shared cloud, up to the main scene.
  bool Start(testing_support::TempDir& data, const std::string& readStatus = "Success") {
    testing_support::PrepareDataFolder(data);
    engine::AppOptions o;
    o.headless = true;
    o.dataDir = data.path();
    o.contentDir = testing_support::RepoContentDir();
    if (!engine::App::Startup(o, RegisterGameTypes)) return false;
    running_ = true;
    engine::Settings::Main().Set("games.cloudDir", cloud_.path());
    engine::Settings::Main().Set("games.readStatus", readStatus);
    if (!engine::SceneManager::LoadSceneNow(0)) return false;
    for (int i = 0; i < 60 * 60; ++i) {
      if (ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started()) return true;
      engine::App::Frame(1.f / 60.f);
    }
    return false;
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) engine::App::Frame(1.f / 60.f);
  }
  void Stop() {
    if (!running_) return;
    engine::App::Shutdown();
    engine::Settings::Main().Clear();
    engine::Time::Reset();
    running_ = false;
  }
  static std::shared_ptr<ProgressionData> Progress() { return ManagerSave::Instance()->GetData<ProgressionData>(); }

  testing_support::TempDir cloud_;
  testing_support::LogCapture log_;
  bool running_ = false;
};

TEST_F(CloudSaveE2e, ProgressFollowsThePlayerAndTheRicherCopyIsKept) {
  testing_support::TempDir first, second, third;

  // The first install: the player gets on and earns coins; the coins go up with the save.
  ASSERT_TRUE(Start(first));
  ASSERT_TRUE(ManagerSocial::Instance()->authenticated);
  Progress()->SetLevelIndex(6);
  Progress()->SetCurrency(4321);
  Step(5);
  EXPECT_TRUE(log_.Contains("[CLOUD] Save successful!"));
  Stop();

  // The second install starts from nothing and finds the progress in the cloud.
  ASSERT_TRUE(Start(second));
  EXPECT_TRUE(log_.Contains("The cloud copy is further on"));
  EXPECT_EQ(Progress()->LevelIndex(), 6);
  EXPECT_EQ(Progress()->Currency(), 4321);
  Stop();
  // ... and has written it down: a start that cannot reach the cloud still has it.
  ASSERT_TRUE(Start(second, "TimeoutError"));
  EXPECT_EQ(Progress()->LevelIndex(), 6);
  Stop();

  // A third install whose read fails: its poorer progress never goes up, coins or not.
  const int commitsBefore = log_.Count("[CLOUD] Save successful!");
  ASSERT_TRUE(Start(third, "TimeoutError"));
  EXPECT_TRUE(log_.Contains("[CLOUD] Load failed! - TimeoutError"));
  Progress()->SetCurrency(Progress()->Currency() + 10);
  Step(5);
  EXPECT_EQ(log_.Count("[CLOUD] Save successful!"), commitsBefore);
  Stop();

  // The first install again: the cloud still holds the richer copy.
  ASSERT_TRUE(Start(first));
  EXPECT_EQ(Progress()->LevelIndex(), 6);
  EXPECT_EQ(Progress()->Currency(), 4321);
}

}  // namespace
