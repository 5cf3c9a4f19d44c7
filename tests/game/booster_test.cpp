// The boosters on a real rig: charge and drain, activation, crashes, the bullet time through a
// pause, the ghost across a continue, the nitro's field of view and a vehicle change.
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/render/components.h"
#include "game/race/booster.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_effects.h"
#include "game/race/vehicle_physics.h"
#include "tests/game/race_test_support.h"

using namespace game;

namespace {

class Boosters : public race_test::RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    manager_ = engine::GameObject::Create("ManagerGameplay")->AddComponent<ManagerGameplay>();
    // The manager must not start the race by itself: each test calls StartGameplay when it needs
    // to, and the charge test relies on the race not running.
    manager_->startOnFirstFrame = false;
    rig_ = engine::GameObject::Create("Rig");
    rig_->tag = "Player";
    rig_->AddComponent<engine::BoxCollider>()->isTrigger = true;
    bike_ = rig_->AddComponent<VehiclePhysics>();
    rider_ = rig_->AddComponent<PlayerController>();
    auto* safety = engine::GameObject::Create("Safety", &rig_->transform());
    rider_->safetyCollider = safety->AddComponent<engine::BoxCollider>();
    auto* camera = engine::GameObject::Create("Camera", &rig_->transform());
    effects_ = rig_->AddComponent<VehicleEffects>();
    effects_->worldCamera = camera->AddComponent<engine::Camera>();
    auto* model = engine::GameObject::Create("Model", &rig_->transform());
    renderer_ = model->AddComponent<engine::MeshRenderer>();
    // Kept so that a test can check by pointer that the renderer gets this same material back when
    // a ghost ends.
    original_ = std::make_shared<engine::Material>();
    renderer_->SetSharedMaterial(original_);
    rider_->AddRenderer(renderer_);
    // The services are shared by the whole process, so they are reset before the hooks go in. The
    // hooks record mixer calls and event names in the order they arrive, which lets a test compare
    // the full sequence.
    auto& s = BoosterServices::Get();
    s = BoosterServices{};
    s.musicActive = [] { return true; };
    // With sound off the bullet time must leave the "Sound" level alone, so only three parameters
    // are expected in its test.
    s.soundActive = [] { return false; };
    // The value is written in tenths as a whole number to keep the text exact: -10 becomes
    // "Music=-100" and 0.5 becomes "MusicPitch=5".
    s.setMixerParameter = [this](const std::string& p, float v) {
      mixer_.push_back(p + "=" + std::to_string(int(v * 10)));
    };
    s.recoverMixerParameter = [this](const std::string& p) { mixer_.push_back(p + " back"); };
    s.logEvent = [this](const std::string& name, const auto&) { events_.push_back(name); };
    Step();
  }
  void TearDown() override {
    // The hooks hold a pointer to this fixture, so they must go before it does. The time scale is
    // global too, and a test that stops in the middle of a bullet time would leave it at 0.1.
    BoosterServices::Get() = BoosterServices{};
    engine::Time::setTimeScale(1.f);
    RaceFixture::TearDown();
  }

  // Installs a booster of the kind its data type stands for, in place of the one before. The data
  // lives only for this call, so the tests rely on InstallBooster taking what it needs before it
  // returns.
  template <class D>
  Booster* Install() {
    D data;
    rider_->InstallBooster(&data);
    return rider_->booster();
  }
  // Moves the rig along z in one jump without stepping a frame; the booster notices the distance
  // at its next update.
  void Drive(float metres) {
    glm::vec3 p = rig_->transform().position();
    rig_->transform().SetPosition(p + glm::vec3(0.f, 0.f, metres));
  }

  ManagerGameplay* manager_ = nullptr;
  engine::GameObject* rig_ = nullptr;
  VehiclePhysics* bike_ = nullptr;
  PlayerController* rider_ = nullptr;
  VehicleEffects* effects_ = nullptr;
  engine::MeshRenderer* renderer_ = nullptr;
  std::shared_ptr<engine::Material> original_;
  std::vector<std::string> mixer_;
  std::vector<std::string> events_;
};

TEST_F(Boosters, ChargeFillsWithDistanceAndOvertakesAndStopsAtOne) {
  Booster* b = Install<BoosterNitroData>();
  ASSERT_TRUE(b);
  int maxFills = 0;
  engine::Subscription sub = b->OnMaxFill.Subscribe([&] { ++maxFills; });
  struct Case {
    float metres;
    int overtakes;
    float fill;
    int maxFills;
  };
  const Case cases[] = {
      {500.f, 0, 0.5f, 0},   // 0.1 per 100 m
      {-300.f, 0, 0.5f, 0},  // put back: no loss
      {300.f, 2, 0.85f, 0},  // the way back gains nothing, overtakes +0.025 each
      {1000.f, 0, 1.f, 1},   // overshoot stores 1, full once
      {100.f, 3, 1.f, 1},    // full: nothing more, no second OnMaxFill
  };
  // The rows build on one another, since position and charge carry over. The update is called by
  // hand so that exactly one follows each move, and the overtakes are raised after it.
  for (const Case& c : cases) {
    Drive(c.metres);
    b->CustomUpdate(1.f / 60.f);
    for (int i = 0; i < c.overtakes; ++i) rider_->overtakeLeft.Raise();
    EXPECT_NEAR(b->Fill(), c.fill, 1e-5f) << "after " << c.metres << " m";
    EXPECT_EQ(maxFills, c.maxFills);
  }
  EXPECT_TRUE(events_.empty()) << "no power_up_charged while the race is not running";
}

TEST_F(Boosters, ActivationNeedsTheRaceAFullChargeAndAnInactiveBooster) {
  Booster* b = Install<BoosterGhostModeData>();
  // Added before the race starts, so the booster is just short of full when the first activation
  // is tried.
  b->AddEnergy(0.9999f);
  manager_->StartGameplay(true);
  b->ActivateBooster();
  EXPECT_FALSE(b->IsActive()) << "0.9999 is not full";
  b->SetMaxFill();  // a rewarded fill
  EXPECT_EQ(events_, (std::vector<std::string>{"power_up_charged"}));
  b->ActivateBooster();
  EXPECT_TRUE(b->IsActive());
  EXPECT_EQ(rider_->boosterActivationCount, 1);
  EXPECT_EQ(rider_->InvulnerabilityCounter(), 1);

  // Refilled while active (an overtake, a rewarded fill): no second activation, no second share.
  b->SetMaxFill();
  // The charge is full again, so only the active state can refuse this call. The event list below
  // shows that refilling doesn't report a second power_up_charged either.
  b->ActivateBooster();
  EXPECT_EQ(rider_->boosterActivationCount, 1);
  EXPECT_EQ(rider_->InvulnerabilityCounter(), 1);
  EXPECT_EQ(events_, (std::vector<std::string>{"power_up_charged", "power_up_activated"}));

  // At 60 frames a second, 7.5 s are 450 frames; the other 30 are a margin.
  Step(450 + 30);  // the ghost's 7.5 s, from the refilled charge
  EXPECT_FALSE(b->IsActive());
  EXPECT_EQ(rider_->InvulnerabilityCounter(), 0);
  EXPECT_FALSE(rider_->IsInvulnerable());
  EXPECT_EQ(renderer_->sharedMaterial(), original_);
}

TEST_F(Boosters, DrainTakesLifeTimeOfRealTimeUnderSlowMotionAndFreezesWhileStopped) {
  Booster* b = Install<BoosterBulletTimeData>();
  manager_->StartGameplay(true);
  b->SetMaxFill();
  b->ActivateBooster();
  // Game time now runs at a tenth of its speed. A drain that followed it would lose only about
  // 0.05 in the next 225 frames instead of half.
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
  Step(225);  // 3.75 s of real time
  EXPECT_NEAR(b->Fill(), 0.5f, 0.01f);
  manager_->StopGameplay();
  // Ten seconds, more than the whole life time, so a drain that kept running while stopped would
  // have emptied the charge.
  Step(600);
  EXPECT_NEAR(b->Fill(), 0.5f, 0.01f) << "the drain stands still with the race";
  manager_->StartGameplay(false);
  // The race has run for 225 + 220 = 445 frames of the 450, so the booster is still active. The
  // ten frames after that take it past the end.
  Step(220);
  EXPECT_TRUE(b->IsActive());
  Step(10);
  EXPECT_FALSE(b->IsActive());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
}

TEST_F(Boosters, BulletTimeIsLiftedWhileThePauseIsOpenAndComesBackOnResume) {
  Booster* b = Install<BoosterBulletTimeData>();
  // The cast relies on Install having been given the bullet time's data type just above.
  auto* bt = static_cast<BoosterBulletTime*>(b);
  manager_->StartGameplay(true);
  b->SetMaxFill();
  b->ActivateBooster();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
  EXPECT_FLOAT_EQ(bike_->BoosterTimeMod(), 0.3f);
  EXPECT_EQ(mixer_, (std::vector<std::string>{"Music=-100", "MusicPitch=5", "SoundPitch=5"}))
      << "Sound is off, so it is left alone";

  mixer_.clear();
  manager_->StopGameplay();  // the pause screen
  // The effect and the active state are separate: the pause takes the effect off, while the
  // booster stays active so that it can be put back.
  EXPECT_FALSE(bt->EffectApplied());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
  EXPECT_FLOAT_EQ(bike_->BoosterTimeMod(), 1.f);
  EXPECT_EQ(mixer_, (std::vector<std::string>{"Music back", "MusicPitch back", "SoundPitch back"}));
  EXPECT_TRUE(b->IsActive());

  mixer_.clear();
  manager_->StartGameplay(false);  // resume
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.1f);
  // All three parameters are set again, as in the first activation, because the pause had
  // recovered them.
  EXPECT_EQ(mixer_.size(), 3u);

  // A crash while active ends it once and empties the charge; one while charging keeps it.
  bike_->VehicleCrash.Raise();
  EXPECT_FALSE(b->IsActive());
  EXPECT_EQ(b->Fill(), 0.f);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.f);
  // The charge was emptied by the crash, so the race is started again and 0.4 added to test a
  // crash during charging.
  manager_->StartGameplay(false);
  b->AddEnergy(0.4f);
  bike_->VehicleCrash.Raise();
  EXPECT_NEAR(b->Fill(), 0.4f, 1e-6f);
}

TEST_F(Boosters, AGhostStaysProtectedAcrossAContinueAndTheCountEndsAtZero) {
  Booster* b = Install<BoosterGhostModeData>();
  manager_->StartGameplay(true);
  b->SetMaxFill();
  b->ActivateBooster();
  EXPECT_TRUE(rider_->IsInvulnerable());
  // Stop and continue while the ghost is active. The ghost and the blink then protect together,
  // but only the ghost is counted in InvulnerabilityCounter.
  manager_->StopGameplay();
  manager_->ResurrectPlayer();  // a continue: a fresh 5 s blink
  EXPECT_TRUE(rider_->Blinking());
  EXPECT_EQ(rider_->InvulnerabilityCounter(), 1) << "the continue leaves the ghost's share alone";
  Step(450 + 30);  // ghost over (7.5 s), blink over (5 s)
  EXPECT_FALSE(b->IsActive());
  EXPECT_FALSE(rider_->Blinking());
  EXPECT_EQ(rider_->InvulnerabilityCounter(), 0);
  // Both kinds of protection have to be over: a count that was raised twice or lowered once too
  // often would show here or with the next ghost.
  EXPECT_FALSE(rider_->IsInvulnerable());
  // The next ghost protects again.
  b->SetMaxFill();
  b->ActivateBooster();
  EXPECT_TRUE(rider_->IsInvulnerable());
}

TEST_F(Boosters, NitroFieldOfViewRisesAndACrashReturnsItFromWhereItWas) {
  Booster* b = Install<BoosterNitroData>();
  manager_->StartGameplay(true);
  b->SetMaxFill();
  b->ActivateBooster();
  EXPECT_FLOAT_EQ(bike_->BoosterMultiplier(), 3.f);
  Step(36);  // 0.6 s: the peak
  EXPECT_NEAR(effects_->fovExtra, 30.f, 0.5f);
  Step(24);  // 1 s in: on the way back
  // The cancel has to start from this value. The range of 20 to 30 confirms that the field of view
  // is past its peak but still well raised when the crash comes.
  const float reached = effects_->fovExtra;
  EXPECT_LT(reached, 30.f);
  EXPECT_GT(reached, 20.f);
  bike_->VehicleCrash.Raise();
  EXPECT_FLOAT_EQ(bike_->BoosterMultiplier(), 1.f);
  Step(45);  // half of the 1.5 s cancel
  EXPECT_LT(effects_->fovExtra, reached);
  EXPECT_GT(effects_->fovExtra, 0.f);
  // Together 95 frames, just past the 90 that 1.5 s take.
  Step(50);
  EXPECT_NEAR(effects_->fovExtra, 0.f, 1e-3f);
}

TEST_F(Boosters, AVehicleChangeEndsAndDestroysTheOldBooster) {
  Booster* ghost = Install<BoosterGhostModeData>();
  manager_->StartGameplay(true);
  ghost->SetMaxFill();
  ghost->ActivateBooster();
  // A reference that turns false once its booster has been destroyed; the raw pointer can't tell
  // and must not be used after the change.
  engine::Ref<Booster> old(ghost);
  // The change ends the old booster at once, giving back its share of invulnerability and the
  // material, but the object itself is gone only after the next step.
  Booster* nitro = Install<BoosterNitroData>();
  EXPECT_EQ(rider_->InvulnerabilityCounter(), 0) << "the old ghost ended";
  EXPECT_EQ(renderer_->sharedMaterial(), original_);
  EXPECT_EQ(nitro->GetBoosterType(), "BoosterNitro");
  // Compares addresses: the rider must hand out the new booster's own event, so that subscribers
  // don't attach to the old one.
  EXPECT_EQ(rider_->BoosterOnActivate(), &nitro->OnActivate);
  Step();
  EXPECT_FALSE(old) << "the old booster is gone";
  // Null data removes the booster without a replacement; its event must then read as null as well.
  rider_->InstallBooster(static_cast<const BoosterData*>(nullptr));
  EXPECT_EQ(rider_->booster(), nullptr);
  EXPECT_EQ(rider_->BoosterOnActivate(), nullptr);
}

}  // namespace
