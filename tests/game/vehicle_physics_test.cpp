// The bike's own integration: single steps against the drivetrain rules, the road bound, the
// speed floor's ramp and the set-up and reset operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "game/race/vehicle_physics.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Plain fields that the tests set directly; the bike reads them through the interface, as it would
// a real controller.
struct FakeInput : VehicleInputSource {
  bool accelerate = false;
  bool brake = false;
  float lateral = 0.f;
  bool Accelerate() const override { return accelerate; }
  bool Brake() const override { return brake; }
  float LateralMovement() const override { return lateral; }
};

class VehiclePhysicsTest : public ::testing::Test {
 protected:
  // Clock and links are static and shared by all tests, so both are reset before the bike is
  // created. The input source is set by hand because the rig carries no input component, and the
  // frame of 0 s runs Start without moving anything.
  void SetUp() override {
    engine::Time::Reset();
    VehiclePhysics::links = {};
    go_ = engine::GameObject::Create("Rig");
    bike_ = go_->AddComponent<VehiclePhysics>();
    bike_->SetInputSource(&input_);
    Frame(0.f);  // runs Start
  }
  // The links are cleared here too, since a test may have stored lambdas that refer to its local
  // variables.
  void TearDown() override {
    engine::World::Clear();
    engine::Routines::Reset();
    engine::Time::Reset();
    VehiclePhysics::links = {};
  }
  // One engine frame of `realDt` seconds at the current time scale.
  void Frame(float realDt) {
    engine::Time::BeginFrame(realDt, 0.0);
    engine::World::Update();
  }
  // A bike rolling forward at `v` m/s with the pedals of the previous frame set.
  void Rolling(float v, bool throttle, bool brake) {
    // Velocity, speed and wheel rotation describe the same motion and must agree, or the step
    // would begin with wheels that do not match the road speed.
    bike_->velocity = {0.f, 0.f, v};
    bike_->speed = v;
    bike_->wheelAngularVelocity = v / bike_->wheelRadius;
    // Sets the stored pedals as well as the input source. A direct LongitudinalStep uses the
    // stored ones, while a full Tick also reads the input and would otherwise overwrite them.
    bike_->throttle = throttle;
    bike_->brake = brake;
    input_.accelerate = throttle;
    input_.brake = brake;
  }
  // The force that slows the bike: air drag k v² plus a rolling part 30 k v. The two are equal at
  // 30 m/s, where each is 900 k; at 40 m/s the sum is 1600 k + 1200 k = 2800 k.
  float Resistance(float v) const {
    float k = 0.5f * bike_->frictionCoefficient * bike_->frontalArea * bike_->airDensity;
    return k * v * v + 30.f * k * v;
  }

  FakeInput input_;
  engine::GameObject* go_ = nullptr;
  VehiclePhysics* bike_ = nullptr;
};

TEST_F(VehiclePhysicsTest, ConstructorDefaults) {
  EXPECT_EQ(bike_->mass, 188.f);
  EXPECT_EQ(bike_->brakeTorque, 6000.f);
  EXPECT_EQ(bike_->gearRatios.size(), 6u);
  EXPECT_EQ(bike_->minSpeedKmh, 20.f);
  EXPECT_EQ(bike_->lateralThrottleSpeed, 2.f);
  // Traffic defaults with no rider collider: 2.85 m x 4 lanes / 2.
  EXPECT_FLOAT_EQ(bike_->MaxLateralOffset(), 5.7f);
  EXPECT_EQ(VehiclePhysics::Instance(), bike_);
}

// One longitudinal step per case, each showing one rule of the drivetrain.
TEST_F(VehiclePhysicsTest, SingleStepTable) {
  struct Case {
    std::string name;
    std::function<void()> check;
  };
  const float dt = 0.02f;
  // The lambdas read bike_ through the fixture when they run, not when the table is built, so each
  // works on the bike that SetUp has just created for it.
  std::vector<Case> cases = {
      {"paused: nothing moves, speed kept",
       [&] {
         Rolling(20.f, true, false);
         bike_->EnableVehicle(false);
         // Set before BeginFrame so that this frame already has a delta of 0.
         engine::Time::setTimeScale(0.f);
         engine::Time::BeginFrame(dt, 0.0);
         bike_->Tick();
         EXPECT_EQ(bike_->position.z, 0.f);
         EXPECT_EQ(bike_->speed, 20.f);
       }},
      {"disabled: nothing moves",
       [&] {
         Rolling(20.f, true, false);
         bike_->DisableVehicle();
         engine::Time::BeginFrame(dt, 0.0);
         bike_->Tick();
         EXPECT_EQ(bike_->position.z, 0.f);
       }},
      {"slow motion: the bike runs on the real frame time x the booster's time factor",
       [&] {
         Rolling(30.f, false, false);
         bike_->EnableVehicle(false);
         engine::Time::setTimeScale(0.1f);
         bike_->SetBoosterTimeMod(0.3f);
         engine::Time::BeginFrame(0.1f, 0.0);
         bike_->Tick();
         // The frame's delta is 0.1 s x 0.1 = 0.01 s. Dividing by the time scale recovers the real
         // 0.1 s, and the booster's factor 0.3 makes it 0.03 s.
         const float h = engine::Time::deltaTime() / 0.1f * 0.3f;  // 0.03 s, not 0.01 s or 0.1 s
         EXPECT_NEAR(h, 0.03f, 1e-6f);
         // No pedal is held and no booster multiplier is set, so the resistance counts three
         // times.
         float v1 = 30.f + (-3.f * Resistance(30.f)) / bike_->mass * h;
         EXPECT_FLOAT_EQ(bike_->velocity.z, v1);
         EXPECT_EQ(bike_->position.z, bike_->velocity.z * h) << "the new velocity moves the position";
       }},
      {"throttle and brake: the throttle drives, the brake only stops the tripling",
       [&] {
         bike_->minTorque = 10.f;  // at the limiter (empty curve: 0) the drive is below the resistance
         Rolling(80.f, true, true);
         bike_->LongitudinalStep(dt);
         float braked = bike_->longitudinalForce;
         EXPECT_GT(bike_->engineTorque, 0.f);
         // With the brake torque applied the force would lie below -brakeTorque. Staying above it
         // shows that the held throttle keeps the brake out of the sum.
         EXPECT_GT(braked, -bike_->brakeTorque);
         EXPECT_LT(braked, 0.f);
         // The first step may have changed gear and engine speed, so both are put back. Now the
         // two steps differ only in the brake, and their forces can be compared exactly.
         bike_->gearIndex = 0;
         bike_->rpm = 0.f;
         Rolling(80.f, true, false);
         bike_->LongitudinalStep(dt);
         EXPECT_EQ(bike_->longitudinalForce, braked * 3.f);
       }},
      {"coasting: resistance x3 without booster, x1 under the nitro",
       [&] {
         Rolling(40.f, false, false);
         bike_->LongitudinalStep(dt);
         EXPECT_EQ(bike_->engineTorque, 0.f);
         EXPECT_EQ(bike_->longitudinalForce, -Resistance(40.f) * 3.f);
         // The step above has slowed the bike, so it is set rolling again; otherwise the
         // resistance would no longer be the one for 40 m/s.
         Rolling(40.f, false, false);
         bike_->SetBoosterMultiplier(3.f);
         bike_->LongitudinalStep(dt);
         EXPECT_EQ(bike_->longitudinalForce, -Resistance(40.f));
       }},
      {"brake alone is a plain force, never tripled",
       [&] {
         Rolling(40.f, false, true);
         bike_->LongitudinalStep(dt);
         EXPECT_EQ(bike_->longitudinalForce, -bike_->brakeTorque - Resistance(40.f));
       }},
      {"floor: acts one step after the speed fell below it",
       [&] {
         bike_->minSpeedKmh = 36.f;  // 10 m/s
         // The argument false puts the floor in force at once, without the ramp, so a single step
         // can show its effect.
         bike_->EnableVehicle(false);
         Rolling(9.f, false, false);
         bike_->LongitudinalStep(dt);
         // The position moves before the floor lifts the velocity, so this step covers less than 9
         // x 0.02 = 0.18 m. The next one starts from 10 m/s and covers almost 0.2 m.
         EXPECT_LT(bike_->position.z, 9.f * dt) << "this step still moves at the slowed speed";
         EXPECT_FLOAT_EQ(bike_->velocity.z, 10.f);
         float z = bike_->position.z;
         bike_->LongitudinalStep(dt);
         EXPECT_GT(bike_->position.z - z, 9.9f * dt);
       }},
      {"floor: not while the throttle is held",
       [&] {
         bike_->minSpeedKmh = 36.f;
         bike_->EnableVehicle(false);
         Rolling(2.f, true, false);
         bike_->LongitudinalStep(dt);
         EXPECT_LT(bike_->velocity.z, 3.f);
       }},
      {"braking stops at the floor, not below",
       [&] {
         bike_->minSpeedKmh = 36.f;
         bike_->EnableVehicle(false);
         Rolling(12.f, false, true);
         // One braking step takes about 6000 / 188 x 0.02 = 0.64 m/s off, and the floor then
         // restores 10 m/s. The speed therefore settles a little around the floor, which the
         // bounds 9 and 10.5 allow for.
         for (int i = 0; i < 200; ++i) bike_->LongitudinalStep(dt);
         EXPECT_GT(bike_->speed, 9.f);
         EXPECT_LT(bike_->speed, 10.5f);
       }},
      {"braking with no floor stops the bike, never reverses it",
       [&] {
         bike_->minSpeedKmh = 0.f;
         bike_->EnableVehicle(false);
         Rolling(1.f, false, true);
         float z = 0.f;
         for (int i = 0; i < 100; ++i) {
           // At 0.1 s a braking step could take off about 3.2 m/s, more than the 1 m/s the bike
           // has. The velocity must be held at zero for it not to roll backwards.
           bike_->LongitudinalStep(0.1f);
           EXPECT_GE(bike_->velocity.z, 0.f);
           EXPECT_GE(bike_->position.z, z);
           z = bike_->position.z;
         }
         EXPECT_EQ(bike_->speed, 0.f);
       }},
      {"at most one shift per step, and only up to the last gear",
       [&] {
         bike_->rpmAtMaxPower = 5000.f;
         bike_->rpmAtMaxTorque = 1000.f;
         // Well above rpmAtMaxPower, which calls for a higher gear. The step works out the engine
         // speed anew, so the loop below sets it again each time to keep asking for a shift.
         bike_->rpm = 7000.f;
         Rolling(90.f, true, false);
         bike_->LongitudinalStep(dt);
         EXPECT_EQ(bike_->gearIndex, 1);
         for (int i = 0; i < 20; ++i) {
           bike_->rpm = 7000.f;
           bike_->LongitudinalStep(dt);
         }
         // One step plus twenty more ask for 21 shifts, but six gears end at index 5.
         EXPECT_EQ(bike_->gearIndex, 5);
       }},
      {"one gear: the index stays 0 both ways",
       [&] {
         bike_->gearRatios = {2.f};
         bike_->rpmAtMaxPower = 3000.f;
         bike_->rpmAtMaxTorque = 2000.f;
         // Above the upshift limit first, and below the downshift limit further down, so both
         // directions are asked for and both must leave the only index alone.
         bike_->rpm = 6000.f;
         Rolling(50.f, true, false);
         bike_->LongitudinalStep(dt);
         EXPECT_EQ(bike_->gearIndex, 0);
         bike_->rpm = 0.f;
         bike_->LongitudinalStep(dt);
         EXPECT_EQ(bike_->gearIndex, 0);
       }},
      {"minRPM equal to maxRPM reads the torque curve at 0",
       [&] {
         bike_->torqueCurve = engine::AnimationCurve::Linear(0.f, 0.25f, 1.f, 1.f);
         // With an empty range the position on the curve would be a division by zero. Read at 0
         // the curve gives 0.25, so the torque is 100 + 400 x 0.25 = 200; read at 1 it would be
         // 500.
         bike_->minRPM = bike_->maxRPM = 4000.f;
         Rolling(30.f, true, false);
         bike_->LongitudinalStep(dt);
         EXPECT_FLOAT_EQ(bike_->engineTorque, 100.f + 400.f * 0.25f);
         EXPECT_EQ(bike_->rpm, 4000.f);
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework runs these only once per test, so they are called by hand to give each
    // case a new bike, clock and input wiring.
    TearDown();
    SetUp();
    c.check();
  }
}

// The time factor is held between 0 and 1, the two multipliers at 0 or more.
TEST_F(VehiclePhysicsTest, BoosterSettersClamp) {
  bike_->SetBoosterTimeMod(2.f);
  EXPECT_EQ(bike_->BoosterTimeMod(), 1.f);
  bike_->SetBoosterTimeMod(-1.f);
  EXPECT_EQ(bike_->BoosterTimeMod(), 0.f);
  bike_->SetBoosterMultiplier(-1.f);
  EXPECT_EQ(bike_->BoosterMultiplier(), 0.f);
  bike_->SetBoosterLateralMovementMultiplier(-3.f);
  EXPECT_EQ(bike_->BoosterLateralMovementMultiplier(), 0.f);
}

TEST_F(VehiclePhysicsTest, LateralStepStopsExactlyOnTheRoadEdge) {
  // Rebuilds the rig, because the links have to be in place before the bike is created and
  // TearDown clears them. They must be set after this call, not before.
  TearDown();
  VehiclePhysics::links.laneWidth = [] { return 2.85f; };
  VehiclePhysics::links.laneCount = [] { return 4; };
  VehiclePhysics::links.playerColliderWidth = [] { return 0.8f; };
  go_ = engine::GameObject::Create("Rig");
  bike_ = go_->AddComponent<VehiclePhysics>();
  bike_->SetInputSource(&input_);
  Frame(0.f);
  // Half the road less half the rider: 2.85 x 4 / 2 - 0.8 / 2 = 5.7 - 0.4 = 5.3 m.
  const float bound = 2.85f * 4.f * 0.5f - 0.8f * 0.5f;
  EXPECT_FLOAT_EQ(bike_->MaxLateralOffset(), bound);

  bike_->EnableVehicle(false);
  input_.lateral = 1.f;
  bool crossed = false;
  for (int i = 0; i < 600 && !crossed; ++i) {
    float before = bike_->lateralThrottle;
    Frame(1.f / 60.f);
    EXPECT_LE(bike_->position.x, bound);
    // The exact comparison works because a bike that would pass the edge is placed on the bound
    // itself. The loop limit of 600 frames, 10 s, only ends the test if that never happens.
    if (bike_->position.x == bound) {
      crossed = true;
      EXPECT_GT(before, 0.f);
      EXPECT_EQ(bike_->lateralThrottle, 0.f);
      // Only the throttle is cleared at the edge. The steering filter keeps its value, so holding
      // on builds the throttle up again from 0 in the next frame.
      EXPECT_GT(bike_->filteredLateralMovement, 0.5f) << "the filtered steering stays";
      EXPECT_EQ(go_->transform().position().x, bound);
    }
  }
  ASSERT_TRUE(crossed);
  // Holding on starts again from zero throttle and is stopped again.
  Frame(1.f / 60.f);
  EXPECT_EQ(bike_->position.x, bound);
  EXPECT_EQ(bike_->lateralThrottle, 0.f);

  // Steering back: the opposite slide starts at 2.2x the rate.
  input_.lateral = -1.f;
  for (int i = 0; i < 60; ++i) Frame(1.f / 60.f);
  EXPECT_LT(bike_->position.x, bound);
  EXPECT_GE(bike_->position.x, -bound);
}

TEST_F(VehiclePhysicsTest, LateralThrottleFollowsTheSteeringAtItsRate) {
  bike_->EnableVehicle(false);
  input_.lateral = 1.f;
  // The filter and the rate limit keep the throttle below 1 for most of 0.5 s.
  for (int i = 0; i < 15; ++i) Frame(1.f / 60.f);
  EXPECT_GT(bike_->lateralThrottle, 0.f);
  // Fifteen frames are 0.25 s, and at a rate of 2 per second the throttle can reach at most 0.5;
  // the small margin is for rounding.
  EXPECT_LT(bike_->lateralThrottle, 0.5f + 1e-5f);
  EXPECT_GT(bike_->position.x, 0.f);
  for (int i = 0; i < 60; ++i) Frame(1.f / 60.f);
  EXPECT_GT(bike_->lateralThrottle, 0.95f);
  // Reversing the steering: the filtered value changes sign first, then the throttle moves at
  // 2.2x towards it.
  input_.lateral = -1.f;
  // Eight frames follow. At the plain rate the throttle could fall by at most 8 x 2/60 = 0.27, at
  // 2.2 times that rate by 0.59, so a larger drop than 0.27 proves the faster rate.
  float before = bike_->lateralThrottle;
  Frame(1.f / 60.f);
  Frame(1.f / 60.f);
  Frame(1.f / 60.f);
  Frame(1.f / 60.f);
  Frame(1.f / 60.f);
  Frame(1.f / 60.f);
  Frame(1.f / 60.f);
  Frame(1.f / 60.f);
  EXPECT_LT(bike_->lateralThrottle, before - 8.f * (2.f / 60.f)) << "faster than the plain rate";
}

TEST_F(VehiclePhysicsTest, FloorRampsInOverThreeSecondsOfGameTime) {
  bike_->minSpeedKmh = 60.f;
  // The frame's delta has to be set first, because EnableVehicle(true) takes its first ramp step
  // with it.
  engine::Time::BeginFrame(0.5f, 0.0);
  bike_->EnableVehicle(true);
  // The first ramp step runs inside EnableVehicle: (0 + 0.5) / 3 of the target.
  EXPECT_FLOAT_EQ(bike_->actualMinSpeedKmh, 10.f);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(bike_->actualMinSpeedKmh, 20.f);
  // Paused frames do not advance the ramp.
  engine::Time::setTimeScale(0.f);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(bike_->actualMinSpeedKmh, 20.f);
  engine::Time::setTimeScale(1.f);
  for (int i = 0; i < 10; ++i) Frame(0.5f);
  // Ten frames are 5 s, more than the 2 s the ramp still needs, so it must stop exactly at its
  // target.
  EXPECT_EQ(bike_->actualMinSpeedKmh, 60.f);

  // A resurrection puts the floor in force at once, also over a running ramp.
  bike_->minSpeedKmh = 40.f;
  bike_->EnableVehicle(true);
  bike_->EnableVehicle(false);
  EXPECT_EQ(bike_->actualMinSpeedKmh, 40.f);
  // These frames would expose a ramp that kept running after EnableVehicle(false): it would pull
  // the floor below 40 again.
  for (int i = 0; i < 4; ++i) Frame(0.5f);
  EXPECT_EQ(bike_->actualMinSpeedKmh, 40.f);
}

TEST_F(VehiclePhysicsTest, ApplyCopiesTheVehicleAndLogsMissingArguments) {
  testing_support::LogCapture log;
  GarageConfig::PhysicsData data;
  data.mass = 150.f;
  data.gearRatios = {3.f, 2.f};
  // The time to full throttle becomes a rate: 1 / 0.25 s = 4 per second.
  data.timeToMaxLateralThrottle = 0.25f;
  // Differs from the torque passed to Apply, to show that the argument wins over the value in the
  // data.
  data.maxTorque = 999.f;
  // Valid for the default six gears but not for the two copied below, so Apply has to pull it back
  // to the last index, 1.
  bike_->gearIndex = 5;
  VehiclePhysics::Apply(&data, bike_, 210.f, 40.f);
  EXPECT_EQ(bike_->mass, 150.f);
  EXPECT_EQ(bike_->gearRatios, data.gearRatios);
  EXPECT_EQ(bike_->maxTorque, 210.f);
  EXPECT_EQ(bike_->minSpeedKmh, 40.f);
  EXPECT_EQ(bike_->actualMinSpeedKmh, 0.f) << "the floor changes at the next EnableVehicle";
  EXPECT_EQ(bike_->gearIndex, 1) << "the gear stays inside the new list";
  EXPECT_EQ(bike_->lateralThrottleSpeed, 4.f) << "the vehicle's own lateral rate applies";

  VehiclePhysics::Apply(&data, bike_, 100.f);
  EXPECT_EQ(bike_->minSpeedKmh, 40.f) << "no floor given: unchanged";

  VehiclePhysics::Apply(nullptr, bike_, 1.f, 1.f);
  VehiclePhysics::Apply(&data, nullptr, 1.f, 1.f);
  EXPECT_TRUE(log.Contains("Cannot configure vehicle physics because physics data is null."));
  EXPECT_TRUE(log.Contains("Cannot configure vehicle physics because target VehiclePhysics is null."));
  // Still the value from the last complete call: with either argument missing, nothing is applied.
  EXPECT_EQ(bike_->maxTorque, 100.f);
}

TEST_F(VehiclePhysicsTest, ResetPhysicsStopsInPlaceResetVehicleReturnsToOrigin) {
  int resets = 0;
  auto sub = bike_->VehicleReset.Subscribe([&] { ++resets; });
  bike_->EnableVehicle(false);
  input_.accelerate = true;
  input_.lateral = 0.5f;
  for (int i = 0; i < 120; ++i) Frame(1.f / 60.f);
  // Set by hand just before the reset, so that the check below shows them being cleared by
  // ResetPhysics and not by a frame.
  bike_->throttleInput = bike_->brakeInput = true;
  ASSERT_GT(bike_->speed, 0.f);
  glm::vec3 where = bike_->position;

  bike_->ResetPhysics();
  EXPECT_EQ(bike_->speed, 0.f);
  EXPECT_EQ(bike_->velocity, glm::vec3(0.f));
  EXPECT_EQ(bike_->gearIndex, 0);
  EXPECT_EQ(bike_->lateralThrottle, 0.f);
  EXPECT_FALSE(bike_->throttleInput || bike_->brakeInput);
  // Position, the enabled state and the filtered steering survive ResetPhysics; only the motion,
  // the gear and the pedals are cleared.
  EXPECT_EQ(bike_->position, where);
  EXPECT_TRUE(bike_->VehicleEnabled());
  EXPECT_NE(bike_->filteredLateralMovement, 0.f);

  // ResetPhysics has cleared this input, so it is set again to show that ResetVehicle clears it as
  // well.
  bike_->throttleInput = true;
  bike_->ResetVehicle();
  EXPECT_EQ(bike_->position, glm::vec3(0.f));
  EXPECT_EQ(go_->transform().position(), glm::vec3(0.f));
  EXPECT_FALSE(bike_->VehicleEnabled());
  EXPECT_FALSE(bike_->throttleInput);
  EXPECT_EQ(resets, 1);
}

TEST_F(VehiclePhysicsTest, TrafficContactCrashesUnlessInvulnerable) {
  bool invulnerable = false;
  // Captures the flag by reference, so changing the local further down changes what the bike sees
  // without setting the link again.
  VehiclePhysics::links.isInvulnerable = [&] { return invulnerable; };
  VehiclePhysics::links.isTrafficVehicle = [](const engine::Collider& c) {
    return c.gameObject()->CompareTag("Traffic");
  };
  int crashes = 0;
  auto sub = bike_->VehicleCrash.Subscribe([&] { ++crashes; });
  auto* car = engine::GameObject::Create("Car");
  car->tag = "Traffic";
  auto* carBox = car->AddComponent<engine::BoxCollider>();
  auto* cone = engine::GameObject::Create("Cone");
  auto* coneBox = cone->AddComponent<engine::BoxCollider>();

  // The contact handler is called directly, so no collision has to be simulated. The cone lacks
  // the tag and must not count, which leaves one crash after both calls.
  bike_->OnTriggerEnter(*carBox);
  bike_->OnTriggerEnter(*coneBox);
  EXPECT_EQ(crashes, 1);
  invulnerable = true;
  bike_->OnTriggerEnter(*carBox);
  EXPECT_EQ(crashes, 1);
}

TEST_F(VehiclePhysicsTest, ASecondInstanceRemovesItself) {
  auto* other = engine::GameObject::Create("Rig2");
  other->AddComponent<VehiclePhysics>();
  EXPECT_EQ(VehiclePhysics::Instance(), bike_);
  // The surplus object is removed at the end of the frame, together with the component; the
  // instance stays with the first bike throughout.
  engine::World::EndOfFrame();
  EXPECT_EQ(engine::World::Find("Rig2"), nullptr);
  EXPECT_EQ(VehiclePhysics::Instance(), bike_);
}

}  // namespace

namespace {

// The rider's input controller sits on the same object and is found by the bike on its own.
struct InputComponent : engine::Component, VehicleInputSource {
  bool Accelerate() const override { return true; }
  bool Brake() const override { return false; }
  float LateralMovement() const override { return 0.f; }
};

TEST(VehiclePhysicsInput, TakesTheInputSourceOfItsOwnObject) {
  engine::Time::Reset();
  auto* rig = engine::GameObject::Create("Rig");
  // Added before the bike, which looks for a source on its own object as soon as it is created;
  // the check follows with no frame in between.
  auto* input = rig->AddComponent<InputComponent>();
  auto* bike = rig->AddComponent<VehiclePhysics>();
  // The component has two bases, so the cast yields the address of its input part, the one the
  // bike stores.
  EXPECT_EQ(bike->inputController, static_cast<const VehicleInputSource*>(input));
  engine::World::Update();
  bike->EnableVehicle(false);
  engine::Time::BeginFrame(0.1f, 0.0);
  engine::World::Update();
  // The pedals read in one frame drive the step of the next, so the bike needs this second frame
  // to gain speed.
  engine::Time::BeginFrame(0.1f, 0.0);
  engine::World::Update();
  EXPECT_TRUE(bike->throttle);
  EXPECT_GT(bike->speed, 0.f);
  engine::World::Clear();
  engine::Time::Reset();
}

}  // namespace
