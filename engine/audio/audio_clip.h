#pragma once
// Audio clips: sampled sound loaded by address.
//
// A clip holds float samples in [-1, 1], interleaved when it has two channels, at its own sample
// rate; the mixer resamples it to the output rate (and by the pitch) as it plays. Clips load
// from WAV files (PCM 8, 16, 24 or 32 bit, or 32-bit float; mono or stereo) through the content
// system: a catalog entry of type "AudioClip" whose file is the WAV.
//
// A clip that a voice plays is kept alive by the audio system until the audio thread has let it
// go, so releasing a handle while the sound plays is safe.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"

namespace engine {

class AudioClip : public Asset {
 public:
  int sampleRate = 48000;
  int channels = 1;            // 1 or 2
  std::vector<float> samples;  // Frames() * channels values

  int64_t Frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
  double Length() const { return sampleRate > 0 ? double(Frames()) / sampleRate : 0.0; }
  const char* TypeName() const override { return "AudioClip"; }

  // A clip made in code (tests, tools).
  static std::shared_ptr<AudioClip> FromSamples(std::vector<float> samples, int channels, int sampleRate);
};

// Decodes a WAV file's bytes into `out`. False with `error` set when the file is not a WAV this
// reader knows.
bool DecodeWav(const std::vector<uint8_t>& bytes, AudioClip& out, std::string& error);
// 16-bit PCM WAV bytes of interleaved float samples (clipped to [-1, 1]).
std::vector<uint8_t> EncodeWav16(const float* interleaved, int64_t frames, int channels, int sampleRate);
// Writes EncodeWav16's bytes to `path`. False when the file cannot be written.
bool WriteWav16(const std::string& path, const float* interleaved, int64_t frames, int channels, int sampleRate);

}  // namespace engine
