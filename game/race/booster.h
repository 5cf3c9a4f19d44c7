#pragma once
// The rider's booster: a charge that fills with the distance driven and with overtakes, fired
// once full, then drained over its life while its effect runs.
//
// Booster is the common part (charge, drain, activation, crash reset, events, sounds, analytics);
// BoosterNitro, BoosterBulletTime and BoosterGhostMode supply the effect through StartBooster and
// EndBooster. The rider makes one booster per vehicle (PlayerController::InstallBooster) as a
// child object of the rig, from the vehicle's record in BoostersConfig (Configure copies it).
//
// Charge (every frame while the race runs; nothing while it is stopped, so the drain and the
// charge pause with the race):
//   - active: Fill -= real frame time / lifeTime (real time, also under slow motion); below 0
//     the booster ends (IsActive false, Fill 0, the distance mark moved to the bike, EndBooster,
//     the deactivation sound);
//   - inactive: the bike's z gain since the last step / distanceToRecoverEnergy x
//     energyRecoveredByDistance (a bike put back at the origin gains nothing, never loses); the
//     charge stops at 1, where SetMaxFill runs.
// An overtake (left or right) adds boosterGainAfterOvertake while Fill < 1, active or not, so an
// active booster lasts 0.025 x lifeTime longer per overtake.
//
// Rules kept for soundness:
//   - A booster that is active cannot be fired again: ActivateBooster needs the race running, a
//     full charge and an inactive booster. A refill while active (an overtake, a rewarded fill)
//     only sets the charge; OnMaxFill and "power_up_charged" are kept for a charge that really
//     makes the booster ready.
//   - EndBooster may run when nothing is running (ResetBooster, destruction, the bullet time's
//     pause): every kind's end is idempotent.
//   - A crash while active runs ResetBooster (effect ended, charge lost); a crash while charging
//     keeps the charge.
//
// Kinds:
//   - Nitro: engine torque x boosterMultiplier, lateral x riderLateralMovementMultiplier, the
//     field of view +extraFovIncrease over fovBoostDuration (out-quad) then back over
//     fovCooldownDuration; ended early, back to 0 over fovCancelDuration from where it was. Its
//     speed lines fade in with the rise and fade out with the return. Its LUT while active.
//   - Bullet time: the world's time scale generalTimeMod, the rider's BoosterTimeMod
//     riderTimeModee, lateral x riderLateralMovementMultiplier, its LUT, and the mixer's "Music"
//     and "Sound" (each only when on) at volumeModifier dB and "MusicPitch" and "SoundPitch" at
//     pitchModifier. The race stopping (pause, menus) lifts all of it; the race resuming applies
//     it again; the charge does not drain in between.
//   - Ghost: the rider's invulnerability share of the boosters (PlayerController::SetInvulnerable),
//     every rider renderer shows the ghost material alone, the rider's HUD canvases hide, its LUT.
//     The end gives every renderer back the materials it had when the ghost started (renderers
//     that joined later, such as the ad phone, are recorded then too).
//
// Looks (the LUT, particles) go through BoosterLook: a generation token counts every start and
// end, so a late fade-out of an earlier activation never clears the particles or the LUT of a
// newer one.
//
// The LUT goes through ManagerAmbience, the field of view and the particles' parent through the
// rig's VehicleEffects, each when it exists. Outside managers (audio, analytics) are reached
// through BoosterServices (tests fill it); an unset hook falls back to ManagerAudio::Instance()
// when there is one, else does nothing; analytics goes through the race's AnalyticsLink
// (race_analytics.h) unless a test fills logEvent.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/core/analytics_params.h"
#include "game/core/config/boosters_config.h"
#include "game/core/config/content_refs.h"

namespace engine {
class Texture;
class Material;
class Renderer;
class ParticleSystem;
}  // namespace engine

namespace game {

class PlayerController;
class VehiclePhysics;
struct RaceReadings;
struct AnalyticsEvent;

// The audio and analytics managers as the boosters reach them; each unset hook does nothing.
struct BoosterServices {
  std::function<void(const AudioClipRef&)> playSound;
  std::function<bool()> musicActive;
  std::function<bool()> soundActive;
  std::function<void(const std::string& parameter, float value)> setMixerParameter;
  std::function<void(const std::string& parameter)> recoverMixerParameter;
  // ManagerAnalytics::LogEvent. Unset: the race's AnalyticsLink (empty: no analytics manager).
  std::function<void(const std::string& name, AnalyticsParams params)> logEvent;

  static BoosterServices& Get() {
    static BoosterServices services;
    return services;
  }
};

class Booster : public engine::Component {
 public:
  engine::Event<> OnMaxFill;
  engine::Event<> OnActivate;

  // Tuning (copied from the vehicle's BoosterData by Configure).
  float distanceToRecoverEnergy = 100.f;
  float energyRecoveredByDistance = 0.1f;
  float lifeTime = 7.5f;
  float boosterGainAfterOvertake = 0.025f;
  AudioClipRef clipFillBooster;
  AudioClipRef clipBoosterActivation;
  AudioClipRef clipBoosterDeactivation;
  TextureRef customLutTexture;
  PrefabRef particlesTemplate;

  float Fill() const { return fill_; }
  bool IsActive() const { return active_; }
  // "BoosterNitro", "BoosterBulletTime" or "BoosterGhostMode".
  virtual std::string_view GetBoosterType() const = 0;  // a literal

  // Takes the tuning of `data` (its kind's fields included) and starts loading its content.
  virtual void Configure(const BoosterData& data);
  // Rides with `rider` (its physics, events, renderers); null: none.
  void Attach(PlayerController* rider);

  void ActivateBooster();
  void SetMaxFill();
  void AddEnergy(float value);
  void ResetBooster();
  // The frame's charge step with the real frame time (Update calls it while the race runs).
  void CustomUpdate(float unscaledDeltaTime);

  // Tests: the look's generation and the loaded assets.
  int LookGeneration() const { return lookGeneration_; }
  const std::shared_ptr<engine::Texture>& Lut() const { return lut_; }
  engine::ParticleSystem* Particles() const;

 protected:
  virtual void StartBooster() = 0;
  virtual void EndBooster() = 0;
  virtual void OnRaceStatusChange(bool) {}

  void Awake() override;
  // Loads its sounds now, not on the frame it fills or fires mid-race.
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

  PlayerController* Rider() const;
  VehiclePhysics* Vehicle() const;
  bool RaceRunning() const;
  float VehicleZ() const;
  void PlaySound(const AudioClipRef& clip) const;
  // Analytics: present, the race's readings with this booster's type, the send.
  bool AnalyticsExists() const;
  // The kept readings of this moment (RaceReadings::Current), with this booster's type.
  const RaceReadings& Readings() const;
  void LogEvent(AnalyticsEvent event) const;
  // The LUT and particles of the current activation; BeginLook bumps the generation.
  int BeginLook(bool playParticles);
  void EndLook();
  bool LookIsCurrent(int generation) const { return generation == lookGeneration_; }
  void StopParticles();

  engine::Ref<PlayerController> rider_;
  float previousZPosition = 0.f;
  std::shared_ptr<engine::Texture> lut_;
  engine::Ref<engine::GameObject> particlesInstance_;

 private:
  void OnOvertake();
  void Subscribe();
  void LoadContent();

  float fill_ = 0.f;
  bool active_ = false;
  bool lookShown_ = false;
  int lookGeneration_ = 0;
  engine::SubscriptionSet subscriptions_;
  engine::AsyncHandle<std::shared_ptr<engine::Texture>> lutHandle_;
};

class BoosterNitro : public Booster {
 public:
  float boosterMultiplier = 3.f;
  float riderLateralMovementMultiplier = 1.1f;
  float extraFovIncrease = 30.f;
  float fovBoostDuration = 0.6f;
  float fovCooldownDuration = 3.f;
  float fovCancelDuration = 1.5f;

  std::string_view GetBoosterType() const override { return "BoosterNitro"; }
  void Configure(const BoosterData& data) override;
  bool RiseRunning() const { return introFov_.IsActive(); }
  bool ReturnRunning() const { return outroFov_.IsActive(); }

 protected:
  void StartBooster() override;
  void EndBooster() override;
  void OnDestroy() override;

 private:
  void SetParticleAlpha(float alpha);
  float ParticleAlpha() const;
  engine::Sequence introFov_;
  engine::Sequence outroFov_;
  bool running_ = false;
};

class BoosterBulletTime : public Booster {
 public:
  float generalTimeMod = 0.1f;
  float riderTimeModee = 0.3f;
  float riderLateralMovementMultiplier = 1.1f;
  float pitchModifier = 0.5f;
  float volumeModifier = -10.f;

  std::string_view GetBoosterType() const override { return "BoosterBulletTime"; }
  void Configure(const BoosterData& data) override;
  // The effect is applied now (the time scale and mixer are this booster's).
  bool EffectApplied() const { return applied_; }

 protected:
  void StartBooster() override;
  void EndBooster() override;
  void OnRaceStatusChange(bool running) override;

 private:
  bool applied_ = false;
  bool musicOverridden_ = false;
  bool soundOverridden_ = false;
};

class BoosterGhostMode : public Booster {
 public:
  std::string_view GetBoosterType() const override { return "BoosterGhostMode"; }
  void Configure(const BoosterData& data) override;
  const std::shared_ptr<engine::Material>& GhostMaterial() const { return ghostMaterial_; }
  bool Protecting() const { return protecting_; }

 protected:
  void StartBooster() override;
  void EndBooster() override;

 private:
  std::shared_ptr<engine::Material> ghostMaterial_;
  engine::AsyncHandle<std::shared_ptr<engine::Material>> materialHandle_;
  std::map<engine::Renderer*, std::pair<engine::Ref<engine::Renderer>, std::vector<std::shared_ptr<engine::Material>>>>
      originalMaterials_;
  bool protecting_ = false;
};

// Makes the booster component of `data`'s kind on `go`, configured; null for an unknown kind.
Booster* AddBoosterFor(engine::GameObject& go, const BoosterData& data);

// Registers the booster components.
void RegisterBoosterTypes();

}  // namespace game
