#include "game/core/manager_audio.h"

#include <cmath>
#include <limits>

#include "engine/core/reflect.h"

namespace game {

engine::AudioGroup ManagerAudio::MusicMixerGroup() {
  return Instance() ? Instance()->musicGroup_ : engine::AudioGroup{};
}
engine::AudioGroup ManagerAudio::SoundMixerGroup() {
  return Instance() ? Instance()->soundGroup_ : engine::AudioGroup{};
}
engine::AudioGroup ManagerAudio::EngineMixerGroup() {
  return Instance() ? Instance()->engineGroup_ : engine::AudioGroup{};
}
engine::AudioGroup ManagerAudio::SfxMixerGroup() { return Instance() ? Instance()->sfxGroup_ : engine::AudioGroup{}; }
engine::AudioGroup ManagerAudio::WindMixerGroup() { return Instance() ? Instance()->windGroup_ : engine::AudioGroup{}; }
bool ManagerAudio::MusicActive() { return Instance() && Instance()->musicActive_; }
bool ManagerAudio::SoundActive() { return Instance() && Instance()->soundActive_; }

void ManagerAudio::Awake() {
  if (ManagerAudio* existing = Instance(); existing && existing != this) {
    SetEnabled(false);
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
}
void ManagerAudio::OnDestroy() {
  if (instance_.get() == this) instance_.reset();
}
void ManagerAudio::Init(std::function<void()> cb) {
  if (cb) cb();
  Initialized();
}
void ManagerAudio::FinishInit(std::shared_ptr<engine::AudioMixer>) {}
std::shared_ptr<engine::AudioClip> ManagerAudio::LoadClip(const std::string&) { return nullptr; }
void ManagerAudio::SetActiveMusic(bool on) { musicActive_ = on; }
void ManagerAudio::SetActiveSound(bool on) { soundActive_ = on; }
void ManagerAudio::SetXposedParameterFloat(const std::string&, float) {}
void ManagerAudio::RecoverXposedParameterValue(const std::string&) {}
float ManagerAudio::XposedParameterValue(const std::string&) const { return std::numeric_limits<float>::quiet_NaN(); }
void ManagerAudio::PlaySound(const std::shared_ptr<engine::AudioClip>&) {}
void ManagerAudio::PlaySound(const engine::AssetRef<engine::AudioClip>&) {}
void ManagerAudio::PlaySound(const std::string&) {}
void ManagerAudio::PlayClickSfx() {}
void ManagerAudio::PlayClickErrorSfx() {}
void ManagerAudio::PlayMusic(const std::shared_ptr<engine::AudioClip>&, bool) {}
void ManagerAudio::PlayMusic(const engine::AssetRef<engine::AudioClip>&, bool) {}
void ManagerAudio::PauseMusic() {}

void RegisterAudioManagerTypes() {}

}  // namespace game
