/*
 * Sets up the game's audio mixer and plays music and sounds through its groups. Init loads the
 * mixer; FinishInit checks it or puts a silent one in its place, adds one looping source for music
 * and one for one-shot sounds, and applies the stored on/off choices. Until then the sources do
 * not exist and play calls are not heard. Switching music or sound off only lowers a mixer volume,
 * so playback goes on unheard, and the choice is written back to GameConfig.
 */
#include "game/core/manager_audio.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "game/core/game_config.h"

namespace game {

namespace {

using engine::Log;

// Decibels: -6 is about half the amplitude, 0 leaves it unchanged and -80 is a ten-thousandth of
// it.
constexpr float kMusicOnDb = -6.f;
constexpr float kSoundOnDb = 0.f;
constexpr float kOffDb = -80.f;

// The mixer the game plays through when its own does not load: the same groups and
// parameters, with the root silent.
std::shared_ptr<engine::AudioMixer> SilentMixer() {
  using G = engine::AudioMixer::GroupDesc;
  using E = engine::AudioMixer::ExposedDesc;
  using P = engine::AudioParam;
  // Master stays at -80, so nothing is heard even after SetActiveMusic or SetActiveSound raises
  // the group below it. The group names must match those FinishInit looks up.
  std::vector<G> groups = {{"Master", kOffDb},      {"Master/Music", kMusicOnDb}, {"Master/Sound", kSoundOnDb},
                           {"Master/Sound/Engine"}, {"Master/Sound/Sfx"},         {"Master/Sound/Wind"}};
  std::vector<E> exposed = {{"Music", "Master/Music", P::Volume},
                            {"Sound", "Master/Sound", P::Volume},
                            {"Engine", "Master/Sound/Engine", P::Volume},
                            {"LowPassFreqEngine", "Master/Sound/Engine", P::LowPass},
                            {"LowPassFreqDrivetrain", "Master/Sound/Sfx", P::LowPass},
                            {"LowPassFreqMusic", "Master/Music", P::LowPass},
                            {"MusicPitch", "Master/Music", P::Pitch},
                            {"SoundPitch", "Master/Sound", P::Pitch}};
  std::string error;
  return engine::AudioMixer::Create(std::move(groups), std::move(exposed), error);
}

}  // namespace

// Without an instance, or before FinishInit has run, the group returned is empty.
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
  if (audioMixerHandle_.IsValid()) audioMixerHandle_.Release();
  if (instance_.get() == this) instance_.reset();
}

void ManagerAudio::Init(std::function<void()> initCompleteCallback) {
  if (initialised_) {
    // Started once per run; a retry only reports success again.
    if (initCompleteCallback) initCompleteCallback();
    Initialized();
    return;
  }
  // A load is already under way, and FinishInit must run only once because it adds the audio
  // sources.
  if (initRunning_) return;
  initRunning_ = true;
  initCallback_ = std::move(initCompleteCallback);
  // Without a key there is nothing to load, so the silent mixer is set up at once and the callback
  // runs before Init returns.
  if (!audioMixerReference.RuntimeKeyIsValid()) {
    FinishInit(nullptr);
    return;
  }
  audioMixerHandle_ = engine::Content::LoadAssetAsync<engine::AudioMixer>(audioMixerReference);
  // Weak, since the load may end after the manager has been destroyed.
  engine::Ref<ManagerAudio> self(this);
  audioMixerHandle_.OnCompleted([self] {
    ManagerAudio* manager = self.get();
    if (!manager) return;
    if (manager->audioMixerHandle_.Status() != engine::AsyncStatus::Succeeded)
      Log::Warning("[AUDIO] The mixer '{0}' did not load: {1}", manager->audioMixerReference.Key(),
                   manager->audioMixerHandle_.Error());
    manager->FinishInit(manager->audioMixerHandle_.Result());
  });
}

void ManagerAudio::FinishInit(std::shared_ptr<engine::AudioMixer> mixer) {
  auto first = [](const engine::AudioMixer& m, const char* path) {
    auto found = m.FindMatchingGroups(path);
    return found.empty() ? engine::AudioGroup{} : found.front();
  };
  // An empty group counts as false, so a mixer with four of the five groups is rejected as a whole
  // and the silent one takes its place.
  auto complete = [&](const engine::AudioMixer& m) {
    return first(m, "/Music") && first(m, "/Sound") && first(m, "/Engine") && first(m, "/Sfx") && first(m, "/Wind");
  };
  if (mixer && !complete(*mixer)) {
    Log::Warning("[AUDIO] The mixer '{0}' lacks one of the groups Music, Sound, Engine, Sfx and Wind.",
                 audioMixerReference.Key());
    mixer.reset();
  }
  if (!mixer) {
    Log::Warning("[AUDIO] Playing through a silent mixer.");
    mixer = SilentMixer();
  }
  // Set before SetActiveSound and SetActiveMusic run below, as SetXposedParameterFloat does
  // nothing without a mixer.
  audioMixer_ = std::move(mixer);
  musicGroup_ = first(*audioMixer_, "/Music");
  soundGroup_ = first(*audioMixer_, "/Sound");
  engineGroup_ = first(*audioMixer_, "/Engine");
  sfxGroup_ = first(*audioMixer_, "/Sfx");
  windGroup_ = first(*audioMixer_, "/Wind");

  engine::AudioSource* music = gameObject()->AddComponent<engine::AudioSource>();
  music->SetOutput(musicGroup_);
  music->SetLoop(true);
  musicAS_ = music;
  engine::AudioSource* sound = gameObject()->AddComponent<engine::AudioSource>();
  sound->SetOutput(soundGroup_);
  soundAS_ = sound;

  SetActiveSound(GameConfig::SoundActive());
  SetActiveMusic(GameConfig::MusicActive());
  initialised_ = true;
  initRunning_ = false;
  // The callback is moved out and the flags are set before it runs, so a callback that calls Init
  // again takes the already initialised path.
  auto callback = std::move(initCallback_);
  initCallback_ = nullptr;
  if (callback) callback();
  Initialized();
}

// The choice is remembered even with no mixer yet; FinishInit later reads it back from GameConfig.
// Comparing first skips the write when the stored value already agrees.
void ManagerAudio::SetActiveMusic(bool isActive) {
  SetXposedParameterFloat(MIXER_MUSIC_PARAM, isActive ? kMusicOnDb : kOffDb);
  musicActive_ = isActive;
  if (GameConfig::MusicActive() != isActive) GameConfig::SetMusicActive(isActive);
}

void ManagerAudio::SetActiveSound(bool isActive) {
  SetXposedParameterFloat(MIXER_SOUND_PARAM, isActive ? kSoundOnDb : kOffDb);
  soundActive_ = isActive;
  if (GameConfig::SoundActive() != isActive) GameConfig::SetSoundActive(isActive);
}

void ManagerAudio::SetXposedParameterFloat(const std::string& name, float value) {
  if (!audioMixer_) return;
  float current = 0.f;
  // Only the first change saves the old value, so one recovery undoes them all: a value of 1 set
  // to 0.8 and then to 0.5 goes back to 1.
  if (audioMixer_->GetFloat(name, current) && !xposedParametersPreviousValues_.contains(name))
    xposedParametersPreviousValues_[name] = current;
  audioMixer_->SetFloat(name, value);
}

void ManagerAudio::RecoverXposedParameterValue(const std::string& name) {
  auto it = xposedParametersPreviousValues_.find(name);
  if (it == xposedParametersPreviousValues_.end()) return;
  if (audioMixer_) audioMixer_->SetFloat(name, it->second);
  // Forgotten once restored, so the next change saves a fresh starting value.
  xposedParametersPreviousValues_.erase(it);
}

float ManagerAudio::XposedParameterValue(const std::string& name) const {
  // With no mixer the result stays NaN, which is unequal even to itself, so callers must test for
  // it with std::isnan.
  float value = std::numeric_limits<float>::quiet_NaN();
  if (audioMixer_) audioMixer_->GetFloat(name, value);
  return value;
}

std::shared_ptr<engine::AudioClip> ManagerAudio::LoadClip(const std::string& address) {
  if (address.empty()) return nullptr;
  std::string error;
  auto asset = engine::Content::LoadNow(address, typeid(engine::AudioClip), error);
  auto clip = std::dynamic_pointer_cast<engine::AudioClip>(asset);
  if (!clip) Log::Warning("[AUDIO] The sound '{0}' did not load: {1}", address, error);
  return clip;
}

void ManagerAudio::PlaySound(const std::shared_ptr<engine::AudioClip>& clip) {
  if (engine::AudioSource* sound = soundAS_.get(); sound && clip) sound->PlayOneShot(clip);
}
void ManagerAudio::PlaySound(const engine::AssetRef<engine::AudioClip>& clip) {
  if (clip.RuntimeKeyIsValid()) PlaySound(KeptClip(clip.Key()));
}
void ManagerAudio::PlaySound(const std::string& clipAddress) { PlaySound(KeptClip(clipAddress)); }

// Loads a sound on its first play and keeps it for later ones. It returns a reference, so the miss
// case needs a static empty pointer that outlives the call.
const std::shared_ptr<engine::AudioClip>& ManagerAudio::KeptClip(const std::string& address) {
  static const std::shared_ptr<engine::AudioClip> none;
  if (address.empty()) return none;
  if (auto it = keptClips_.find(address); it != keptClips_.end()) return it->second;
  auto clip = LoadClip(address);
  if (!clip) return none;  // not kept: a later play tries (and warns) again
  return keptClips_.emplace(address, std::move(clip)).first->second;
}
void ManagerAudio::PlayClickSfx() { PlaySound(clipClickSfx); }
void ManagerAudio::PlayClickErrorSfx() { PlaySound(clipClickErrorSfx); }

// Takes one of three ways: with resume, the same clip goes on from where it is; music that is
// playing fades into the new clip when a fade time is set; otherwise the source is stopped and the
// clip started. Paused music does not count as playing, so a change from it is not faded.
void ManagerAudio::PlayMusic(const std::shared_ptr<engine::AudioClip>& clip, bool resume) {
  engine::AudioSource* music = musicAS_.get();
  if (!music) return;
  if (resume && clip && music->Clip() == clip && (music->IsPlaying() || music->IsPaused())) {
    if (!music->IsPlaying()) music->UnPause();
    return;
  }
  if (music->IsPlaying() && musicCrossFadeSeconds > 0.f) {
    music->CrossFadeTo(clip, musicCrossFadeSeconds);
    return;
  }
  music->Stop();
  music->SetClip(clip);
  music->Play();
}

void ManagerAudio::PlayMusic(const engine::AssetRef<engine::AudioClip>& clip, bool resume) {
  // Music goes through LoadClip rather than KeptClip, so it is not added to keptClips_.
  if (clip.RuntimeKeyIsValid()) PlayMusic(LoadClip(clip.Key()), resume);
}

void ManagerAudio::PauseMusic() {
  if (engine::AudioSource* music = musicAS_.get()) music->Pause();
}

void RegisterAudioManagerTypes() {
  engine::Reflect::Component<ManagerAudio>("ManagerAudio")
      .Base<ManagerBase>()
      .Field("audioMixerReference", &ManagerAudio::audioMixerReference)
      .Field("clipClickSfx", &ManagerAudio::clipClickSfx)
      .Field("clipClickErrorSfx", &ManagerAudio::clipClickErrorSfx)
      .Field("musicCrossFadeSeconds", &ManagerAudio::musicCrossFadeSeconds);
}

}  // namespace game
