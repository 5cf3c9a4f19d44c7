#pragma once
// The audio manager: the game's one mixer, its music source and its one-shot sound source.
//
// Init loads the mixer from `audioMixerReference`, finds the five groups the game routes to
// (the first group matching "/Music", "/Sound", "/Engine", "/Sfx", "/Wind"), adds the music
// source (looping, to the music group) and the sound source (to the sound group) to its own
// object, applies the stored sound toggle and then the music toggle, then calls the completion
// callback and raises InitSuccess. A mixer that does not load, or lacks a group, is replaced by a
// silent stand-in with the same groups and parameters (logged), so start-up still completes.
//
// Exposed parameters: "Music", "Sound", "Engine" (dB), "LowPassFreqEngine",
// "LowPassFreqDrivetrain", "LowPassFreqMusic" (Hz), "MusicPitch", "SoundPitch".
// SetXposedParameterFloat remembers a parameter's value from before its first override;
// RecoverXposedParameterValue sets it back and forgets it.
//
// Callers outside this library reach it only through Instance(), which is null when there is
// no audio manager. Main thread only. One instance: a second manager destroys its own object.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "game/core/manager_base.h"

namespace game {

class ManagerAudio : public ManagerBase {
 public:
  static constexpr const char* MIXER_MUSIC_PARAM = "Music";
  static constexpr const char* MIXER_SOUND_PARAM = "Sound";
  static constexpr const char* MIXER_ENGINE_PARAM = "Engine";

  // The single instance, or null.
  static ManagerAudio* Instance() { return instance_.get(); }

  // Scene data.
  engine::AssetRef<engine::AudioMixer> audioMixerReference;
  std::shared_ptr<engine::AudioClip> clipClickSfx;
  std::shared_ptr<engine::AudioClip> clipClickErrorSfx;
  // Seconds over which a new music clip replaces the one playing.
  float musicCrossFadeSeconds = 0.75f;

  // The mixer's groups, set once Init has run (invalid before, and with no manager).
  static engine::AudioGroup MusicMixerGroup();
  static engine::AudioGroup SoundMixerGroup();
  static engine::AudioGroup EngineMixerGroup();
  static engine::AudioGroup SfxMixerGroup();
  static engine::AudioGroup WindMixerGroup();

  // The toggles as last applied.
  static bool MusicActive();
  static bool SoundActive();

  void Init(std::function<void()> initCompleteCallback) override;
  bool Initialised() const { return initialised_; }

  void SetActiveMusic(bool isActive);
  void SetActiveSound(bool isActive);
  void SetXposedParameterFloat(const std::string& name, float value);
  void RecoverXposedParameterValue(const std::string& name);
  // The current value of an exposed parameter; NaN when the mixer has no such parameter.
  float XposedParameterValue(const std::string& name) const;

  // One-shots on the sound source, overlapping earlier ones.
  void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);
  // The same for a clip by address (loaded on its first play and kept).
  void PlaySound(const engine::AssetRef<engine::AudioClip>& clip);
  void PlaySound(const std::string& clipAddress);
  // Loads and keeps a sound that PlaySound will play by address, so its first play loads nothing.
  void PreloadSound(const engine::AssetRef<engine::AudioClip>& clip) {
    if (clip.RuntimeKeyIsValid()) KeptClip(clip.Key());
  }
  void PlayClickSfx();
  void PlayClickErrorSfx();

  // Resume with the same clip: unpause it unless it plays. Otherwise the new clip starts from the
  // beginning, cross-fading from the one playing.
  void PlayMusic(const std::shared_ptr<engine::AudioClip>& clip, bool resume);
  void PlayMusic(const engine::AssetRef<engine::AudioClip>& clip, bool resume);
  // Pauses the music (resumed by PlayMusic with resume true).
  void PauseMusic();

  engine::AudioMixer* Mixer() const { return audioMixer_.get(); }
  engine::AudioSource* MusicSource() const { return musicAS_.get(); }
  engine::AudioSource* SoundSource() const { return soundAS_.get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<ManagerAudio> instance_;

  void FinishInit(std::shared_ptr<engine::AudioMixer> mixer);
  static std::shared_ptr<engine::AudioClip> LoadClip(const std::string& address);
  // A sound played by address, loaded on its first play and kept from then on: a one-shot that
  // plays every few seconds is neither read again nor allocated again.
  const std::shared_ptr<engine::AudioClip>& KeptClip(const std::string& address);

  engine::AsyncHandle<std::shared_ptr<engine::AudioMixer>> audioMixerHandle_;
  std::shared_ptr<engine::AudioMixer> audioMixer_;
  engine::Ref<engine::AudioSource> musicAS_;
  engine::Ref<engine::AudioSource> soundAS_;
  engine::AudioGroup musicGroup_, soundGroup_, engineGroup_, sfxGroup_, windGroup_;
  bool musicActive_ = false;
  bool soundActive_ = false;
  bool initialised_ = false;
  bool initRunning_ = false;
  std::function<void()> initCallback_;
  std::map<std::string, float> xposedParametersPreviousValues_;
  std::unordered_map<std::string, std::shared_ptr<engine::AudioClip>> keptClips_;
};

// Registers ManagerAudio (after ManagerBase is registered).
void RegisterAudioManagerTypes();

}  // namespace game
