// The mixer's cost per 10 ms block (480 frames at 48 kHz) with a race's worth of voices: four
// engine loops, wind, the siren, music, and a handful of overlapping one-shots, through the
// game's mixer with the pause screen's low-passes on. The time per iteration is the cost of one
// 10 ms block; the audio thread has 10 ms to make it.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/content.h"
#include "engine/core/log.h"

namespace {

using engine::AudioClip;
using engine::AudioMixer;
using engine::AudioSystem;

std::shared_ptr<AudioClip> Load(const std::string& address) {
  auto clip = engine::Content::LoadNow<AudioClip>(address);
  if (!clip) engine::Log::Error("missing sound {0}", address);
  return clip;
}

void BM_MixBlock(benchmark::State& state) {
  const int oneShots = int(state.range(0));
  engine::Log::SetStdoutLevel(engine::LogLevel::Warning);
  AudioSystem::InitOffline(48000);
  engine::Content::Init(LANESPLIT_CONTENT_DIR);
  engine::RegisterAudioTypes();
  auto mixer = engine::Content::LoadNow<AudioMixer>("audio/mixer");
  mixer->SetFloat("LowPassFreqEngine", 1200);
  mixer->SetFloat("LowPassFreqMusic", 1200);
  std::vector<std::shared_ptr<AudioClip>> keep;
  auto start = [&](const std::string& address, const char* group, bool loop, float pitch) {
    AudioSystem::VoiceStart s;
    s.clip = Load(address);
    s.group = mixer->FindMatchingGroups(group).front();
    s.loop = loop;
    s.pitch = pitch;
    keep.push_back(s.clip);
    AudioSystem::StartVoice(s);
  };
  for (const char* band : {"1500", "3500", "6500", "9000"})
    start(std::string("vehicle/rookie/engine_") + band, "/Engine", true, 0.93f);
  start("audio/race/wind", "/Wind", true, 1.f);
  start("audio/race/police_siren", "/Sound", true, 1.f);
  start("audio/music/race_1", "/Music", true, 1.f);
  for (int i = 0; i < oneShots; ++i) start("audio/race/crash", "/Sfx", true, 1.f + 0.1f * float(i));
  std::vector<float> block(2 * 480);
  for (auto _ : state) {
    AudioSystem::Render(block.data(), 480);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["voices"] = double(AudioSystem::ActiveVoiceCount());
  AudioSystem::Shutdown();
  engine::Content::Reset();
}
BENCHMARK(BM_MixBlock)->Arg(0)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
