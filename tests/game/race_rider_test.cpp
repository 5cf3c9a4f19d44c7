// The rider: overtakes by side rays, checkpoint contacts, the crash blink and invulnerability.
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/world/traffic_vehicle.h"
#include "tests/game/race_test_support.h"

using namespace game;

namespace {

class Rider : public race_test::RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    manager = engine::GameObject::Create("ManagerGameplay")->AddComponent<ManagerGameplay>();
    manager->startOnFirstFrame = false;
    auto* rig = engine::GameObject::Create("Rig");
    rig->tag = "Player";
    rig->AddComponent<engine::BoxCollider>()->isTrigger = true;
    bike = rig->AddComponent<VehiclePhysics>();
    rider = rig->AddComponent<PlayerController>();
    auto* safety = engine::GameObject::Create("Safety", &rig->transform());
    rider->safetyCollider = safety->AddComponent<engine::BoxCollider>();
    auto* model = engine::GameObject::Create("Model", &rig->transform());
    renderer = model->AddComponent<engine::MeshRenderer>();
    rider->AddRenderer(renderer);
    Step();
    overtakeSubs += rider->OvertakeLeft().Subscribe([this] { sides += "L"; });
    overtakeSubs += rider->OvertakeRight().Subscribe([this] { sides += "R"; });
  }

  // A traffic car whose near side is `gap` metres from the rider's centre line, on side -1 or +1.
  TrafficVehicle* Car(float side, float gap) {
    auto* go = engine::GameObject::Create("Car");
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->center = {0.f, 0.75f, 0.f};
    box->size = {1.8f, 1.5f, 4.5f};
    auto* car = go->AddComponent<TrafficVehicle>();
    car->inUse = true;
    Place(car, side, gap, 0.f);
    return car;
  }
  void Place(TrafficVehicle* car, float side, float gap, float z) {
    car->transform().SetPosition({side * (gap + 0.9f), 0.f, z});
    engine::Physics::SyncTransforms();
  }
  void Check(float kmh = 120.f) {
    bike->speedKmh = kmh;
    engine::Physics::SyncTransforms();
    rider->OvertakeCheck();
  }

  ManagerGameplay* manager = nullptr;
  VehiclePhysics* bike = nullptr;
  PlayerController* rider = nullptr;
  engine::MeshRenderer* renderer = nullptr;
  engine::SubscriptionSet overtakeSubs;
  std::string sides;
};

TEST_F(Rider, OvertakesAreCountedOnceOnTheirSideAndOnlyFromAlongside) {
  // Left then right: alongside, then behind and out of the rays.
  for (float side : {-1.f, 1.f}) {
    auto* car = Car(side, 0.5f);
    Check();
    EXPECT_EQ(rider->AlongsideCount(), 1u);
    Place(car, side, 0.5f, -20.f);
    Check();
    Check();
    engine::World::Destroy(car->gameObject());
    Step();
  }
  EXPECT_EQ(sides, "LR");
  EXPECT_EQ(rider->overtakesDone, 2);

  // Never within 0.75 m: never counted.
  auto* far = Car(1.f, 2.f);
  Check();
  Place(far, 1.f, 2.f, -20.f);
  Check();
  // Alongside, then falling away sideways but still seen at 5 m: it stops being tracked.
  auto* drifting = Car(-1.f, 0.5f);
  Check();
  Place(drifting, -1.f, 5.f, 0.f);
  Check();
  Place(drifting, -1.f, 5.f, -20.f);
  Check();
  EXPECT_EQ(rider->overtakesDone, 2);
  EXPECT_EQ(sides, "LR");
}

TEST_F(Rider, BelowTheSpeedThresholdTheAlongsideSetIsFrozen) {
  auto* car = Car(1.f, 0.5f);
  Check(120.f);
  Place(car, 1.f, 0.5f, -20.f);
  Check(50.f);
  EXPECT_EQ(rider->overtakesDone, 0);
  EXPECT_EQ(rider->AlongsideCount(), 1u);
  Check(120.f);
  EXPECT_EQ(rider->overtakesDone, 1);
  EXPECT_EQ(sides, "R");
}

TEST_F(Rider, ACarReturnedToItsPoolIsNotAnOvertake) {
  auto* car = Car(1.f, 0.5f);
  Check();
  Place(car, 1.f, 0.5f, -20.f);
  car->inUse = false;
  car->gameObject()->SetActive(false);
  Check();
  EXPECT_EQ(rider->overtakesDone, 0);
}

TEST_F(Rider, ACheckpointContactIsCountedOncePerTrigger) {
  int heard = 0;
  auto sub = rider->OnCheckpointReached().Subscribe([&] { ++heard; });
  auto* trigger = engine::GameObject::Create("Checkpoint");
  trigger->AddComponent<DistanceTrigger>();
  auto* box = trigger->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = {20.f, 5.f, 1.f};
  Step(3);
  EXPECT_EQ(rider->checkpointCount, 1);
  EXPECT_EQ(heard, 1);
}

TEST_F(Rider, TheCrashBlinkCountsOnlyWhileTheRaceRunsAndEndsVisible) {
  manager->StartGameplay(true);
  bike->VehicleCrash.Raise();
  EXPECT_EQ(rider->crashCount, 1);
  EXPECT_FALSE(manager->GameplayEnabled()) << "a crash stops the race";
  EXPECT_TRUE(rider->IsInvulnerable());
  EXPECT_FALSE(rider->safetyCollider->enabled());

  // Paused: nothing counts, the renderer keeps its state.
  Step(600);
  EXPECT_TRUE(rider->Blinking());
  EXPECT_TRUE(renderer->enabled());

  manager->StartGameplay(false);
  Step(16);  // 0.27 s: one toggle
  EXPECT_FALSE(renderer->enabled());
  manager->StopGameplay();
  Step(120);
  EXPECT_FALSE(renderer->enabled()) << "a paused blink keeps the current visibility";
  manager->StartGameplay(false);
  Step(3 * 60);  // the rest of the 3 s ghostModeDuration
  EXPECT_FALSE(rider->Blinking());
  EXPECT_TRUE(renderer->enabled());
  EXPECT_FALSE(rider->IsInvulnerable());
  EXPECT_TRUE(rider->safetyCollider->enabled());
}

TEST_F(Rider, AContinueDuringABlinkStartsAFreshFiveSecondBlink) {
  manager->StartGameplay(true);
  bike->VehicleCrash.Raise();
  manager->StartGameplay(false);
  Step(60);
  manager->ResurrectPlayer();
  EXPECT_EQ(rider->continueCount, 1);
  Step(4 * 60);  // past the crash blink's end, inside the continue's
  EXPECT_TRUE(rider->IsInvulnerable());
  Step(70);
  EXPECT_FALSE(rider->IsInvulnerable());
  EXPECT_TRUE(renderer->enabled());
}

TEST_F(Rider, AGhostStaysProtectedAcrossACrashAndAContinueAndTheCountNeverGoesNegative) {
  manager->StartGameplay(true);
  rider->SetInvulnerable(true);  // a ghost booster
  bike->VehicleCrash.Raise();
  manager->ResurrectPlayer();
  Step(6 * 60);
  EXPECT_FALSE(rider->Blinking());
  EXPECT_TRUE(rider->IsInvulnerable()) << "the blink's end does not end the ghost";
  EXPECT_FALSE(rider->safetyCollider->enabled());
  rider->SetInvulnerable(false);
  EXPECT_FALSE(rider->IsInvulnerable());
  rider->SetInvulnerable(false);
  EXPECT_EQ(rider->InvulnerabilityCounter(), 0);
  rider->SetInvulnerable(true);
  EXPECT_TRUE(rider->IsInvulnerable()) << "the next ghost protects";
  rider->ResetPlayer();
  EXPECT_FALSE(rider->IsInvulnerable());
  EXPECT_EQ(rider->crashCount, 0);
  EXPECT_EQ(rider->continueCount, 0);
}

// The rider never stops the race itself: the manager hears its crash event. On a crash the race
// stops after the crash is counted and before the blink starts.
TEST_F(Rider, TheManagerStopsTheRaceOnTheRidersCrashBetweenTheCountAndTheBlink) {
  manager->StartGameplay(true);
  EXPECT_TRUE(rider->RaceRunning());
  rider->onCrash.Raise();
  EXPECT_FALSE(manager->GameplayEnabled());
  EXPECT_FALSE(rider->RaceRunning()) << "the rider heard the race stop";

  manager->StartGameplay(true);
  std::string atStop;
  auto sub = manager->GameplayStatusChange().Subscribe([&](bool on) {
    if (!on) atStop = "crashes " + std::to_string(rider->crashCount) + (rider->Blinking() ? ", blinking" : ", no blink");
  });
  bike->VehicleCrash.Raise();
  EXPECT_EQ(atStop, "crashes 1, no blink");
  EXPECT_TRUE(rider->Blinking());
}

// Connecting the rider again replaces the earlier link; a rider without a race hears nothing and
// stops nothing.
TEST_F(Rider, ConnectingTheRiderAgainNeverStacksAndDisconnectingEndsTheLink) {
  const size_t status = manager->GameplayStatusChange().SubscriberCount();
  const size_t resets = manager->GameReset().SubscriberCount();
  manager->ConnectRider(rider);
  manager->ConnectRider(rider);
  EXPECT_EQ(manager->GameplayStatusChange().SubscriberCount(), status);
  EXPECT_EQ(manager->GameReset().SubscriberCount(), resets) << "the combo logic's too";
  EXPECT_EQ(rider->onCrash.SubscriberCount(), 1u);

  manager->ConnectRider(nullptr);
  manager->StartGameplay(true);
  EXPECT_FALSE(rider->RaceRunning());
  rider->onCrash.Raise();
  EXPECT_TRUE(manager->GameplayEnabled());
  EXPECT_EQ(manager->GameReset().SubscriberCount(), resets - 1) << "the combo logic left the race";
}

// The rig's box is doubled in a bonus race: the rider asks the race's category.
TEST_F(Rider, TheRigsBoxIsDoubledInABonusRace) {
  const glm::vec3 size = rider->playerData.colliderSize;
  const std::pair<std::shared_ptr<GameCategory>, float> cases[] = {
      {std::make_shared<BonusMode>(), 2.f}, {std::make_shared<CareerMode>(), 1.f}, {nullptr, 1.f}};
  for (const auto& [category, scale] : cases) {
    SCOPED_TRACE(category ? category->PlayListName() : "no category");
    manager->SetCurrentGameCategory(category);
    rider->ResetPlayer();
    EXPECT_EQ(rider->PlayerCollider()->size, size * scale);
  }
}

}  // namespace
