/*
 * Charges, fires and drains a booster, while three subclasses apply and undo the effect itself.
 * Update feeds CustomUpdate, which either drains an active booster or turns forward travel into
 * charge; overtakes come in through AddEnergy, and both ways of charging meet in SetMaxFill.
 * ActivateBooster starts the effect, and running dry, ResetBooster and OnDestroy all finish
 * through EndBooster, so each subclass guards its start or end with a flag of its own. The look
 * (LUT and particles) is shared code with a generation counter that lets delayed callbacks
 * recognise a newer activation.
 */
#include "game/race/booster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/render/components.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "game/core/manager_audio.h"
#include "game/race/player_controller.h"
#include "game/race/race_analytics.h"
#include "game/race/vehicle_effects.h"
#include "game/race/vehicle_physics.h"
#include "game/world/manager_ambience.h"

namespace game {

namespace {

// Near 1 the tolerance is 1e-6: a fill of 0.9999995 counts as full, 0.99999 does not.
bool FillIsFull(float fill) {
  const float diff = std::fabs(fill - 1.f);
  const float scale = std::max(std::fabs(fill), 1.f);
  return diff < std::max(1e-6f * scale, 8.f * std::numeric_limits<float>::denorm_min());
}

// particlesTemplate is not copied here, because each kind's data names its particles in a field of
// its own; the subclass Configure fills it.
void CopyBase(Booster& b, const BoosterData& d) {
  b.distanceToRecoverEnergy = d.distanceToRecoverEnergy;
  b.energyRecoveredByDistance = d.energyRecoveredByDistance;
  b.lifeTime = d.lifeTime;
  b.boosterGainAfterOvertake = d.boosterGainAfterOvertake;
  b.clipFillBooster = d.clipFillBooster;
  b.clipBoosterActivation = d.clipBoosterActivation;
  b.clipBoosterDeactivation = d.clipBoosterDeactivation;
  b.customLutTexture = d.customLutTexture;
}

}  // namespace

// ------------------------------------------------------------------ Booster

void Booster::Configure(const BoosterData& data) {
  // The copy comes first, since LoadContent reads customLutTexture.
  CopyBase(*this, data);
  LoadContent();
}

void Booster::LoadContent() {
  // Configure may run again, so the earlier load and its texture are dropped before the new key is
  // looked at. With no usable key lut_ stays null and BeginLook leaves the LUT alone.
  if (lutHandle_.IsValid()) lutHandle_.Release();
  lut_.reset();
  if (!customLutTexture.RuntimeKeyIsValid() || !engine::Content::Find(customLutTexture.Key())) return;
  lutHandle_ = engine::Content::LoadAssetAsync<engine::Texture>(customLutTexture.Key());
  // The load can finish after the booster is gone, so the callback tests self before it touches
  // any member through this.
  engine::Ref<Booster> self(this);
  lutHandle_.OnCompleted([self, this] {
    if (!self) return;
    if (lutHandle_.Status() == engine::AsyncStatus::Succeeded) {
      lut_ = lutHandle_.Result();
      // A booster that started before its LUT arrived shows it now.
      if (lookShown_ && ManagerAmbience::Instance()) ManagerAmbience::Instance()->SetTemporaryLut(lut_);
    }
  });
}

void Booster::Attach(PlayerController* rider) {
  rider_ = rider;
  // Measuring restarts at the new rider's vehicle, so the gap between two positions is not counted
  // as distance driven.
  previousZPosition = VehicleZ();
  // A disabled booster is left unsubscribed here; OnEnable subscribes it later.
  if (enabled() && gameObject()->activeInHierarchy()) Subscribe();
}

PlayerController* Booster::Rider() const { return rider_.get(); }
VehiclePhysics* Booster::Vehicle() const { return rider_ ? rider_->Physics() : nullptr; }
bool Booster::RaceRunning() const { return rider_ && rider_->RaceRunning(); }

bool Booster::AnalyticsExists() const { return BoosterServices::Get().logEvent || AnalyticsLink::Get().Exists(); }

const RaceReadings& Booster::Readings() const {
  RaceReadings& r = RaceReadings::Current();
  if (!r.boosterType) r.boosterType.emplace(GetBoosterType());  // a booster not (or no longer) on the rider
  return r;
}

void Booster::LogEvent(AnalyticsEvent event) const {
  if (auto& log = BoosterServices::Get().logEvent)
    log(std::string(event.name), std::move(event.params));
  else
    AnalyticsLink::Get().Send(std::move(event));
}

float Booster::VehicleZ() const { return Vehicle() ? Vehicle()->transform().position().z : 0.f; }

void Booster::PlaySound(const AudioClipRef& clip) const {
  auto& s = BoosterServices::Get();
  if (!clip.RuntimeKeyIsValid()) return;
  // A filled hook gets any clip with a valid key, while the audio manager is asked only for clips
  // the content system can find.
  if (s.playSound)
    s.playSound(clip);
  else if (ManagerAudio* audio = ManagerAudio::Instance(); audio && engine::Content::Find(clip.Key()))
    audio->PlaySound(clip);
}

void Booster::Awake() {
  // A rider set earlier through Attach is kept; the singleton is only the fallback.
  if (!rider_) rider_ = PlayerController::Instance();
  previousZPosition = VehicleZ();
}

void Booster::Start() {
  if (BoosterServices::Get().playSound) return;
  if (ManagerAudio* audio = ManagerAudio::Instance())
    for (const AudioClipRef* clip : {&clipFillBooster, &clipBoosterActivation, &clipBoosterDeactivation})
      if (clip->RuntimeKeyIsValid() && engine::Content::Find(clip->Key())) audio->PreloadSound(*clip);
}

void Booster::OnEnable() { Subscribe(); }

void Booster::Subscribe() {
  // OnEnable and Attach can both get here. Without the clear, a second pass would handle each
  // overtake twice and add 0.05 instead of 0.025.
  subscriptions_.Clear();
  PlayerController* rider = Rider();
  if (!rider) return;
  if (VehiclePhysics* v = Vehicle())
    subscriptions_ += v->VehicleCrash.Subscribe([this] {
      if (active_) ResetBooster();
    });
  subscriptions_ += rider->overtakeLeft.Subscribe([this] { OnOvertake(); });
  subscriptions_ += rider->overtakeRight.Subscribe([this] { OnOvertake(); });
  subscriptions_ += rider->raceStatusChanged.Subscribe([this](bool on) {
    // Only an active booster hears this: bullet time starts its effect on true, and an idle one
    // must not slow the world when the race resumes.
    if (active_) OnRaceStatusChange(on);
  });
}

void Booster::OnDisable() { subscriptions_.Clear(); }

// Subscriptions go first so that no rider event reaches a booster being torn down. The effect ends
// while the particle instance still exists, because the subclasses stop or fade it. The instance
// is destroyed explicitly, since BeginLook parents it to the world camera or to nothing, not to
// this booster's object.
void Booster::OnDestroy() {
  subscriptions_.Clear();
  active_ = false;
  EndBooster();
  EndLook();
  if (lutHandle_.IsValid()) lutHandle_.Release();
  if (particlesInstance_) engine::World::Destroy(particlesInstance_.get());
}

void Booster::Update() {
  if (RaceRunning()) CustomUpdate(engine::Time::unscaledDeltaTime());
}

void Booster::CustomUpdate(float unscaledDeltaTime) {
  if (active_) {
    // With a lifeTime of 7.5, a frame of 0.015 s takes 0.002 off the charge. The lower bound keeps
    // a zero lifeTime from dividing by zero.
    fill_ -= unscaledDeltaTime / std::max(lifeTime, 1e-4f);
    if (fill_ < 0.f) {
      active_ = false;
      fill_ = 0.f;
      // Distance driven while the booster ran earns nothing, so the mark jumps to the present
      // position before charging resumes.
      previousZPosition = VehicleZ();
      EndBooster();
      PlaySound(clipBoosterDeactivation);
    }
    return;
  }
  if (!Vehicle()) return;
  const float z = VehicleZ();
  // With the defaults, 5 units forward give 5 / 100 x 0.1 = 0.005, so a full charge from empty
  // takes 1000 units.
  float gain = (z - previousZPosition) / std::max(distanceToRecoverEnergy, 1e-4f) * energyRecoveredByDistance;
  // The mark moves before the gain is tested; after a jump backwards, charging goes on from the
  // new position rather than waiting for the old one to be passed again.
  previousZPosition = z;
  if (!(gain > 0.f)) return;  // a bike put back at the origin gains nothing
  if (fill_ < 1.f) {
    fill_ += gain;
    if (fill_ >= 1.f) SetMaxFill();
  }
}

void Booster::OnOvertake() { AddEnergy(boosterGainAfterOvertake); }

void Booster::AddEnergy(float value) {
  // Negative values and a full charge are ignored. From 0.99 an overtake's 0.025 gives 1.015,
  // which SetMaxFill brings back to exactly 1.
  if (value < 0.f || fill_ >= 1.f) return;
  fill_ += value;
  if (fill_ >= 1.f) SetMaxFill();
}

// Calling this on an idle booster that is already full raises OnMaxFill and plays the sound again;
// CustomUpdate and AddEnergy avoid that by testing the fill first.
void Booster::SetMaxFill() {
  fill_ = 1.f;
  if (active_) return;  // a refill while running only lengthens the effect
  OnMaxFill.Raise();
  PlaySound(clipFillBooster);
  if (AnalyticsExists() && RaceRunning()) LogEvent(analytics::PowerUpCharged(Readings(), "action_phase"));
}

void Booster::ActivateBooster() {
  if (!RaceRunning() || active_ || !FillIsFull(fill_)) return;
  if (AnalyticsExists()) LogEvent(analytics::PowerUpActivated(Readings()));
  // Set before OnActivate is raised, so handlers already see IsActive as true and a nested
  // ActivateBooster call returns at once. The charge is not spent here: it drains from 1 in
  // CustomUpdate.
  active_ = true;
  OnActivate.Raise();
  StartBooster();
  if (rider_) rider_->boosterActivationCount += 1;
  PlaySound(clipBoosterActivation);
}

// Ends the effect and drops the charge without the deactivation sound. It can be called on an idle
// booster, where the subclass flag turns EndBooster into a no-op.
void Booster::ResetBooster() {
  active_ = false;
  fill_ = 0.f;
  previousZPosition = VehicleZ();
  EndBooster();
}

engine::ParticleSystem* Booster::Particles() const {
  return particlesInstance_ ? particlesInstance_->GetComponentInChildren<engine::ParticleSystem>(true) : nullptr;
}

// Shows the LUT and the particles and returns the new generation. The particle object is made on
// first use and kept, so later activations replay the same instance.
int Booster::BeginLook(bool playParticles) {
  ++lookGeneration_;
  // The LUT load callback reads this flag to decide whether a texture that arrives late should be
  // shown at once.
  lookShown_ = true;
  if (ManagerAmbience::Instance() && lut_) ManagerAmbience::Instance()->SetTemporaryLut(lut_);
  if (!particlesInstance_ && particlesTemplate.RuntimeKeyIsValid() && engine::Content::Find(particlesTemplate.Key())) {
    VehicleEffects* effects = VehicleEffects::Instance();
    // Without a rig camera the parent is null and the offset below is not relative to any camera.
    engine::Transform* parent = effects && effects->worldCamera ? &effects->worldCamera->transform() : nullptr;
    engine::GameObject* go = engine::Content::InstantiateNow(particlesTemplate.Key(), parent);
    if (go) {
      go->transform().localPosition = glm::vec3(0.f, 0.f, 0.2f);
      particlesInstance_ = go;
      if (playParticles)
        if (auto* ps = Particles()) ps->Play();
    }
  } else if (auto* ps = Particles()) {
    ps->Play();
  }
  return lookGeneration_;
}

void Booster::EndLook() {
  // A second call changes nothing, so OnDestroy can call this after EndBooster already has. When a
  // look is shown the generation rises by exactly one, which BoosterNitro::EndBooster counts on.
  if (!lookShown_) return;
  ++lookGeneration_;
  lookShown_ = false;
  if (ManagerAmbience::Instance()) ManagerAmbience::Instance()->RestoreLut();
}

void Booster::StopParticles() {
  if (auto* ps = Particles()) ps->Stop(true);
}

// ------------------------------------------------------------------ nitro

void BoosterNitro::Configure(const BoosterData& data) {
  // Data of another kind leaves the nitro defaults in place; the base call below still copies the
  // common tuning.
  if (auto* d = dynamic_cast<const BoosterNitroData*>(&data)) {
    boosterMultiplier = d->boosterMultiplier;
    riderLateralMovementMultiplier = d->riderLateralMovementMultiplier;
    extraFovIncrease = d->extraFovIncrease;
    fovBoostDuration = d->fovBoostDuration;
    fovCooldownDuration = d->fovCooldownDuration;
    fovCancelDuration = d->fovCancelDuration;
    particlesTemplate = d->nitroSpeedParticles;
  }
  Booster::Configure(data);
}

float BoosterNitro::ParticleAlpha() const {
  auto* ps = Particles();
  return ps ? ps->startColor.a : 0.f;
}

void BoosterNitro::SetParticleAlpha(float alpha) {
  if (auto* ps = Particles()) ps->startColor.a = alpha;
}

void BoosterNitro::StartBooster() {
  running_ = true;
  if (VehiclePhysics* v = Vehicle()) {
    v->SetBoosterMultiplier(boosterMultiplier);
    v->SetBoosterLateralMovementMultiplier(riderLateralMovementMultiplier);
  }
  BeginLook(false);
  if (auto* ps = Particles()) {
    // Alpha is zeroed before Play so the speed lines fade in from nothing instead of starting at
    // the opacity left on the instance.
    ps->startColor.a = 0.f;
    ps->Play();
  }
  // The rise: +extraFovIncrease, then back to 0 while the speed boost goes on.
  outroFov_.Kill();
  // Both sequences write fovExtra and the particle alpha, so the old ones are killed to leave a
  // single writer. That also drops a pending fade-out that would stop the particles.
  introFov_.Kill();
  engine::Ref<VehicleEffects> effects(VehicleEffects::Instance());
  if (!effects) return;
  engine::Ref<BoosterNitro> self(this);
  // The accessors test the reference on each use, because the rig's effects can disappear while
  // the tween runs.
  auto get = [effects] { return effects ? effects->fovExtra : 0.f; };
  auto set = [effects](float v) {
    if (effects) effects->fovExtra = v;
  };
  introFov_ = engine::NewSequence();
  // The particle fade is joined to this rise, and the return is appended after it: with the
  // defaults, 0.6 s up and then 3 s back.
  introFov_.Append(engine::TweenFloat(get, set, extraFovIncrease, fovBoostDuration).SetEase(engine::Ease::OutQuad));
  if (particlesInstance_)
    introFov_.Join(engine::TweenFromTo(
                       [self](float a) {
                         if (self) self->SetParticleAlpha(a);
                       },
                       0.f, 1.f, fovBoostDuration)
                       .SetEase(engine::Ease::OutQuad));
  introFov_.Append(engine::TweenFloat(get, set, 0.f, fovCooldownDuration).SetEase(engine::Ease::OutQuad));
}

void BoosterNitro::EndBooster() {
  if (!running_) return;
  running_ = false;
  if (VehiclePhysics* v = Vehicle()) {
    v->SetBoosterMultiplier(1.f);
    v->SetBoosterLateralMovementMultiplier(1.f);
  }
  // Worked out before EndLook for use in the callback. If the activation made the generation 1,
  // this is 2 and EndLook moves to 2; a new activation makes it 3, and the delayed stop then does
  // nothing.
  const int generation = LookGeneration() + 1;  // EndLook below moves to it
  EndLook();
  outroFov_.Kill();
  outroFov_ = engine::NewSequence();
  engine::Ref<BoosterNitro> self(this);
  engine::Ref<VehicleEffects> effects(VehicleEffects::Instance());
  // A finished intro has already brought the field of view back to 0, so only an interrupted one
  // needs a return tween.
  if (introFov_.IsActive()) {
    introFov_.Kill();
    if (effects)
      outroFov_.Append(engine::TweenFloat([effects] { return effects ? effects->fovExtra : 0.f; },
                                          [effects](float v) {
                                            if (effects) effects->fovExtra = v;
                                          },
                                          0.f, fovCancelDuration)
                           .SetEase(engine::Ease::OutQuad));
  }
  if (particlesInstance_) {
    // Joined, the fade runs alongside the field of view return if there is one. It starts from the
    // present alpha, so an interrupted fade-in does not jump.
    outroFov_.Join(engine::TweenFromTo(
                       [self](float a) {
                         if (self) self->SetParticleAlpha(a);
                       },
                       ParticleAlpha(), 0.f, fovCancelDuration)
                       .SetEase(engine::Ease::OutQuad));
    outroFov_.AppendCallback([self, generation] {
      // A newer activation owns the particles now.
      if (self && self->LookIsCurrent(generation)) self->StopParticles();
    });
  }
}

void BoosterNitro::OnDestroy() {
  // The base class runs EndBooster, which can create a new outro, so the sequences have to be
  // killed after this call.
  Booster::OnDestroy();
  introFov_.Kill();
  outroFov_.Kill();
}

// ------------------------------------------------------------------ bullet time

void BoosterBulletTime::Configure(const BoosterData& data) {
  if (auto* d = dynamic_cast<const BoosterBulletTimeData*>(&data)) {
    generalTimeMod = d->generalTimeMod;
    riderTimeModee = d->riderTimeModee;
    riderLateralMovementMultiplier = d->riderLateralMovementMultiplier;
    pitchModifier = d->pitchModifier;
    volumeModifier = d->volumeModifier;
    particlesTemplate = d->bulletTimeParticles;
  }
  Booster::Configure(data);
}

void BoosterBulletTime::StartBooster() {
  // Both ActivateBooster and a resuming race call this; the flag keeps the effect from being
  // applied twice.
  if (applied_) return;
  applied_ = true;
  // The charge drains in unscaled time, so slowing the world does not stretch the booster: in
  // scaled time, a factor of 0.1 would turn 7.5 s into 75 s.
  engine::Time::setTimeScale(generalTimeMod);
  if (VehiclePhysics* v = Vehicle()) {
    v->SetBoosterTimeMod(riderTimeModee);
    v->SetBoosterLateralMovementMultiplier(riderLateralMovementMultiplier);
  }
  BeginLook(true);
  // Works on a copy, so the fallbacks filled in below do not stay behind in the shared hooks.
  BoosterServices s = BoosterServices::Get();
  if (!s.setMixerParameter && ManagerAudio::Instance()) {
    s.musicActive = [] { return ManagerAudio::MusicActive(); };
    s.soundActive = [] { return ManagerAudio::SoundActive(); };
    s.setMixerParameter = [](const std::string& p, float v) {
      if (ManagerAudio::Instance()) ManagerAudio::Instance()->SetXposedParameterFloat(p, v);
    };
  }
  if (s.setMixerParameter) {
    // What was on is remembered, so EndBooster recovers just the volumes changed here, even if the
    // player switches music or sound meanwhile. The pitches are set in either case.
    musicOverridden_ = s.musicActive && s.musicActive();
    soundOverridden_ = s.soundActive && s.soundActive();
    if (musicOverridden_) s.setMixerParameter("Music", volumeModifier);
    if (soundOverridden_) s.setMixerParameter("Sound", volumeModifier);
    s.setMixerParameter("MusicPitch", pitchModifier);
    s.setMixerParameter("SoundPitch", pitchModifier);
  }
}

void BoosterBulletTime::EndBooster() {
  if (!applied_) return;
  applied_ = false;
  // Time returns to the fixed value 1, not to a scale remembered from before the start.
  engine::Time::setTimeScale(1.f);
  if (VehiclePhysics* v = Vehicle()) {
    v->SetBoosterTimeMod(1.f);
    v->SetBoosterLateralMovementMultiplier(1.f);
  }
  StopParticles();
  EndLook();
  BoosterServices s = BoosterServices::Get();
  if (!s.recoverMixerParameter && ManagerAudio::Instance())
    s.recoverMixerParameter = [](const std::string& p) {
      if (ManagerAudio::Instance()) ManagerAudio::Instance()->RecoverXposedParameterValue(p);
    };
  if (s.recoverMixerParameter) {
    if (musicOverridden_) s.recoverMixerParameter("Music");
    if (soundOverridden_) s.recoverMixerParameter("Sound");
    s.recoverMixerParameter("MusicPitch");
    s.recoverMixerParameter("SoundPitch");
  }
  musicOverridden_ = soundOverridden_ = false;
}

void BoosterBulletTime::OnRaceStatusChange(bool running) {
  // Only the effect is switched; active_ and the charge are left alone, so a booster paused at 0.4
  // resumes with 0.4 left.
  if (running)
    StartBooster();
  else
    EndBooster();
}

// ------------------------------------------------------------------ ghost

void BoosterGhostMode::Configure(const BoosterData& data) {
  if (auto* d = dynamic_cast<const BoosterGhostModeData*>(&data)) {
    particlesTemplate = d->ghostModeParticles;
    // A repeated Configure drops the previous material first. Until the new one has loaded,
    // ghostMaterial_ is null and StartBooster leaves the renderers looking as they did.
    if (materialHandle_.IsValid()) materialHandle_.Release();
    ghostMaterial_.reset();
    if (d->ghostModeMaterial.RuntimeKeyIsValid() && engine::Content::Find(d->ghostModeMaterial.Key())) {
      materialHandle_ = engine::Content::LoadAssetAsync<engine::Material>(d->ghostModeMaterial.Key());
      engine::Ref<BoosterGhostMode> self(this);
      materialHandle_.OnCompleted([self, this] {
        if (self && materialHandle_.Status() == engine::AsyncStatus::Succeeded)
          ghostMaterial_ = materialHandle_.Result();
      });
    }
  }
  Booster::Configure(data);
}

void BoosterGhostMode::StartBooster() {
  if (protecting_) return;
  protecting_ = true;
  PlayerController* rider = Rider();
  if (rider) rider->SetInvulnerable(true);
  BeginLook(false);
  if (!rider) return;
  originalMaterials_.clear();
  for (const auto& ref : rider->PlayerRenderers()) {
    engine::Renderer* r = ref.get();
    // Particle systems are passed over and keep their own materials.
    if (!r || dynamic_cast<engine::ParticleSystem*>(r)) continue;
    // The materials are saved before the swap, with a reference that can be tested later. They are
    // saved even when no ghost material is loaded; one that arrives after this loop first shows on
    // the next start.
    originalMaterials_[r] = {ref, r->materials};
    if (ghostMaterial_) r->SetSharedMaterial(ghostMaterial_);
  }
  for (const auto& c : rider->PlayerHUDs())
    if (c) c->SetEnabled(false);
}

void BoosterGhostMode::EndBooster() {
  if (!protecting_) return;
  protecting_ = false;
  PlayerController* rider = Rider();
  if (rider) rider->SetInvulnerable(false);
  StopParticles();
  EndLook();
  // Restores from the saved list, not from the rider's current renderers. The raw pointer serves
  // only as a key; the reference beside it is tested, since a renderer may have been destroyed
  // during the ghost.
  for (auto& [raw, entry] : originalMaterials_)
    if (entry.first) entry.first->SetSharedMaterials(entry.second);
  originalMaterials_.clear();
  if (rider)
    for (const auto& c : rider->PlayerHUDs())
      if (c) c->SetEnabled(true);
}

// ------------------------------------------------------------------ factory

Booster* AddBoosterFor(engine::GameObject& go, const BoosterData& data) {
  // The strings must match GetBoosterType exactly. An unknown one is logged and returns null
  // before any component is added.
  const std::string type = data.GetBoosterType();
  Booster* b = nullptr;
  if (type == "BoosterNitro")
    b = go.AddComponent<BoosterNitro>();
  else if (type == "BoosterBulletTime")
    b = go.AddComponent<BoosterBulletTime>();
  else if (type == "BoosterGhostMode")
    b = go.AddComponent<BoosterGhostMode>();
  if (!b) {
    engine::Log::Error("[BOOSTER] Unknown booster kind '{0}'", type);
    return nullptr;
  }
  b->Configure(data);
  return b;
}

void RegisterBoosterTypes() {
  using engine::Reflect;
  // No fields are listed, since the tuning comes from BoosterData through Configure. Booster
  // itself is abstract and cannot be created, so only the three kinds appear.
  Reflect::Component<BoosterNitro>("BoosterNitro");
  Reflect::Component<BoosterBulletTime>("BoosterBulletTime");
  Reflect::Component<BoosterGhostMode>("BoosterGhostMode");
}

}  // namespace game
