// Quitting at any moment ends the game's tasks and routines before the objects they belong to.
#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/core/content.h"
#include "engine/core/scene_manager.h"
#include "engine/core/task.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/world/world_generator.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

using race_e2e::RaceBoot;

bool IsRoadPiece(const std::string& address) { return address.rfind("env/", 0) == 0; }

// The road reset waits across frames while its pieces load. Quitting in the middle destroys
// the suspended reset, whose guards still point at the race manager and the road generator:
// the shutdown must end tasks before it destroys the objects, or the sanitizer build reports a
// use after free.
TEST_F(RaceBoot, QuittingWhileTheRoadIsBeingResetEndsTheResetFirst) {
  for (int framesIn : {0, 1, 3}) {
    SCOPED_TRACE("quit " + std::to_string(framesIn) + " frames into the reset");
    if (framesIn > 0) SetUp();
    StartEngine();
    ChooseScreens();
    // One road piece of each environment fails at boot, so the reset loads the environment
    // again, this time slowly.
    for (const auto& entry : engine::Content::Entries())
      if (IsRoadPiece(entry.address) && entry.address.find("standard_3") != std::string::npos)
        engine::Content::SetTestFailure(entry.address, true);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
    ASSERT_TRUE(
        StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));
    engine::Content::ClearTestHooks();
    for (const auto& entry : engine::Content::Entries())
      if (IsRoadPiece(entry.address)) engine::Content::SetTestDelay(entry.address, 10);

    GameplayInputController::Instance()->DisablePlayerInput();
    bool done = false;
    engine::Task<void> reset = ManagerGameplay::Instance()->ResetGameplay([&done] { done = true; });
    Step(framesIn);
    ASSERT_FALSE(done) << "the reset finished before the quit; the test no longer quits in the middle";
    ASSERT_GT(engine::TaskScheduler::SuspendedCount(), 0);
    engine::App::Shutdown();
    started_ = false;
    EXPECT_EQ(engine::TaskScheduler::SuspendedCount(), 0);
    EXPECT_FALSE(done);
  }
}

}  // namespace
