#pragma once
// The player's engine sound: looping recordings taken at known engine speeds, each heard while
// the engine is near its own speed, an upshift's cut and recovery, the steering keys' pitch dip
// and the wind.
//
// MotoSoundController sits on the rider's rig; the rider hands it each vehicle's recordings and
// their engine speeds (SetVehicleSound, which calls InitAudioSources: one looping source per
// recording, all playing from then on at volume 0, the surplus destroyed).
//
// Every frame (scaled game time), with r the engine-speed fraction between the bike's minRPM and
// maxRPM (clamped, 0 when they are equal):
//   1. the steering factor eases towards pitchMultiplierWhenLateralMovement while the keyboard's
//      A or D is held, else back to 1, at multiplierToGetTargetLateralPitch per second;
//   2. the listening window [rpm - width x curveCenter, rpm + width x (1 - curveCenter)] picks
//      the first and last recordings it touches;
//   3. an upshift (gear index up; a downshift does nothing) notes the game time and plays the
//      shift sound;
//   4. gate is 0 for timeWithoutAudioAfterChangingGear after the upshift, else 1; the volume
//      factor then goes from min_volumeMultiplier to max_volumeMultiplier over recoverTime;
//   5. each recording's pitch eases towards minPitch + (maxPitch x steering - minPitch) x r at
//      multiplierToGetTargetPitch; outside the window its volume eases to 0 at rate 1; inside it
//      is gate x (its volume eased towards factor x curve(d) at rate 5), d the distance from the
//      window's low edge to the middle of the recording's segment over the top engine speed;
//   6. the wind plays at maxWindVolumeMultiplier x clamp01(km/h / speedInKmhToGetMaxWindVolume).
//
// Soundness: the last recording's segment ends at the bike's maxRPM when the speed list has no
// entry after it; speed lists that do not match the recordings (fewer entries, not ascending, a
// top speed of 0) are refused with an error and leave the engine silent, so no step reads past a
// list or divides by 0.
#include <memory>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/object.h"
#include "game/core/config/content_refs.h"

namespace engine {
class AudioSource;
class AudioClip;
}  // namespace engine

namespace game {

class VehiclePhysics;

class MotoSoundController : public engine::Component {
 public:
  // Scene.
  std::vector<std::shared_ptr<engine::AudioClip>> clips;
  std::vector<int> rpms{0, 2000, 4000, 6000, 8000, 10000};
  engine::Ref<engine::AudioSource> randomSoundSource;  // the gear-shift sound
  engine::Ref<engine::AudioSource> windAudioSource;
  // Volume over the distance from the window's low edge, a bell over the window.
  engine::AnimationCurve curve{{{0.f, 0.f, 0.f, 0.f}, {0.22f, 1.f, 0.f, 0.f}, {0.45f, 0.f, 0.f, 0.f}}};
  float curveCenter = 0.5f;
  float width = 4000.f;
  float min_volumeMultiplier = 0.2f;
  float max_volumeMultiplier = 1.f;
  float recoverTime = 0.3f;
  float timeWithoutAudioAfterChangingGear = 0.1f;
  float minPitch = 0.4f, maxPitch = 1.1f;
  float multiplierToGetTargetPitch = 2.f;
  float multiplierToGetTargetLateralPitch = 1.f;
  bool refreshPitchWhenGearChanges = false;
  float speedInKmhToGetMaxWindVolume = 240.f;
  float maxWindVolumeMultiplier = 0.4f;
  float pitchMultiplierWhenLateralMovement = 0.7f;

  // Replaces the recordings and their engine speeds (a vehicle change) and restarts the sources.
  void SetVehicleSound(std::vector<std::shared_ptr<engine::AudioClip>> newClips, std::vector<int> newRpms);
  void InitAudioSources();

  // The frame's step with the scaled frame time and game time (Update calls it). `steering`
  // tells whether A or D is held.
  void SoundStep(float dt, float gameTime, bool steering);

  // Reading (tests).
  const std::vector<engine::Ref<engine::AudioSource>>& Sources() const { return sources_; }
  float CurrentLateralPitchMultiplier() const { return currentLateralPitchMultiplier_; }
  // The volume factor of the upshift envelope at `gameTime` (gate x factor).
  float Envelope(float gameTime) const;
  bool ListsValid() const { return listsValid_; }
  engine::AudioSource* SfxSource() const { return sfxSource_.get(); }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  bool ValidateLists();
  int RpmAt(int i) const;  // the segment end past the list: the bike's top speed

  engine::Ref<VehiclePhysics> vehicle_;
  std::vector<engine::Ref<engine::AudioSource>> sources_;
  engine::Ref<engine::AudioSource> sfxSource_;
  int previousGearIndex_ = 0;
  float timeSinceGearChange_ = -1000.f;
  float currentLateralPitchMultiplier_ = 1.f;
  bool listsValid_ = true;
};

// Registers MotoSoundController.
void RegisterMotoSoundTypes();

}  // namespace game
