// What the rider shows and sounds like: the field of view and the handlebar against speed, the
// shade on the bike, and the engine sound's envelope over engine speed and gear changes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/render/components.h"
#include "game/race/moto_sound_controller.h"
#include "game/race/vehicle_effects.h"
#include "game/race/vehicle_physics.h"
#include "game/world/world_links.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Feeds chosen speeds, engine speeds and gears to the bike's effects and sound, and compares the
// result with worked values. Presentation builds a rig with VehicleEffects and two cameras, and
// EngineSound adds a MotoSoundController with four recordings. Tests write the bike's fields
// directly and then call the step or check under test. SoundStep takes the game time as an
// argument, and the tests carry it forward themselves because the gear-change envelope is measured
// from the moment of the shift. WorldLinks is shared state, so TearDown clears it.
class Presentation : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    rig_ = engine::GameObject::Create("Rig");
    bike_ = rig_->AddComponent<VehiclePhysics>();
    auto* cam = engine::GameObject::Create("Camera", &rig_->transform());
    effects_ = rig_->AddComponent<VehicleEffects>();
    effects_->worldCamera = cam->AddComponent<engine::Camera>();
    auto* player = engine::GameObject::Create("PlayerCamera", &rig_->transform());
    effects_->playerCamera = player->AddComponent<engine::Camera>();
    Step();
  }
  void TearDown() override {
    engine::World::Clear();
    WorldLinks::Get() = {};
    EngineFixture::TearDown();
  }
  engine::GameObject* rig_ = nullptr;
  VehiclePhysics* bike_ = nullptr;
  VehicleEffects* effects_ = nullptr;
};

// Speed maps linearly from 20 to 190 km/h and is clamped outside: 105 km/h is halfway, so the
// world camera gets 40 + 45 / 2 = 62.5 and the player camera 60 + 10 / 2 = 65. The nitro extra is
// added in full to the first and by half to the second, so 30 gives 115 and 85 at top speed.
TEST_F(Presentation, FieldOfViewFollowsSpeedWithTheNitrosExtra) {
  struct Case {
    float kmh, extra, world, player;
  };
  const Case cases[] = {
      {0.f, 0.f, 40.f, 60.f},   {20.f, 0.f, 40.f, 60.f},    {105.f, 0.f, 62.5f, 65.f}, {190.f, 0.f, 85.f, 70.f},
      {300.f, 0.f, 85.f, 70.f}, {190.f, 30.f, 115.f, 85.f}, {20.f, 30.f, 70.f, 75.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kmh);
    effects_->fovExtra = c.extra;
    bike_->speedKmh = c.kmh;
    // One step must reach the expected value, so no easing over several frames is allowed here.
    effects_->EffectsStep(1.f / 60.f);
    EXPECT_NEAR(effects_->worldCamera->fieldOfView, c.world, 1e-4f);
    EXPECT_NEAR(effects_->playerCamera->fieldOfView, c.player, 1e-4f);
  }
}

// The lateral input is cut towards zero to a multiple of 0.2, then multiplied by 10 degrees and by
// speed / 100, capped at 1. So -0.81 becomes -0.8 and gives -8 degrees at 100 km/h, and 150 km/h
// turns no further than 100.
TEST_F(Presentation, TheHandlebarTurnsInStepsScaledBySpeed) {
  struct Case {
    float lateral, kmh, degrees;
  };
  const Case cases[] = {
      {0.39f, 100.f, 2.f},                         // one step of five: 0.2 of 10 degrees
      {0.39f, 50.f, 1.f},                          // half the speed range
      {0.39f, 0.f, 0.f},                           // standing: straight
      {-0.81f, 100.f, -8.f},                       // four steps to the left
      {1.f, 150.f, 10.f},    {0.19f, 100.f, 0.f},  // below the first step
  };
  for (const Case& c : cases)
    EXPECT_NEAR(effects_->HandlebarTargetAngle(c.lateral, c.kmh), c.degrees, 1e-4f) << c.lateral;
}

TEST_F(Presentation, ShadeDarkensTheBikeWithSpeedAndNeverAtStandstill) {
  auto* model = engine::GameObject::Create("Model", &rig_->transform());
  auto* r = model->AddComponent<engine::MeshRenderer>();
  (void)r;
  // A roof over the bike, towards a sun straight above.
  auto* roof = engine::GameObject::Create("Roof");
  roof->transform().SetPosition({0.f, 10.f, 0.f});
  roof->AddComponent<engine::BoxCollider>()->size = {20.f, 1.f, 20.f};
  engine::Physics::SyncTransforms();
  // This is the direction the light travels, straight down, so the way to the sun leads up through
  // the roof.
  WorldLinks::Get().sunForward = [] { return std::optional<glm::vec3>(glm::vec3(0.f, -1.f, 0.f)); };
  bike_->speed = 0.f;
  Step(30);
  effects_->CheckShadow(false);
  EXPECT_FLOAT_EQ(effects_->LightExposure(), 1.f) << "standing still: no change";
  bike_->speed = 20.f;
  // While moving, one check darkens the bike only part of the way; the check with true goes
  // straight to 0.
  effects_->CheckShadow(false);
  EXPECT_LT(effects_->LightExposure(), 1.f);
  EXPECT_GT(effects_->LightExposure(), 0.f);
  effects_->CheckShadow(true);
  EXPECT_FLOAT_EQ(effects_->LightExposure(), 0.f) << "a reset takes the shade at once";
}

class EngineSound : public Presentation {
 protected:
  void SetUp() override {
    Presentation::SetUp();
    sound_ = rig_->AddComponent<MotoSoundController>();
    bike_->minRPM = 1000.f;
    bike_->maxRPM = 9000.f;
    std::vector<std::shared_ptr<engine::AudioClip>> clips;
    // Each clip is 4800 mono samples at 48000 Hz, a tenth of a second at a constant level.
    for (int i = 0; i < 4; ++i)
      clips.push_back(engine::AudioClip::FromSamples(std::vector<float>(4800, 0.1f), 1, 48000));
    sound_->SetVehicleSound(clips, {1500, 3500, 6500, 9000});
  }
  // Adds up the volumes set on the sources, not the audio they produce, so the result does not
  // depend on playback.
  float Loudness() const {
    float sum = 0.f;
    for (auto& s : sound_->Sources()) sum += s->Volume();
    return sum;
  }
  // Runs `seconds` at `rpm` in `gear`, from game time `t`.
  float Run(float& t, float seconds, float rpm, int gear) {
    // The gear is written before the first step, so a shift happens at time t. Afterwards t is one
    // frame past the last step, ready for the next run.
    bike_->rpm = rpm;
    bike_->gearIndex = gear;
    for (int i = 0; i < int(seconds * 60.f); ++i) {
      sound_->SoundStep(1.f / 60.f, t, false);
      t += 1.f / 60.f;
    }
    return Loudness();
  }
  MotoSoundController* sound_ = nullptr;
};

// After an upshift the envelope is 0 for 0.1 s, jumps to 0.2 and climbs linearly to 1 over 0.3 s.
// At 0.25 s it is halfway up: 0.2 + 0.8 * 0.5 = 0.6.
TEST_F(EngineSound, AnUpshiftCutsTheEngineThenBringsItBackADownshiftDoesNot) {
  float t = 10.f;
  // Two seconds is longer than the 0.4 s a shift takes, so a cut caused by entering gear 2 here is
  // over before the level is read.
  const float steady = Run(t, 2.f, 5000.f, 2);
  ASSERT_GT(steady, 0.1f);
  struct Case {
    float seconds;
    int gear;
    // The two bounds are averaged and compared with a tolerance of 0.011, so 0.59 and 0.61 stand
    // for 0.6.
    float envelopeMin, envelopeMax;
  };
  // Upshift at t; the envelope over the following frames.
  bike_->gearIndex = 3;
  const float shift = t;
  sound_->SoundStep(1.f / 60.f, t, false);
  const Case cases[] = {
      {0.f, 3, 0.f, 0.f},        // silent right after
      {0.09f, 3, 0.f, 0.f},      // still within 0.1 s
      {0.1f, 3, 0.2f, 0.21f},    // back at 20 %
      {0.25f, 3, 0.59f, 0.61f},  // halfway through the 0.3 s recovery
      {0.4f, 3, 1.f, 1.f},       // full
      {2.f, 3, 1.f, 1.f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(sound_->Envelope(shift + c.seconds), (c.envelopeMin + c.envelopeMax) / 2.f, 0.011f) << c.seconds;
  EXPECT_EQ(Loudness(), 0.f) << "the gap silences every recording";
  // Starts one frame after the shift, because the step at the shift itself has already been run.
  float at = shift + 1.f / 60.f;
  Run(at, 1.f, 5000.f, 3);
  EXPECT_NEAR(Loudness(), steady, 0.05f) << "back to full after the recovery";
  const float before = Loudness();
  Run(at, 0.2f, 5000.f, 1);  // a downshift
  EXPECT_NEAR(Loudness(), before, 0.02f) << "a downshift keeps the sound";
}

TEST_F(EngineSound, TheWindowFollowsTheEngineSpeedAndThePitchRisesWithIt) {
  // A sweep up the engine's range: the leading recording moves up and never back, from the
  // lowest at the bottom to the highest at the top, and the pitch rises all the way.
  float t = 0.f;
  int lastLoudest = -1;
  float lastPitch = 0.f;
  // Multiples of 500 are exact in a float, so the loop does reach 9000. The gear stays at 1
  // throughout, which keeps upshift cuts out of the sweep.
  for (float rpm = 1500.f; rpm <= 9000.f; rpm += 500.f) {
    Run(t, 3.f, rpm, 1);
    int loudest = 0;
    for (size_t i = 0; i < sound_->Sources().size(); ++i) {
      EXPECT_TRUE(std::isfinite(sound_->Sources()[i]->Volume()));
      // The strict comparison gives a tie to the lower recording.
      if (sound_->Sources()[i]->Volume() > sound_->Sources()[size_t(loudest)]->Volume()) loudest = int(i);
    }
    EXPECT_GE(loudest, lastLoudest) << rpm;
    if (rpm == 1500.f) {
      EXPECT_EQ(loudest, 0);
    }
    lastLoudest = loudest;
    const float pitch = sound_->Sources()[0]->Pitch();
    EXPECT_GT(pitch, lastPitch) << rpm;
    lastPitch = pitch;
  }
  EXPECT_EQ(lastLoudest, 3) << "the top recording leads at the top engine speed";
  EXPECT_NEAR(lastPitch, 1.1f, 0.02f) << "the top pitch at the top engine speed";
}

TEST_F(EngineSound, TheSteeringKeysLowerThePitchAndListsThatDoNotFitAreRefused) {
  bike_->rpm = 9000.f;
  for (int i = 0; i < 600; ++i) sound_->SoundStep(1.f / 60.f, float(i) / 60.f, true);
  EXPECT_NEAR(sound_->CurrentLateralPitchMultiplier(), 0.7f, 1e-3f);
  // The pitch runs from 0.4 to the top pitch times the steering multiplier. At 9000 rpm the 0.4
  // cancels out, leaving 1.1 * 0.7 = 0.77.
  EXPECT_NEAR(sound_->Sources()[0]->Pitch(), 0.4f + (1.1f * 0.7f - 0.4f), 0.01f);
  // Time goes on from the 10 s that the 600 steps above used up.
  for (int i = 0; i < 600; ++i) sound_->SoundStep(1.f / 60.f, 10.f + float(i) / 60.f, false);
  EXPECT_NEAR(sound_->CurrentLateralPitchMultiplier(), 1.f, 1e-3f);

  auto clip = engine::AudioClip::FromSamples(std::vector<float>(480, 0.1f), 1, 48000);
  // Three clips come with two engine speeds, and those descend, so the lists break both the length
  // and the order rule.
  sound_->SetVehicleSound({clip, clip, clip}, {1000, 500});  // too few, not ascending
  EXPECT_FALSE(sound_->ListsValid());
  EXPECT_EQ(sound_->Sources().size(), 3u) << "the surplus of the four sources is trimmed";
  float t = 0.f;
  EXPECT_EQ(Run(t, 1.f, 5000.f, 1), 0.f) << "refused lists leave the engine silent";
}

}  // namespace
