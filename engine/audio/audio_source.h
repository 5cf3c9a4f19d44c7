#pragma once
// An audio source: a component that plays clips into a group of the mixer.
//
// The source has one voice for its clip (Play, Pause, UnPause, Stop, a start offset, a loop, a
// fade) and fires any number of one-shots (PlayOneShot) that overlap each other and the clip and
// live on after the source is destroyed. Volume and pitch changes reach the playing clip at once;
// a one-shot keeps the volume, pitch and group it started with. Destroying or disabling the source
// stops its clip (disabling pauses it in the manner of the owner being switched off: OnEnable
// resumes it).
//
// Reflected fields: "clip" (an AudioClip reference), "loop", "volume", "pitch", "playOnAwake".
// Main thread only.
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_system.h"
#include "engine/core/object.h"

namespace engine {

class AudioSource : public Component {
 public:
  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  // A new clip stops the current one (as a new record would); the same clip changes nothing.
  void SetClip(std::shared_ptr<AudioClip> clip);

  bool Loop() const { return loop_; }
  void SetLoop(bool loop);
  float Volume() const { return volume_; }
  void SetVolume(float volume);  // a linear factor, 0..1
  float Pitch() const { return pitch_; }
  void SetPitch(float pitch);  // a rate factor: 2 is an octave up
  AudioGroup Output() const { return output_; }
  void SetOutput(AudioGroup group);
  bool PlayOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool on) { playOnAwake_ = on; }

  // Plays the clip from `startSeconds` (restarting it when it plays).
  void Play(double startSeconds = 0.0);
  // Fades the current clip out over `seconds` while the source's (new) clip fades in from
  // `startSeconds` over the same time; with nothing playing it is a fade-in.
  void CrossFadeTo(std::shared_ptr<AudioClip> clip, float seconds, double startSeconds = 0.0);
  void Stop(float fadeOutSeconds = 0.f);
  void Pause();
  void UnPause();
  // Playing and not paused.
  bool IsPlaying() const;
  bool IsPaused() const;
  // The clip's play position in seconds (0 when nothing plays).
  double Time() const;

  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.f);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend void RegisterAudioTypes();

  std::shared_ptr<AudioClip> clip_;
  bool loop_ = false;
  float volume_ = 1.f;
  float pitch_ = 1.f;
  bool playOnAwake_ = false;
  AudioGroup output_;
  AudioSystem::Voice voice_;
  bool pausedByDisable_ = false;
};

// Registers AudioSource and the "AudioClip" and "AudioMixer" content loaders.
void RegisterAudioTypes();

}  // namespace engine
