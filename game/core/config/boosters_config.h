#pragma once
// The booster data: one template per booster kind, as an editor-authored data asset.
//
// Three kinds exist, each with its type key (the kind's name, given by a virtual function, not
// by the run-time type): "BoosterNitro" (more engine torque and a wider field of view),
// "BoosterBulletTime" (the world slows down, the rider less) and "BoosterGhostMode"
// (invulnerability with a ghost look). Every kind shares the charge and drain tuning; each adds
// its own. `prefab` is the booster's object template, instantiated on the rider by the race.
//
// A vehicle's `powerUp` text selects its booster: the first template, in list order, whose type
// key in lower case is contained in the lower-case text, so "boosternitro", "BoosterNitro" and
// "Fast_BoosterNitro_2" all select the nitro. An empty or unmatched text selects none.
//
// JSON form of `boosters`: an array of {"type": "<type key>", "fields": {...}}; a null element
// is skipped with a warning, an unknown type is a load error.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "game/core/config/content_refs.h"

namespace game {

class BoosterData {
 public:
  virtual ~BoosterData() = default;
  // "BoosterNitro", "BoosterBulletTime" or "BoosterGhostMode".
  virtual std::string GetBoosterType() const = 0;

  PrefabRef prefab;
  float distanceToRecoverEnergy = 100.f;    // metres per charge step
  float energyRecoveredByDistance = 0.1f;   // charge per step: full after 1000 m
  float lifeTime = 7.5f;                    // seconds of real time a full charge lasts
  float boosterGainAfterOvertake = 0.025f;  // charge per overtake
  AudioClipRef clipFillBooster;
  AudioClipRef clipBoosterActivation;
  AudioClipRef clipBoosterDeactivation;
  TextureRef customLutTexture;  // colour grading while active
};

class BoosterNitroData : public BoosterData {
 public:
  std::string GetBoosterType() const override { return "BoosterNitro"; }
  float boosterMultiplier = 3.f;  // engine torque factor
  float riderLateralMovementMultiplier = 1.1f;
  float extraFovIncrease = 30.f;  // degrees at the peak
  float fovBoostDuration = 0.6f;
  float fovCooldownDuration = 3.f;
  float fovCancelDuration = 1.5f;
  PrefabRef nitroSpeedParticles;
};

class BoosterBulletTimeData : public BoosterData {
 public:
  std::string GetBoosterType() const override { return "BoosterBulletTime"; }
  float generalTimeMod = 0.1f;  // the world's time scale while active
  float riderTimeModee = 0.3f;  // the rider's time factor while active
  float riderLateralMovementMultiplier = 1.1f;
  float pitchModifier = 0.5f;    // mixer "MusicPitch" and "SoundPitch"
  float volumeModifier = -10.f;  // mixer "Music" and "Sound", dB
  PrefabRef bulletTimeParticles;
};

class BoosterGhostModeData : public BoosterData {
 public:
  std::string GetBoosterType() const override { return "BoosterGhostMode"; }
  PrefabRef ghostModeParticles;
  MaterialRef ghostModeMaterial;  // the one material every rider renderer shows while active
};

class BoostersConfig : public engine::DataAsset {
 public:
  std::vector<std::shared_ptr<BoosterData>> boosters;

  // The first booster whose lower-case type key is contained in the lower-case id; null when
  // none matches.
  const BoosterData* TryGetBooster(const std::string& id) const;
  bool TryGetBooster(const std::string& id, const BoosterData*& booster) const {
    booster = TryGetBooster(id);
    return booster != nullptr;
  }
};

// Registers BoostersConfig and the booster data records with the field loader.
void RegisterBoosterConfigTypes();

}  // namespace game
