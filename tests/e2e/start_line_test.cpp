// The start line as the chase camera sees it, headless, from the real boot scene: from the first
// frame of the main scene on, the camera draws the world only while a road is laid, and then the
// road reaches from behind the camera to far ahead of it; every start (the first race, a retry,
// the next level, a level in other environments) lays road behind the rider; the bike carries
// its rider at its vehicle's place on the rig.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/render/components.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/race/vehicle_references.h"
#include "game/world/road_view.h"
#include "game/world/world_generator.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

class StartLine : public race_e2e::RaceBoot {
 protected:
  // What the chase camera may show this frame, checked once per frame.
  void CheckView() {
    for (RoadView* view : engine::World::FindObjectsOfType<RoadView>()) {
      auto* camera = view->gameObject()->GetComponent<engine::Camera>();
      ASSERT_TRUE(camera);
      WorldGenerator* world = WorldGenerator::Instance();
      const bool road = world && world->RoadReady();
      EXPECT_EQ(view->Showing(), road);
      if (!road) {
        EXPECT_EQ(camera->cullingMask, 0u) << "the camera shows a world without a road";
        ++framesWithoutRoad;
        continue;
      }
      EXPECT_NE(camera->cullingMask, 0u);
      const float z = camera->transform().position().z;
      EXPECT_LE(world->ActiveTracks().front()->GetStartPoint().z, z - 20.f) << "the road ends in view behind the rider";
      EXPECT_GE(world->ActiveTracks().back()->GetEndPoint().z, z + 300.f) << "the road ends in view ahead";
      ++framesWithRoad;
    }
  }
  bool StepChecked(int frames) {
    for (int i = 0; i < frames && !HasFailure(); ++i) {
      Step();
      CheckView();
    }
    return !HasFailure();
  }
  // A reset as the results screen calls it, checking every frame.
  bool ResetChecked() {
    bool done = false;
    auto task = ManagerGameplay::Instance()->ResetGameplay([&done] { done = true; });
    for (int i = 0; i < 60 * 60 && !done && !HasFailure(); ++i) {
      Step();
      CheckView();
    }
    return done && task.IsCompleted() && !task.IsFaulted();
  }
  // Right after a start: road behind the origin, and the rider on the installed bike.
  void CheckStart(const std::string& what) {
    SCOPED_TRACE(what);
    WorldGenerator* world = WorldGenerator::Instance();
    ASSERT_TRUE(world->RoadReady());
    EXPECT_LE(world->ActiveTracks().front()->GetStartPoint().z, -WorldGenerator::kRoadBehind);
    PlayerController* rider = PlayerController::Instance();
    engine::GameObject* model = rider->PlayerGraphics();
    ASSERT_TRUE(model) << "no bike";
    auto* references = model->GetComponent<VehicleReferences>();
    ASSERT_TRUE(references) << model->name << " has no VehicleReferences";
    EXPECT_EQ(model->transform().parent(), &rider->transform());
    EXPECT_EQ(model->transform().localPosition, references->relativePosition);
    engine::GameObject* seated = rider->RiderGraphics();
    ASSERT_TRUE(seated) << "nobody rides " << model->name;
    bool onBike = false;
    for (engine::Transform* t = seated->transform().parent(); t; t = t->parent())
      onBike = onBike || t == &model->transform();
    EXPECT_TRUE(onBike) << "the rider is not part of the bike";
    EXPECT_TRUE(seated->activeInHierarchy());
    // Its renderers blink and hide with the bike's.
    std::vector<engine::Renderer*> riderRenderers;
    seated->GetComponentsInChildren(riderRenderers, true);
    ASSERT_FALSE(riderRenderers.empty());
    for (auto* r : riderRenderers) {
      bool listed = false;
      for (auto& listedRenderer : rider->PlayerRenderers()) listed = listed || listedRenderer.get() == r;
      EXPECT_TRUE(listed) << "a rider renderer is not in the rig's list";
    }
  }

  int framesWithoutRoad = 0;
  int framesWithRoad = 0;
};

TEST_F(StartLine, TheCameraShowsTheWorldOnlyWithRoadBehindAndAheadAtEveryStart) {
  StartEngine();
  ChooseScreens();
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  for (int i = 0; i < 60 * 60 && !(ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started()); ++i) {
    Step();
    CheckView();
    ASSERT_FALSE(HasFailure());
  }
  ASSERT_TRUE(ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started())
      << "the main scene did not come up";
  EXPECT_GT(framesWithoutRoad, 0) << "the main scene's first frames come before its road";
  CheckStart("first race");

  // Riding away from the start, then a retry of the same level.
  StartRaceAsTheMenuDoes();
  PlayerController::Instance()->Physics()->throttleInput = true;
  ASSERT_TRUE(StepChecked(20 * 60));
  EXPECT_GT(PlayerController::Instance()->transform().position().z, 200.f) << "the bike did not ride off";
  ASSERT_TRUE(ResetChecked());
  CheckStart("retry");

  // The next level, then a level in other environments.
  auto progression = ManagerSave::Instance()->GetData<ProgressionData>();
  ASSERT_TRUE(progression);
  progression->SetFtueCompleted(true);
  progression->SetLevelIndex(1);
  ASSERT_TRUE(ResetChecked());
  CheckStart("next level");
  EXPECT_EQ(ManagerGameplay::Instance()->CurrentLevelData()->levelID, "career_02");
  progression->SetLevelIndex(6);
  ASSERT_TRUE(ResetChecked());
  EXPECT_NE(WorldGenerator::Instance()->CurrentEnvironment(), "city")
      << ManagerGameplay::Instance()->CurrentLevelData()->levelID;
  CheckStart("other environments");
  ASSERT_TRUE(StepChecked(10));
  EXPECT_GT(framesWithRoad, 20 * 60);
}

// The rider is part of the bike: it leans and turns with it.
TEST_F(StartLine, TheRiderLeansWithTheBike) {
  RACE_BOOT();
  engine::GameObject* model = PlayerController::Instance()->PlayerGraphics();
  engine::GameObject* seated = PlayerController::Instance()->RiderGraphics();
  ASSERT_TRUE(model && seated);
  const glm::vec3 helmet(0.f, 1.58f, 0.02f);
  const glm::vec3 upright = seated->transform().TransformPoint(helmet);
  // The bike leans 7 degrees to the right (about its forward axis), as the effects lean it.
  model->transform().localRotation = glm::angleAxis(glm::radians(-7.f), glm::vec3(0.f, 0.f, 1.f));
  const glm::vec3 leaned = seated->transform().TransformPoint(helmet);
  EXPECT_GT(leaned.x - upright.x, 0.15f) << "the helmet stays where it was";
  const glm::quat relative = glm::inverse(model->transform().rotation()) * seated->transform().rotation();
  EXPECT_NEAR(std::abs(relative.w), 1.f, 1e-5f) << "the rider does not turn with the bike";
}

}  // namespace
