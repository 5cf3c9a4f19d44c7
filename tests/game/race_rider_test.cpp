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

// Drives a PlayerController on a rig that also carries a VehiclePhysics, a trigger box and a child
// safety collider, with a ManagerGameplay beside it. SetUp builds these on the race fixture, runs
// a frame and then records overtakes as letters in sides_. Tests act by raising the bike's
// VehicleCrash, by calling the manager, or by placing cars and calling Check; they then read the
// rider's counters. startOnFirstFrame is off so that the race starts only where a test starts it.
// Times are given in frames of a sixtieth of a second.
class Rider : public race_test::RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    manager_ = engine::GameObject::Create("ManagerGameplay")->AddComponent<ManagerGameplay>();
    manager_->startOnFirstFrame = false;
    auto* rig = engine::GameObject::Create("Rig");
    rig->tag = "Player";
    rig->AddComponent<engine::BoxCollider>()->isTrigger = true;
    bike_ = rig->AddComponent<VehiclePhysics>();
    rider_ = rig->AddComponent<PlayerController>();
    auto* safety = engine::GameObject::Create("Safety", &rig->transform());
    rider_->safetyCollider = safety->AddComponent<engine::BoxCollider>();
    auto* model = engine::GameObject::Create("Model", &rig->transform());
    renderer_ = model->AddComponent<engine::MeshRenderer>();
    rider_->AddRenderer(renderer_);
    Step();
    overtakeSubs_ += rider_->OvertakeLeft().Subscribe([this] { sides_ += "L"; });
    overtakeSubs_ += rider_->OvertakeRight().Subscribe([this] { sides_ += "R"; });
  }

  // A traffic car whose near side is `gap` metres from the rider's centre line, on side -1 or +1.
  TrafficVehicle* Car(float side, float gap) {
    auto* go = engine::GameObject::Create("Car");
    auto* box = go->AddComponent<engine::BoxCollider>();
    // The box is 1.5 m high and centred at 0.75 m, so the car stands on the ground at y 0.
    box->center = {0.f, 0.75f, 0.f};
    box->size = {1.8f, 1.5f, 4.5f};
    auto* car = go->AddComponent<TrafficVehicle>();
    car->inUse = true;
    Place(car, side, gap, 0.f);
    return car;
  }
  void Place(TrafficVehicle* car, float side, float gap, float z) {
    // Half of the 1.8 m box is 0.9 m, so a gap of 0.5 puts the car's centre 1.4 m out and its near
    // side at 0.5 m.
    car->transform().SetPosition({side * (gap + 0.9f), 0.f, z});
    engine::Physics::SyncTransforms();
  }
  // Calls the overtake check directly instead of running a frame, so the cars stay where the test
  // put them. Colliders are synced first because the check looks for cars through physics.
  void Check(float kmh = 120.f) {
    bike_->speedKmh = kmh;
    engine::Physics::SyncTransforms();
    rider_->OvertakeCheck();
  }

  ManagerGameplay* manager_ = nullptr;
  VehiclePhysics* bike_ = nullptr;
  PlayerController* rider_ = nullptr;
  engine::MeshRenderer* renderer_ = nullptr;
  engine::SubscriptionSet overtakeSubs_;
  std::string sides_;
};

TEST_F(Rider, OvertakesAreCountedOnceOnTheirSideAndOnlyFromAlongside) {
  // Left then right: alongside, then behind and out of the rays.
  for (float side : {-1.f, 1.f}) {
    auto* car = Car(side, 0.5f);
    Check();
    EXPECT_EQ(rider_->AlongsideCount(), 1u);
    Place(car, side, 0.5f, -20.f);
    Check();
    // The car is still behind: a second check must not count it again.
    Check();
    engine::World::Destroy(car->gameObject());
    Step();
  }
  EXPECT_EQ(sides_, "LR");
  EXPECT_EQ(rider_->overtakesDone, 2);

  // Never within 0.75 m: never counted.
  auto* far = Car(1.f, 2.f);
  Check();
  Place(far, 1.f, 2.f, -20.f);
  Check();
  // Alongside, then falling away sideways but still seen at 5 m: it stops being tracked.
  auto* drifting = Car(-1.f, 0.5f);
  Check();
  Place(drifting, -1.f, 5.f, 0.f);
  // This check sees the car at 5 m and drops it from the tracked set, so its disappearance in the
  // next check counts nothing.
  Check();
  Place(drifting, -1.f, 5.f, -20.f);
  Check();
  EXPECT_EQ(rider_->overtakesDone, 2);
  EXPECT_EQ(sides_, "LR");
}

// A slow moment delays an overtake and does not lose it: the check at 50 km/h neither counts the
// car nor forgets it, and the next one at 120 km/h counts it.
TEST_F(Rider, BelowTheSpeedThresholdTheAlongsideSetIsFrozen) {
  auto* car = Car(1.f, 0.5f);
  Check(120.f);
  Place(car, 1.f, 0.5f, -20.f);
  Check(50.f);
  EXPECT_EQ(rider_->overtakesDone, 0);
  EXPECT_EQ(rider_->AlongsideCount(), 1u);
  Check(120.f);
  EXPECT_EQ(rider_->overtakesDone, 1);
  EXPECT_EQ(sides_, "R");
}

TEST_F(Rider, ACarReturnedToItsPoolIsNotAnOvertake) {
  auto* car = Car(1.f, 0.5f);
  Check();
  // Being behind the rider would make the next check count the car, as in the first test; being
  // out of use and inactive is what cancels it.
  Place(car, 1.f, 0.5f, -20.f);
  car->inUse = false;
  car->gameObject()->SetActive(false);
  Check();
  EXPECT_EQ(rider_->overtakesDone, 0);
}

TEST_F(Rider, ACheckpointContactIsCountedOncePerTrigger) {
  int heard = 0;
  auto sub = rider_->OnCheckpointReached().Subscribe([&] { ++heard; });
  auto* trigger = engine::GameObject::Create("Checkpoint");
  trigger->AddComponent<DistanceTrigger>();
  auto* box = trigger->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = {20.f, 5.f, 1.f};
  // Three frames of contact must still give one count and one event.
  Step(3);
  EXPECT_EQ(rider_->checkpointCount, 1);
  EXPECT_EQ(heard, 1);
}

// The blink lasts 3 s of race time, not of elapsed time: 16 frames before the pause and 180 after
// it make 196, past the 180 it needs, while the 720 paused frames add nothing.
TEST_F(Rider, TheCrashBlinkCountsOnlyWhileTheRaceRunsAndEndsVisible) {
  manager_->StartGameplay(true);
  bike_->VehicleCrash.Raise();
  EXPECT_EQ(rider_->crashCount, 1);
  EXPECT_FALSE(manager_->GameplayEnabled()) << "a crash stops the race";
  EXPECT_TRUE(rider_->IsInvulnerable());
  EXPECT_FALSE(rider_->safetyCollider->enabled());

  // Paused: nothing counts, the renderer keeps its state.
  Step(600);
  EXPECT_TRUE(rider_->Blinking());
  EXPECT_TRUE(renderer_->enabled());

  manager_->StartGameplay(false);
  Step(16);  // 0.27 s: one toggle
  EXPECT_FALSE(renderer_->enabled());
  manager_->StopGameplay();
  Step(120);
  EXPECT_FALSE(renderer_->enabled()) << "a paused blink keeps the current visibility";
  manager_->StartGameplay(false);
  Step(3 * 60);  // the rest of the 3 s ghostModeDuration
  EXPECT_FALSE(rider_->Blinking());
  EXPECT_TRUE(renderer_->enabled());
  EXPECT_FALSE(rider_->IsInvulnerable());
  EXPECT_TRUE(rider_->safetyCollider->enabled());
}

// The continue's blink replaces the crash's. Counted from ResurrectPlayer, 240 frames are 4 s,
// when the crash blink would be long over, and 310 frames are 5.17 s, just past the continue's 5
// s.
TEST_F(Rider, AContinueDuringABlinkStartsAFreshFiveSecondBlink) {
  manager_->StartGameplay(true);
  bike_->VehicleCrash.Raise();
  manager_->StartGameplay(false);
  Step(60);
  manager_->ResurrectPlayer();
  EXPECT_EQ(rider_->continueCount, 1);
  Step(4 * 60);  // past the crash blink's end, inside the continue's
  EXPECT_TRUE(rider_->IsInvulnerable());
  Step(70);
  EXPECT_FALSE(rider_->IsInvulnerable());
  EXPECT_TRUE(renderer_->enabled());
}

// Protection is a counter of holds, not a flag. After the blink a single release ends it, which
// shows that the crash and the continue left no hold of their own behind.
TEST_F(Rider, AGhostStaysProtectedAcrossACrashAndAContinueAndTheCountNeverGoesNegative) {
  manager_->StartGameplay(true);
  rider_->SetInvulnerable(true);  // a ghost booster
  bike_->VehicleCrash.Raise();
  manager_->ResurrectPlayer();
  Step(6 * 60);
  EXPECT_FALSE(rider_->Blinking());
  EXPECT_TRUE(rider_->IsInvulnerable()) << "the blink's end does not end the ghost";
  EXPECT_FALSE(rider_->safetyCollider->enabled());
  rider_->SetInvulnerable(false);
  EXPECT_FALSE(rider_->IsInvulnerable());
  // One release too many must stop at 0. At -1 the next SetInvulnerable(true) would only reach 0
  // and that ghost would not protect.
  rider_->SetInvulnerable(false);
  EXPECT_EQ(rider_->InvulnerabilityCounter(), 0);
  rider_->SetInvulnerable(true);
  EXPECT_TRUE(rider_->IsInvulnerable()) << "the next ghost protects";
  // The reset drops a hold that nobody released, along with both counts.
  rider_->ResetPlayer();
  EXPECT_FALSE(rider_->IsInvulnerable());
  EXPECT_EQ(rider_->crashCount, 0);
  EXPECT_EQ(rider_->continueCount, 0);
}

// The rider never stops the race itself: the manager hears its crash event. On a crash the race
// stops after the crash is counted and before the blink starts.
TEST_F(Rider, TheManagerStopsTheRaceOnTheRidersCrashBetweenTheCountAndTheBlink) {
  manager_->StartGameplay(true);
  EXPECT_TRUE(rider_->RaceRunning());
  // Raised on the rider itself, without a bike crash, so the stop can only come from the manager's
  // subscription.
  rider_->onCrash.Raise();
  EXPECT_FALSE(manager_->GameplayEnabled());
  EXPECT_FALSE(rider_->RaceRunning()) << "the rider heard the race stop";

  manager_->StartGameplay(true);
  std::string atStop;
  // Captures the rider's state in the middle of the crash handling, when the manager reports the
  // stop. By the time Raise returns the blink has begun, so a check made afterwards could not show
  // the order.
  auto sub = manager_->GameplayStatusChange().Subscribe([&](bool on) {
    if (!on)
      atStop = "crashes " + std::to_string(rider_->crashCount) + (rider_->Blinking() ? ", blinking" : ", no blink");
  });
  bike_->VehicleCrash.Raise();
  EXPECT_EQ(atStop, "crashes 1, no blink");
  EXPECT_TRUE(rider_->Blinking());
}

// Connecting the rider again replaces the earlier link; a rider without a race hears nothing and
// stops nothing.
TEST_F(Rider, ConnectingTheRiderAgainNeverStacksAndDisconnectingEndsTheLink) {
  const size_t status = manager_->GameplayStatusChange().SubscriberCount();
  const size_t resets = manager_->GameReset().SubscriberCount();
  manager_->ConnectRider(rider_);
  manager_->ConnectRider(rider_);
  EXPECT_EQ(manager_->GameplayStatusChange().SubscriberCount(), status);
  EXPECT_EQ(manager_->GameReset().SubscriberCount(), resets) << "the combo logic's too";
  EXPECT_EQ(rider_->onCrash.SubscriberCount(), 1u);

  // A null rider cuts the link both ways: the old rider no longer hears the race start, and its
  // crash no longer stops the race.
  manager_->ConnectRider(nullptr);
  manager_->StartGameplay(true);
  EXPECT_FALSE(rider_->RaceRunning());
  rider_->onCrash.Raise();
  EXPECT_TRUE(manager_->GameplayEnabled());
  EXPECT_EQ(manager_->GameReset().SubscriberCount(), resets - 1) << "the combo logic left the race";
}

// The rig's box is doubled in a bonus race: the rider asks the race's category.
TEST_F(Rider, TheRigsBoxIsDoubledInABonusRace) {
  // Read once, before scaling. The bonus case runs first, so the two cases after it also show that
  // a reset works from this size and not from the doubled box.
  const glm::vec3 size = rider_->playerData.colliderSize;
  const std::pair<std::shared_ptr<GameCategory>, float> cases[] = {
      {std::make_shared<BonusMode>(), 2.f}, {std::make_shared<CareerMode>(), 1.f}, {nullptr, 1.f}};
  for (const auto& [category, scale] : cases) {
    SCOPED_TRACE(category ? category->PlayListName() : "no category");
    manager_->SetCurrentGameCategory(category);
    rider_->ResetPlayer();
    EXPECT_EQ(rider_->PlayerCollider()->size, size * scale);
  }
}

}  // namespace
