/*
 * Plays clips through voices of the audio system and loads clips and mixers from content files. A
 * source keeps its settings and a handle to one main voice: starting copies the settings into a
 * VoiceStart, and later changes go to both the stored setting and the voice. Disabling the source
 * pauses that voice and enabling it resumes it, with pausedByDisable_ telling this pause from one
 * the caller asked for. The loaders report failure through the error string and a null result.
 */
#include "engine/audio/audio_source.h"

#include <fstream>
#include <iterator>

#include "engine/core/content.h"
#include "engine/core/json_text.h"
#include "engine/core/reflect.h"

namespace engine {

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  // Setting the same clip again lets it play on. A different clip stops the voice first, because
  // that voice still plays the old one.
  if (clip == clip_) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  AudioSystem::SetVoiceLoop(voice_, loop);
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::max(0.f, volume);
  AudioSystem::SetVoiceVolume(voice_, volume_);
}

void AudioSource::SetPitch(float pitch) {
  pitch_ = pitch;
  AudioSystem::SetVoicePitch(voice_, pitch);
}

void AudioSource::SetOutput(AudioGroup group) {
  output_ = group;
  AudioSystem::SetVoiceGroup(voice_, group);
}

void AudioSource::Play(double startSeconds) {
  // A source has one main voice, so playing again restarts rather than layers. The handle is
  // cleared before the clip test, which leaves a source without a clip holding no voice.
  AudioSystem::StopVoice(voice_);
  voice_ = {};
  pausedByDisable_ = false;
  if (!clip_) return;
  AudioSystem::VoiceStart start;
  start.clip = clip_;
  start.group = output_;
  start.volume = volume_;
  start.pitch = pitch_;
  start.loop = loop_;
  start.startSeconds = startSeconds;
  voice_ = AudioSystem::StartVoice(start);
}

void AudioSource::CrossFadeTo(std::shared_ptr<AudioClip> clip, float seconds, double startSeconds) {
  // The old voice fades out on its own while the new one fades in over the same time. Its handle
  // is dropped, so later volume, pitch or pause calls reach only the new voice.
  AudioSystem::StopVoice(voice_, seconds);
  voice_ = {};
  pausedByDisable_ = false;
  // Assigned directly because SetClip would call Stop and, when the clip is unchanged, return
  // early; here the same clip may fade into itself from another position.
  clip_ = std::move(clip);
  if (!clip_) return;
  AudioSystem::VoiceStart start;
  start.clip = clip_;
  start.group = output_;
  start.volume = volume_;
  start.pitch = pitch_;
  start.loop = loop_;
  start.startSeconds = startSeconds;
  start.fadeInSeconds = seconds;
  voice_ = AudioSystem::StartVoice(start);
}

void AudioSource::Stop(float fadeOutSeconds) {
  AudioSystem::StopVoice(voice_, fadeOutSeconds);
  voice_ = {};
  pausedByDisable_ = false;
}

void AudioSource::Pause() {
  // Clearing the flag makes the pause the caller's own, so a later OnEnable does not resume it.
  pausedByDisable_ = false;
  AudioSystem::SetVoicePaused(voice_, true);
}

void AudioSource::UnPause() {
  pausedByDisable_ = false;
  AudioSystem::SetVoicePaused(voice_, false);
}

// A paused voice is still alive, so it counts as paused and not as playing; once the voice has
// ended, both tests are false.
bool AudioSource::IsPlaying() const { return AudioSystem::VoiceAlive(voice_) && !AudioSystem::VoicePaused(voice_); }
bool AudioSource::IsPaused() const { return AudioSystem::VoiceAlive(voice_) && AudioSystem::VoicePaused(voice_); }
double AudioSource::Time() const { return AudioSystem::VoicePosition(voice_); }

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
  if (!clip) return;
  AudioSystem::VoiceStart start;
  start.clip = clip;
  start.group = output_;
  // The volume is fixed at the start: a source at 0.5 with a scale of 0.5 plays at 0.25, and later
  // SetVolume calls do not alter it.
  start.volume = volume_ * std::max(0.f, volumeScale);
  start.pitch = pitch_;
  // The returned handle is not kept, so one-shots can overlap each other and the main voice, and
  // Stop, Pause and OnDisable do not affect them.
  AudioSystem::StartVoice(start);
}

void AudioSource::Awake() {
  if (playOnAwake_) Play();
}

void AudioSource::OnEnable() {
  if (pausedByDisable_) UnPause();
}

void AudioSource::OnDisable() {
  // A voice the caller had already paused fails this test and is not flagged, so it stays paused
  // when the source is enabled again.
  if (IsPlaying()) {
    AudioSystem::SetVoicePaused(voice_, true);
    pausedByDisable_ = true;
  }
}

void AudioSource::OnDestroy() { Stop(); }

namespace {

std::shared_ptr<Asset> LoadClip(const ResourceLocation& loc, std::string& error) {
  std::ifstream in(Content::ResolvePath(loc.file), std::ios::binary);
  if (!in) {
    error = "cannot read the sound '" + loc.file + "'";
    return nullptr;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto clip = std::make_shared<AudioClip>();
  if (!DecodeWav(bytes, *clip, error)) {
    error = loc.file + ": " + error;
    return nullptr;
  }
  return clip;
}

// Leaves out untouched when the name is unknown. The match is exact, including case.
bool ParamName(const std::string& s, AudioParam& out) {
  if (s == "volume")
    out = AudioParam::Volume;
  else if (s == "lowPass")
    out = AudioParam::LowPass;
  else if (s == "pitch")
    out = AudioParam::Pitch;
  else
    return false;
  return true;
}

std::shared_ptr<Asset> LoadMixer(const ResourceLocation& loc, std::string& error) {
  std::ifstream in(Content::ResolvePath(loc.file), std::ios::binary);
  if (!in) {
    error = "cannot read the mixer '" + loc.file + "'";
    return nullptr;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json doc;
  std::string parseError;
  if (!ParseJson(text, doc, &parseError)) {
    error = loc.file + ": " + parseError;
    return nullptr;
  }
  // Puts the file name before the message and returns null, so a check can report and leave in one
  // statement.
  auto fail = [&](const std::string& what) {
    error = loc.file + ": " + what;
    return nullptr;
  };
  if (!doc.is_object() || !doc.contains("groups") || !doc["groups"].is_array()) return fail("'groups' must be a list");
  std::vector<AudioMixer::GroupDesc> groups;
  for (const Json& g : doc["groups"]) {
    if (!g.is_object() || !g.contains("path") || !g["path"].is_string()) return fail("every group needs a 'path'");
    AudioMixer::GroupDesc d;
    d.path = g["path"].get<std::string>();
    // The pairs point into d, so values land in it directly. A missing key keeps the GroupDesc
    // default: 0 dB, 22000 Hz or a pitch of 1.
    for (auto [key, dest] : {std::pair{"volume", &d.volumeDb}, {"lowPass", &d.lowPassHz}, {"pitch", &d.pitch}}) {
      if (!g.contains(key)) continue;
      if (!g[key].is_number())
        return fail(std::string("the group '") + d.path + "' has a '" + key + "' that is not a number");
      *dest = g[key].get<float>();
    }
    groups.push_back(std::move(d));
  }
  std::vector<AudioMixer::ExposedDesc> exposed;
  if (doc.contains("exposed")) {
    if (!doc["exposed"].is_array()) return fail("'exposed' must be a list");
    for (const Json& e : doc["exposed"]) {
      AudioMixer::ExposedDesc d;
      // The object test has to come first, as looking up a key needs an object. A missing key
      // yields a null Json, which is not a string, so absent and wrongly typed entries fail alike.
      if (!e.is_object() || !e.value("name", Json()).is_string() || !e.value("group", Json()).is_string() ||
          !e.value("param", Json()).is_string() || !ParamName(e["param"].get<std::string>(), d.param))
        return fail("every exposed parameter needs a 'name', a 'group' and a 'param' (volume, lowPass or pitch)");
      d.name = e["name"].get<std::string>();
      d.group = e["group"].get<std::string>();
      exposed.push_back(std::move(d));
    }
  }
  std::string createError;
  // Create installs the mixer as well, so it runs only after the whole file has been read without
  // error; a malformed file leaves the current groups alone.
  auto mixer = AudioMixer::Create(std::move(groups), std::move(exposed), createError);
  if (!mixer) return fail(createError);
  return mixer;
}

}  // namespace

void RegisterAudioTypes() {
  Reflect::Asset<AudioClip>("AudioClip");
  Reflect::Asset<AudioMixer>("AudioMixer");
  Reflect::Component<AudioSource>("AudioSource")
      .Field("clip", &AudioSource::clip_)
      .Field("loop", &AudioSource::loop_)
      .Field("volume", &AudioSource::volume_)
      .Field("pitch", &AudioSource::pitch_)
      .Field("playOnAwake", &AudioSource::playOnAwake_);
  // The loader names repeat the asset type names registered above, and the two must stay the same.
  Content::RegisterLoader("AudioClip", LoadClip);
  Content::RegisterLoader("AudioMixer", LoadMixer);
}

}  // namespace engine
