/*
 * Blends looping engine recordings by engine speed, with an upshift cut, a steering pitch dip and
 * wind. InitAudioSources keeps one source per recording, index for index with clips, and SoundStep
 * moves their pitch and volume a little each frame instead of starting and stopping them.
 * ValidateLists decides whether the clip and speed lists fit, and SoundStep relies on that result
 * before it indexes the speeds. The gear index and upshift time kept between frames drive the cut
 * and its recovery.
 */
#include "game/race/moto_sound_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/input_device.h"
#include "game/core/manager_audio.h"
#include "game/race/vehicle_physics.h"

namespace game {

namespace {

// The clamp keeps a long frame from overshooting y. Ease(1, 0.7, 1, 0.02) gives 0.994, and once k
// * dt reaches 1 the result is y itself.
float Ease(float x, float y, float k, float dt) { return x + (y - x) * std::clamp(k * dt, 0.f, 1.f); }

bool SteeringKeysHeld() {
  // Without a keyboard the pointer is null and the answer is false, so the steering pitch stays at
  // its normal target.
  engine::InputDevice* kb = engine::Input::Current(engine::DeviceKind::Keyboard);
  return kb && (kb->IsPressed("a") || kb->IsPressed("d"));
}

}  // namespace

// vehicle_ may stay null on an object without VehiclePhysics; the later steps test for that and
// use zeros.
void MotoSoundController::Awake() {
  vehicle_ = gameObject()->GetComponent<VehiclePhysics>();
  sfxSource_ = gameObject()->AddComponent<engine::AudioSource>();
  sfxSource_->SetPitch(1.f);
  sfxSource_->SetVolume(1.f);
  sfxSource_->SetLoop(false);
  sfxSource_->SetPlayOnAwake(false);
  currentLateralPitchMultiplier_ = 1.f;
  InitAudioSources();
}

void MotoSoundController::Start() {
  if (randomSoundSource) randomSoundSource->SetOutput(ManagerAudio::SfxMixerGroup());
  if (windAudioSource) windAudioSource->SetOutput(ManagerAudio::WindMixerGroup());
  sfxSource_->SetOutput(ManagerAudio::SfxMixerGroup());
  for (auto& s : sources_)
    if (s) s->SetOutput(ManagerAudio::EngineMixerGroup());
}

// Both lists must change together, because InitAudioSources checks one against the other and
// reuses the existing sources for the new clips.
void MotoSoundController::SetVehicleSound(std::vector<std::shared_ptr<engine::AudioClip>> newClips,
                                          std::vector<int> newRpms) {
  clips = std::move(newClips);
  rpms = std::move(newRpms);
  InitAudioSources();
}

bool MotoSoundController::ValidateLists() {
  // Extra speeds are allowed, since they only give the last recording an end to its segment. Three
  // recordings with {0, 2000, 2000} are refused because the speeds must strictly rise.
  bool ok = rpms.size() >= clips.size();
  for (size_t i = 1; ok && i < rpms.size(); ++i) ok = rpms[i] > rpms[i - 1];
  // The list ascends by now, so testing its last entry is enough; a lone {0} fails here.
  if (ok && !rpms.empty()) ok = rpms.back() > 0;
  if (!ok && !clips.empty())
    engine::Log::Error("[ENGINE SOUND] {0} recordings and {1} engine speeds that do not fit them; the engine is silent",
                       clips.size(), rpms.size());
  return ok;
}

// Sources are made and started even when the lists are refused; they then stay silent because
// SoundStep skips them.
void MotoSoundController::InitAudioSources() {
  listsValid_ = ValidateLists();
  for (size_t i = 0; i < clips.size(); ++i) {
    if (i < sources_.size() && sources_[i]) {
      sources_[i]->SetClip(clips[i]);
      // Zero volume comes before Play, so a new clip does not start at the loudness the old one
      // had.
      sources_[i]->SetVolume(0.f);
      sources_[i]->Play();
      continue;
    }
    engine::AudioSource* s = gameObject()->AddComponent<engine::AudioSource>();
    s->SetClip(clips[i]);
    s->SetLoop(true);
    s->SetVolume(0.f);
    s->SetOutput(ManagerAudio::EngineMixerGroup());
    s->Play();
    if (i < sources_.size())
      sources_[i] = s;
    else
      sources_.emplace_back(s);
  }
  // Trimming from the back keeps the remaining indices aligned with clips.
  while (sources_.size() > clips.size()) {
    if (sources_.back()) engine::World::Destroy(sources_.back().get());
    sources_.pop_back();
  }
}

// Taking the larger of maxRPM and the last speed keeps the final segment from running backwards.
// With a last speed of 10000, a maxRPM of 12000 gives 12000 and one of 9000 gives 10000.
int MotoSoundController::RpmAt(int i) const {
  if (i >= 0 && i < int(rpms.size())) return rpms[size_t(i)];
  return vehicle_ ? std::max(int(vehicle_->maxRPM), rpms.empty() ? 0 : rpms.back()) : (rpms.empty() ? 0 : rpms.back());
}

// With the defaults and an upshift at 10 s, the result is 0 at 10.05, 0.6 at 10.25 (k = 0.15 /
// 0.3) and 1 from 10.4 on.
float MotoSoundController::Envelope(float gameTime) const {
  const float since = gameTime - timeSinceGearChange_;
  const float gate = since < timeWithoutAudioAfterChangingGear ? 0.f : 1.f;
  const float k = std::clamp((since - timeWithoutAudioAfterChangingGear) / std::max(recoverTime, 0.0001f), 0.f, 1.f);
  return gate * (min_volumeMultiplier + (max_volumeMultiplier - min_volumeMultiplier) * k);
}

void MotoSoundController::Update() { SoundStep(engine::Time::deltaTime(), engine::Time::time(), SteeringKeysHeld()); }

void MotoSoundController::SoundStep(float dt, float gameTime, bool steering) {
  const float rpm = vehicle_ ? vehicle_->Rpm() : 0.f;
  const float lo = vehicle_ ? vehicle_->minRPM : 0.f, hi = vehicle_ ? vehicle_->maxRPM : 0.f;
  const float r = hi == lo ? 0.f : std::clamp((rpm - lo) / (hi - lo), 0.f, 1.f);
  // The public clips list can change without InitAudioSources, so the loops stop at the shorter
  // list.
  const int n = int(std::min(clips.size(), sources_.size()));

  // 1. Steering keys.
  currentLateralPitchMultiplier_ =
      Ease(currentLateralPitchMultiplier_, steering ? pitchMultiplierWhenLateralMovement : 1.f,
           multiplierToGetTargetLateralPitch, dt);
  // With the flag set and a steering key held, the pitch jumps straight to its target; the easing
  // further down then has nothing left to cover.
  if (steering && refreshPitchWhenGearChanges)
    for (auto& s : sources_)
      if (s) s->SetPitch(minPitch + (maxPitch * currentLateralPitchMultiplier_ - minPitch) * r);

  // 3. Upshift.
  const int gear = vehicle_ ? vehicle_->GearIndex() : 0;
  if (gear > previousGearIndex_) {
    // This holds the moment of the upshift, not a duration; the elapsed time is worked out from it
    // each frame.
    timeSinceGearChange_ = gameTime;
    if (randomSoundSource) randomSoundSource->Play();
  }
  // Stored after downshifts too, so the next upshift is measured from the lower gear.
  previousGearIndex_ = gear;

  if (listsValid_ && n > 0) {
    // 2. The listening window.
    const float low = rpm - width * curveCenter;
    const float high = rpm + width * (1.f - curveCenter);
    int first = 0, last = 0;
    // With the default speeds, six recordings and 5000 rpm, the window is 3000 to 7000. 3000 lies
    // between entries 1 and 2 and 7000 between 3 and 4, so recordings 1 to 3 may sound.
    for (int i = 0; i < n; ++i) {
      const bool hasNext = i + 1 < int(rpms.size());
      if (hasNext && float(rpms[size_t(i)]) < low && low < float(rpms[size_t(i + 1)]))
        first = i;
      else if (low < float(rpms[0]))
        first = 0;
      if (hasNext && float(rpms[size_t(i)]) < high && high < float(rpms[size_t(i + 1)]))
        last = i;
      else if (high > float(rpms.back()))
        last = n - 1;
    }
    // 4. The upshift's gap and recovery.
    const float since = gameTime - timeSinceGearChange_;
    // Gate stays apart from factor so that it can multiply the eased volume below: the cut is
    // immediate, and the volume then climbs back from 0.
    const float gate = since < timeWithoutAudioAfterChangingGear ? 0.f : 1.f;
    const float k = std::clamp((since - timeWithoutAudioAfterChangingGear) / std::max(recoverTime, 0.0001f), 0.f, 1.f);
    const float factor = min_volumeMultiplier + (max_volumeMultiplier - min_volumeMultiplier) * k;
    const float top = float(std::max(rpms.back(), 1));
    // 5. Each recording.
    for (int i = 0; i < n; ++i) {
      engine::AudioSource* s = sources_[size_t(i)].get();
      if (!s) continue;
      s->SetPitch(Ease(s->Pitch(), minPitch + (maxPitch * currentLateralPitchMultiplier_ - minPitch) * r,
                       multiplierToGetTargetPitch, dt));
      if (i < first || i > last) {
        s->SetVolume(Ease(s->Volume(), 0.f, 1.f, dt));
        continue;
      }
      // At 5000 rpm with the default speeds, recording 2 spans 4000 to 6000. Its middle is 2000
      // above the low edge, and 2000 / 10000 = 0.2 lands near the curve's peak at 0.22.
      const float a = float(RpmAt(i)), b = float(RpmAt(i + 1));
      const float v = curve.Evaluate(((b - a) / 2.f + a - low) / top);
      s->SetVolume(std::clamp(gate * Ease(s->Volume(), factor * v, 5.f, dt), 0.f, 1.f));
    }
  }

  // 6. Wind.
  if (windAudioSource) {
    // With the defaults, 120 km/h gives 0.4 * 0.5 = 0.2, and the wind gets no louder above 240
    // km/h.
    const float kmh = vehicle_ ? vehicle_->SpeedKmh() : 0.f;
    windAudioSource->SetVolume(maxWindVolumeMultiplier *
                               std::clamp(kmh / std::max(speedInKmhToGetMaxWindVolume, 0.0001f), 0.f, 1.f));
  }
}

void RegisterMotoSoundTypes() {
  using engine::Reflect;
  using M = MotoSoundController;
  Reflect::Component<M>("MotoSoundController")
      .Field("rpms", &M::rpms)
      .Field("randomSoundSource", &M::randomSoundSource)
      .Field("windAudioSource", &M::windAudioSource)
      .Field("curve", &M::curve)
      .Field("curveCenter", &M::curveCenter)
      .Field("width", &M::width)
      .Field("min_volumeMultiplier", &M::min_volumeMultiplier)
      .Field("max_volumeMultiplier", &M::max_volumeMultiplier)
      .Field("recoverTime", &M::recoverTime)
      .Field("timeWithoutAudioAfterChangingGear", &M::timeWithoutAudioAfterChangingGear)
      .Field("minPitch", &M::minPitch)
      .Field("maxPitch", &M::maxPitch)
      .Field("multiplierToGetTargetPitch", &M::multiplierToGetTargetPitch)
      .Field("multiplierToGetTargetLateralPitch", &M::multiplierToGetTargetLateralPitch)
      .Field("refreshPitchWhenGearChanges", &M::refreshPitchWhenGearChanges)
      .Field("speedInKmhToGetMaxWindVolume", &M::speedInKmhToGetMaxWindVolume)
      .Field("maxWindVolumeMultiplier", &M::maxWindVolumeMultiplier)
      .Field("pitchMultiplierWhenLateralMovement", &M::pitchMultiplierWhenLateralMovement);
}

}  // namespace game
