// Races from the real boot scene, headless: the main scene comes up as far as the main menu, a
// race is started as the menu starts it, ridden with a scripted keyboard, won, reset, lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/core/content.h"
#include "engine/core/scene_manager.h"
#include "engine/input/scripted_device.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/register_rig_types.h"
#include "game/race/vehicle_physics.h"
#include "game/screens/ui_results.h"
#include "game/screens/ui_time_up.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_traffic.h"
#include "game/world/register_world_types.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_generator.h"
#include "tests/e2e/race_e2e_support.h"

using namespace game;

namespace {

using race_e2e::RaceBoot;

TEST_F(RaceBoot, TheMainSceneComesUpToTheMainMenuSwitch) {
  RACE_BOOT();
  EXPECT_TRUE(log_.Contains("[UI] The switch to UIMainMenu fails"));
  auto* manager = ManagerGameplay::Instance();
  EXPECT_EQ(manager->CurrentGameCategory()->PlayListName(), "CareerMode");
  EXPECT_EQ(manager->CurrentLevelData()->levelID, "ftue_01") << "a new player starts with the tutorial";
  ASSERT_NE(manager->StartGate(), nullptr);
  EXPECT_FALSE(manager->StartGate()->activeSelf()) << "the tutorial race has no start gate";
  EXPECT_NE(manager->FinishTrigger(), nullptr);
  EXPECT_NE(manager->BonusCoinTemplate(), nullptr);
  EXPECT_FALSE(WorldGenerator::Instance()->ActiveTracks().empty());
  EXPECT_FALSE(manager->GameplayEnabled());
}

TEST_F(RaceBoot, RidesWinAdvanceTheCareerAndATimeOutLoses) {
  RACE_BOOT();
  auto* manager = ManagerGameplay::Instance();
  auto* rider = PlayerController::Instance();
  auto* traffic = ManagerTraffic::Instance();
  auto* world = WorldGenerator::Instance();
  auto progression = ManagerSave::Instance()->GetData<ProgressionData>();
  ASSERT_TRUE(progression);

  int returned = 0;
  auto returnedSub = traffic->TrafficVehicleReturned.Subscribe([&](TrafficVehicle*) { ++returned; });
  int maxInLanes = 0;
  auto countTraffic = [&] {
    int n = 0;
    for (auto& lane : traffic->Lanes()) n += int(lane->VehicleCount());
    maxInLanes = std::max(maxInLanes, n);
  };

  // The tutorial: a time trial, ridden flat out down the middle of the road.
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  StartRaceAsTheMenuDoes();
  kb.Press("w");
  const float firstEnd = world->ActiveTracks().back()->GetEndPoint().z;
  // The starting piece at the origin (behind it lies the run-up, a standard piece that may come
  // round again later in the race).
  Track* firstPiece = nullptr;
  for (auto& t : world->ActiveTracks())
    if (t->GetStartPoint().z == 0.f) firstPiece = t.get();
  ASSERT_TRUE(firstPiece);
  onFrame_ = countTraffic;
  ASSERT_TRUE(RideToTheEnd()) << "the race did not end";
  EXPECT_TRUE(manager->CurrentGameMode()->Win());
  EXPECT_GT(world->ActiveTracks().back()->GetEndPoint().z, firstEnd + 500.f) << "road pieces are appended";
  EXPECT_NE(world->ActiveTracks().front().get(), firstPiece) << "the rear piece was recycled";
  EXPECT_GT(world->ActiveTracks().front()->GetStartPoint().z, 0.f) << "the run-up was recycled";
  EXPECT_TRUE(progression->FtueCompleted());
  EXPECT_EQ(progression->LevelIndex(), 0) << "the tutorial keeps the career index";
  EXPECT_FALSE(progression->Dirty()) << "the win was saved";
  EXPECT_TRUE(
      StepUntil([] { return dynamic_cast<game::UIWin*>(UI::UISystem::Instance()->CurrentScreen()) != nullptr; }, 60))
      << "the win opens the victory splash";

  // The results screen resets for the next level.
  ASSERT_TRUE(Reset());
  EXPECT_EQ(manager->CurrentLevelData()->levelID, "career_01");
  EXPECT_TRUE(manager->StartGate()->activeSelf());
  EXPECT_EQ(manager->GameTime(), 0.f);
  EXPECT_EQ(rider->overtakesDone, 0);
  EXPECT_LT(rider->transform().position().z, 1.f) << "the rider is back at the start";
  StartRaceAsTheMenuDoes();
  kb.Release("w");
  Step();
  kb.Press("w");
  ASSERT_TRUE(RideToTheEnd());
  EXPECT_TRUE(manager->CurrentGameMode()->Win());
  // The tutorial's traffic is sparse; over both races the traffic must have come and gone.
  EXPECT_GT(maxInLanes, 0) << "traffic spawned";
  EXPECT_GT(returned, 0) << "traffic recycled";
  EXPECT_GT(rider->overtakesDone, 0) << "overtakes counted in the career race";
  EXPECT_EQ(progression->LevelIndex(), 1) << "the career moved on";
  EXPECT_FALSE(progression->Dirty());

  // Time out: the first career level again, without throttle.
  progression->SetLevelIndex(0);
  ASSERT_TRUE(Reset());
  EXPECT_EQ(manager->CurrentLevelData()->levelID, "career_01");
  kb.Release("w");
  StartRaceAsTheMenuDoes();
  ASSERT_TRUE(StepUntil([&] { return !manager->GameplayEnabled(); }, 200 * 60));
  EXPECT_TRUE(manager->CurrentGameMode()->Lose());
  EXPECT_FALSE(manager->CurrentGameMode()->Win());
  EXPECT_TRUE(log_.Contains("Nivel fallido"));
  EXPECT_TRUE(
      StepUntil([] { return dynamic_cast<game::UITimeUp*>(UI::UISystem::Instance()->CurrentScreen()) != nullptr; }, 60))
      << "a time-up opens its offer";
  EXPECT_EQ(progression->LevelIndex(), 0);
}

TEST_F(RaceBoot, ACrashIntoTrafficStopsTheRaceAndTheRiderBlinks) {
  RACE_BOOT();
  auto* manager = ManagerGameplay::Instance();
  auto* rider = PlayerController::Instance();
  auto* bike = VehiclePhysics::Instance();
  // A player past the tutorial rides the first career level, which has real traffic.
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  ASSERT_EQ(manager->CurrentLevelData()->levelID, "career_01");
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  StartRaceAsTheMenuDoes();
  kb.Press("w");
  Step(120);
  // Steer at the nearest car ahead until the bike runs into it.
  bool crashed = StepUntil(
      [&] {
        if (rider->crashCount > 0) return true;
        float bestZ = 1e9f, targetX = bike->position.x;
        for (auto* car : engine::World::FindObjectsOfType<TrafficVehicle>()) {
          glm::vec3 p = car->transform().position();
          if (p.z > bike->position.z + 3.f && p.z < bestZ) {
            bestZ = p.z;
            targetX = p.x;
          }
        }
        float dx = targetX - bike->position.x;
        if (dx > 0.15f)
          kb.Press("d"), kb.Release("a");
        else if (dx < -0.15f)
          kb.Press("a"), kb.Release("d");
        else
          kb.Release("a"), kb.Release("d");
        return false;
      },
      120 * 60);
  kb.Release("a");
  kb.Release("d");
  ASSERT_TRUE(crashed) << "never caught up with a car";
  EXPECT_FALSE(manager->GameplayEnabled());
  EXPECT_TRUE(rider->IsInvulnerable());
  EXPECT_TRUE(rider->Blinking());
  EXPECT_FALSE(rider->safetyCollider->enabled());

  // The HUD resumes after the crash fade; the blink runs out with the race.
  manager->StartGameplay(false);
  Step(4 * 60);
  EXPECT_FALSE(rider->Blinking());
  EXPECT_FALSE(rider->IsInvulnerable());
  EXPECT_TRUE(rider->safetyCollider->enabled());
  EXPECT_GE(rider->crashCount, 1);
}

}  // namespace
