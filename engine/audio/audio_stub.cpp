// Temporary bodies so the API builds; replaced by the mixer.
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"

namespace engine {

// Takes the samples by value and moves them into the clip, so a caller that passes a temporary or
// moves its vector in pays for no copy. The channel count and rate are stored as given, without
// being checked against the number of samples.
std::shared_ptr<AudioClip> AudioClip::FromSamples(std::vector<float> samples, int channels, int sampleRate) {
  auto c = std::make_shared<AudioClip>();
  c->samples = std::move(samples);
  c->channels = channels;
  c->sampleRate = sampleRate;
  return c;
}
// Fails for whatever bytes it gets: the clip is left as the caller passed it and the reason goes
// into error.
bool DecodeWav(const std::vector<uint8_t>&, AudioClip&, std::string& error) {
  error = "not built";
  return false;
}
// An empty vector stands for no encoded data, and WriteWav16 below reports the matching failure
// with false.
std::vector<uint8_t> EncodeWav16(const float*, int64_t, int, int) { return {}; }
bool WriteWav16(const std::string&, const float*, int64_t, int, int) { return false; }

AudioMixer::~AudioMixer() = default;
// A null mixer is the failure signal, with the reason in error, so callers have to test the
// pointer before using it.
std::shared_ptr<AudioMixer> AudioMixer::Create(std::vector<GroupDesc>, std::vector<ExposedDesc>, std::string& error) {
  error = "not built";
  return nullptr;
}
std::vector<AudioGroup> AudioMixer::FindMatchingGroups(const std::string&) const { return {}; }
AudioGroup AudioMixer::FindGroup(const std::string&) const { return {}; }
std::string AudioMixer::GroupPath(AudioGroup) const { return {}; }
bool AudioMixer::HasParameter(const std::string&) const { return false; }
// The output float is not written when this returns false, so a caller keeps whatever value it
// held before.
bool AudioMixer::GetFloat(const std::string&, float&) const { return false; }
bool AudioMixer::SetFloat(const std::string&, float) { return false; }
void AudioMixer::SetGroupVolumeDb(AudioGroup, float) {}
void AudioMixer::SetGroupLowPassHz(AudioGroup, float) {}
void AudioMixer::SetGroupPitch(AudioGroup, float) {}
float AudioMixer::GroupVolumeDb(AudioGroup) const { return 0; }
float AudioMixer::GroupLowPassHz(AudioGroup) const { return 0; }
// Pitch is a factor, so its neutral value is 1, where the volume in decibels above is neutral at
// 0.
float AudioMixer::GroupPitch(AudioGroup) const { return 1; }
bool AudioMixer::IsInstalled() const { return false; }

bool AudioSystem::InitDevice(int) { return false; }
void AudioSystem::InitOffline(int) {}
void AudioSystem::Shutdown() {}
bool AudioSystem::IsInitialised() { return false; }
bool AudioSystem::HasDevice() { return false; }
// Gives a usable non-zero rate even without a device, so that a caller can divide by it to turn
// frames into seconds.
int AudioSystem::SampleRate() { return kDefaultSampleRate; }
void AudioSystem::Update(float) {}
// Leaves the caller's buffer as it was, so it holds silence only if the caller cleared it.
void AudioSystem::Render(float*, int) {}
void AudioSystem::SetAutoRender(bool) {}
void AudioSystem::StartCapture(double) {}
std::vector<float> AudioSystem::TakeCapture() { return {}; }
int AudioSystem::ActiveVoiceCount() { return 0; }
int64_t AudioSystem::FramesMixed() { return 0; }
// The default handle has slot -1, so IsValid is false for it, in line with VoiceAlive below.
AudioSystem::Voice AudioSystem::StartVoice(const VoiceStart&) { return {}; }
bool AudioSystem::VoiceAlive(Voice) { return false; }
void AudioSystem::StopVoice(Voice, float) {}
void AudioSystem::SetVoicePaused(Voice, bool) {}
bool AudioSystem::VoicePaused(Voice) { return false; }
void AudioSystem::SetVoiceVolume(Voice, float) {}
void AudioSystem::SetVoicePitch(Voice, float) {}
void AudioSystem::SetVoiceLoop(Voice, bool) {}
void AudioSystem::SetVoiceGroup(Voice, AudioGroup) {}
double AudioSystem::VoicePosition(Voice) { return 0; }
int AudioSystem::InstallGroups(const std::vector<int>&) { return 0; }
int AudioSystem::InstalledId() { return 0; }
void AudioSystem::SetGroupParam(int, AudioParam, float) {}

// The setters store the value in the component and pass nothing on to a voice, so the getters in
// the header read back what was set.
void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) { clip_ = std::move(clip); }
void AudioSource::SetLoop(bool loop) { loop_ = loop; }
void AudioSource::SetVolume(float volume) { volume_ = volume; }
void AudioSource::SetPitch(float pitch) { pitch_ = pitch; }
void AudioSource::SetOutput(AudioGroup group) { output_ = group; }
void AudioSource::Play(double) {}
// Takes over the new clip just as SetClip does, so Clip() returns it at once; the fade time and
// start offset are ignored.
void AudioSource::CrossFadeTo(std::shared_ptr<AudioClip> clip, float, double) { clip_ = std::move(clip); }
void AudioSource::Stop(float) {}
void AudioSource::Pause() {}
void AudioSource::UnPause() {}
bool AudioSource::IsPlaying() const { return false; }
bool AudioSource::IsPaused() const { return false; }
double AudioSource::Time() const { return 0; }
void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>&, float) {}
void AudioSource::Awake() {}
void AudioSource::OnEnable() {}
void AudioSource::OnDisable() {}
void AudioSource::OnDestroy() {}
void RegisterAudioTypes() {}

}  // namespace engine
