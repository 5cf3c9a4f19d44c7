#pragma once
// The audio system: one mixer of float stereo, on SDL2's audio device or rendered on demand into
// a buffer (headless runs, tests).
//
// Threads. The game talks to the system from the main thread only. Everything it asks (a voice
// to start, a volume, a group's filter) goes to the mix as a command through a lock-free
// single-producer, single-consumer queue; the mix (SDL's audio thread, or the caller of Render)
// takes no lock, allocates nothing (voices, group buses and queues are made at Init) and answers
// through a second such queue (a voice has ended). Update, once per frame on the main thread,
// reads those answers: a clip is let go only there, never on the audio thread.
//
// Voices. A fixed pool (kMaxVoices). A voice plays one clip into one group, with its own volume
// and pitch, once or looping, from a start offset, and can fade in or out over a time (a fade-out
// to silence ends it). When the pool is full a new sound is dropped with a warning.
//
// Offline. InitOffline sets the system up with no device: Render mixes the next frames into a
// caller's buffer. With auto-render on (headless game runs), Update itself mixes the frame's time
// into a scratch buffer (or the capture, when one is recording), so one-shots end and music moves
// on as they would on a device.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"

namespace engine {

class AudioSystem {
 public:
  static constexpr int kMaxVoices = 128;
  static constexpr int kMaxGroups = 32;
  static constexpr int kDefaultSampleRate = 48000;

  // Opens the default audio device (SDL's driver choice, SDL_AUDIODRIVER included), float32
  // stereo. False (and a warning) when there is no device; the system is then not started.
  static bool InitDevice(int sampleRate = kDefaultSampleRate);
  // Starts the system without a device.
  static void InitOffline(int sampleRate = kDefaultSampleRate);
  // Closes the device, stops every voice and lets every clip go. Safe to call when not started.
  static void Shutdown();

  static bool IsInitialised();
  static bool HasDevice();
  static int SampleRate();

  // Main thread, once per frame: reads the mix's answers (ended voices) and, offline with
  // auto-render on, mixes `unscaledDt` seconds.
  static void Update(float unscaledDt);
  // Offline only: mixes the next `frames` stereo frames into `out` (2 * frames floats) on the
  // calling thread, then reads the answers as Update does.
  static void Render(float* out, int frames);
  static void SetAutoRender(bool on);

  // Capture of everything mixed offline (auto-render and Render) from now on; TakeCapture
  // returns it (interleaved stereo) and stops. At most `maxSeconds` are kept.
  static void StartCapture(double maxSeconds);
  static std::vector<float> TakeCapture();

  // Voices in use as the main thread sees them (a voice that ended is counted until the next
  // Update or Render has read its end).
  static int ActiveVoiceCount();
  // Frames mixed since Init.
  static int64_t FramesMixed();

  // --------------------------------------------------------------------------- voices
  // Handles to voices, for AudioSource. A handle names a pool slot and the generation of its
  // use, so a stale handle never touches a later sound.
  struct Voice {
    int slot = -1;
    uint32_t generation = 0;
    bool IsValid() const { return slot >= 0; }
  };
  struct VoiceStart {
    std::shared_ptr<AudioClip> clip;
    AudioGroup group;
    float volume = 1.f;
    float pitch = 1.f;
    bool loop = false;
    double startSeconds = 0.0;  // offset into the clip (wrapped for loops, clamped otherwise)
    float fadeInSeconds = 0.f;
    bool paused = false;
  };
  static Voice StartVoice(const VoiceStart& start);
  // True while the voice plays or is paused, until its end has been read.
  static bool VoiceAlive(Voice voice);
  static void StopVoice(Voice voice, float fadeOutSeconds = 0.f);
  static void SetVoicePaused(Voice voice, bool paused);
  static bool VoicePaused(Voice voice);
  static void SetVoiceVolume(Voice voice, float volume);
  static void SetVoicePitch(Voice voice, float pitch);
  static void SetVoiceLoop(Voice voice, bool loop);
  static void SetVoiceGroup(Voice voice, AudioGroup group);
  // The voice's play position in seconds of its clip, as last reported by the mix.
  static double VoicePosition(Voice voice);

  // --------------------------------------------------------------------------- groups
  // For AudioMixer: installs a new set of groups (parents[i] < i, parents[0] = -1) and returns
  // the installation's id; the group ids are 0..count-1 of it.
  static int InstallGroups(const std::vector<int>& parents);
  static int InstalledId();
  static void SetGroupParam(int group, AudioParam param, float value);
};

}  // namespace engine
