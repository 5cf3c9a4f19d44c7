// The mixer, measured: signals rendered offline (and once through SDL's "disk" driver) and their
// levels and frequencies read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/spsc_queue.h"
#include "engine/core/object.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// A one-second looping sine (a whole number of cycles, so the loop is seamless).
std::shared_ptr<AudioClip> Sine(double hz, float amplitude = 0.5f, double seconds = 1.0, int rate = kRate) {
  std::vector<float> s(size_t(seconds * rate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = amplitude * float(std::sin(2 * kPi * hz * double(i) / rate));
  return AudioClip::FromSamples(std::move(s), 1, rate);
}

std::vector<float> Render(int frames) {
  std::vector<float> out(2 * size_t(frames));
  AudioSystem::Render(out.data(), frames);
  return out;
}

// Left channel RMS from frame `from` on.
double Rms(const std::vector<float>& st, size_t from = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * from; i < st.size(); i += 2, ++n) sum += double(st[i]) * st[i];
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

// Frequency from the rising zero crossings of the left channel.
double Frequency(const std::vector<float>& st, int rate = kRate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 2; i < st.size(); i += 2) {
    if (st[i - 2] < 0.f && st[i] >= 0.f) {
      if (crossings == 0) first = i / 2;
      last = i / 2;
      ++crossings;
    }
  }
  return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
}

// The amplitude of one frequency in the left channel (a single DFT bin).
double Tone(const std::vector<float>& st, double hz, size_t from, size_t frames) {
  double re = 0, im = 0;
  for (size_t f = from; f < from + frames; ++f) {
    re += st[2 * f] * std::cos(2 * kPi * hz * double(f) / kRate);
    im += st[2 * f] * std::sin(2 * kPi * hz * double(f) / kRate);
  }
  return 2.0 * std::sqrt(re * re + im * im) / double(frames);
}

class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioSystem::InitOffline(kRate);
    std::string error;
    mixer_ = AudioMixer::Create({{"Master"}, {"Master/Music"}, {"Master/Sound"}, {"Master/Sound/Engine"}},
                                {{"LowPassFreqMusic", "Master/Music", AudioParam::LowPass},
                                 {"Music", "Master/Music", AudioParam::Volume},
                                 {"SoundPitch", "Master/Sound", AudioParam::Pitch}},
                                error);
    ASSERT_TRUE(mixer_) << error;
    music_ = mixer_->FindGroup("Master/Music");
    engine_ = mixer_->FindGroup("Master/Sound/Engine");
  }
  void TearDown() override { AudioSystem::Shutdown(); }

  AudioSystem::Voice Start(std::shared_ptr<AudioClip> clip, AudioGroup group, bool loop = true, float pitch = 1.f,
                           double offset = 0.0) {
    AudioSystem::VoiceStart s;
    s.clip = std::move(clip);
    s.group = group;
    s.loop = loop;
    s.pitch = pitch;
    s.startSeconds = offset;
    return AudioSystem::StartVoice(s);
  }

  std::shared_ptr<AudioMixer> mixer_;
  AudioGroup music_, engine_;
};

TEST_F(AudioMixerTest, TheLowPassCutsHighTonesAndKeepsLowOnes) {
  struct Case {
    double hz;
    float cutoff;
    double minDb, maxDb;  // level change against the same tone unfiltered
  };
  const Case cases[] = {{5000, 1200, -200, -12}, {200, 1200, -1, 1}, {5000, 22000, -0.1, 0.1}, {3000, 600, -200, -24}};
  for (const Case& c : cases) {
    auto clip = Sine(c.hz);
    mixer_->SetGroupLowPassHz(music_, 22000);
    auto dry = Start(clip, music_);
    const double dryRms = Rms(Render(kRate / 2), 4800);
    AudioSystem::StopVoice(dry);
    mixer_->SetFloat("LowPassFreqMusic", c.cutoff);
    auto wet = Start(clip, music_);
    Render(4800);  // the filter settles
    const double wetRms = Rms(Render(kRate / 2));
    AudioSystem::StopVoice(wet);
    Render(256);
    const double change = Db(wetRms / dryRms);
    EXPECT_GE(change, c.minDb) << c.hz << " Hz through " << c.cutoff << " Hz";
    EXPECT_LE(change, c.maxDb) << c.hz << " Hz through " << c.cutoff << " Hz";
  }
}

TEST_F(AudioMixerTest, MinusEightyDecibelsIsSilence) {
  Start(Sine(440, 1.f), music_);
  mixer_->SetFloat("Music", -80.f);
  Render(512);  // the gain ramps to its target within one block
  const auto out = Render(kRate / 4);
  float peak = 0.f;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_EQ(peak, 0.f);
  // And back: -6 dB is half the amplitude.
  mixer_->SetFloat("Music", -6.f);
  Render(512);
  EXPECT_NEAR(Rms(Render(kRate / 4)), std::sqrt(0.5) * std::pow(10.0, -6.0 / 20.0), 0.01);
}

TEST_F(AudioMixerTest, LoudSumsAreTurnedDownBelowFullScaleNotClippedAndTheGainComesBack) {
  // Voices of the same sine in phase: their sum peaks at 0.5 per voice.
  auto clip = Sine(400, 0.5f);
  struct Peaks {
    float peak = 0.f;
    double nearPeak = 0.0;  // the share of samples within 1% of full scale: a flat top's
  };
  auto play = [&](int voices, int frames) {
    std::vector<AudioSystem::Voice> started;
    for (int i = 0; i < voices; ++i) started.push_back(Start(clip, music_));
    const auto out = Render(frames);
    for (auto v : started) AudioSystem::StopVoice(v);
    Render(512);  // they fade out
    Peaks p;
    int near = 0;
    for (size_t i = 2 * 4800; i < out.size(); ++i) {  // past the onset
      p.peak = std::max(p.peak, std::fabs(out[i]));
      near += std::fabs(out[i]) >= 0.99f;
    }
    p.nearPeak = double(near) / double(out.size() - 2 * 4800);
    return p;
  };
  const Peaks quiet = play(1, kRate / 5);
  EXPECT_NEAR(quiet.peak, 0.5f, 0.001f) << "below the ceiling nothing changes";
  for (int voices : {2, 4, 16}) {
    const Peaks loud = play(voices, kRate / 2);
    EXPECT_LT(loud.peak, 32767.f / 32768.f) << voices << " voices reach full scale";
    EXPECT_GT(loud.peak, 0.95f) << voices << " voices: still loud";
    // Clipped, 4 voices would sit at the top for two thirds of each cycle and 16 for nearly
    // all of it; turned down, the sine keeps its shape, whose crests spend 9% of the time there.
    EXPECT_LT(loud.nearPeak, 0.11) << voices << " voices have a flat top";
  }
  Render(kRate);  // the release
  EXPECT_NEAR(play(1, kRate / 5).peak, 0.5f, 0.001f) << "the gain came back";
}

TEST_F(AudioMixerTest, PitchScalesTheMeasuredFrequency) {
  struct Case {
    float voicePitch, groupPitch;
    double factor;
  };
  const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {1, 2, 2}, {0.5f, 1, 0.5}, {1.5f, 2, 3}};
  for (const Case& c : cases) {
    auto sound = mixer_->FindGroup("Master/Sound");
    mixer_->SetFloat("SoundPitch", c.groupPitch);
    // The clip is at 24 kHz: its rate is converted as well.
    auto v = Start(Sine(300, 0.5f, 1.0, 24000), engine_, true, c.voicePitch);
    const double hz = Frequency(Render(kRate));
    EXPECT_NEAR(hz, 300 * c.factor, 300 * c.factor * 0.01) << c.voicePitch << " x " << c.groupPitch;
    AudioSystem::StopVoice(v);
    Render(256);
    (void)sound;
  }
}

TEST_F(AudioMixerTest, AOneShotEndsAndFreesItsVoice) {
  auto clip = Sine(1000, 0.5f, 0.1);
  auto v = Start(clip, music_, false);
  ASSERT_TRUE(v.IsValid());
  EXPECT_EQ(AudioSystem::ActiveVoiceCount(), 1);
  EXPECT_TRUE(AudioSystem::VoiceAlive(v));
  const auto out = Render(kRate / 5);
  EXPECT_GT(Rms(std::vector<float>(out.begin(), out.begin() + 2 * 4000)), 0.3);
  EXPECT_EQ(Rms(out, kRate / 10 + 1), 0.0);  // nothing after its end
  EXPECT_FALSE(AudioSystem::VoiceAlive(v));
  EXPECT_EQ(AudioSystem::ActiveVoiceCount(), 0);
  // A stale handle touches nothing: the slot's next sound plays on.
  auto next = Start(clip, music_, true);
  AudioSystem::StopVoice(v);
  AudioSystem::SetVoiceVolume(v, 0.f);
  EXPECT_GT(Rms(Render(2400)), 0.3);
  EXPECT_TRUE(AudioSystem::VoiceAlive(next));
}

TEST_F(AudioMixerTest, ALoopStartsAtItsOffsetAndWraps) {
  // A ramp from 0 to 1 over 4800 frames: the output's value tells the play position.
  std::vector<float> ramp(4800);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 4800.f;
  auto clip = AudioClip::FromSamples(ramp, 1, kRate);
  auto v = Start(clip, music_, true, 1.f, 0.075);  // 3600 frames in
  const auto out = Render(2400);
  EXPECT_NEAR(out[0], 0.75f, 0.002f);
  EXPECT_NEAR(out[2 * 1199], 0.9998f, 0.002f);  // the end of the clip...
  EXPECT_NEAR(out[2 * 1200], 0.f, 0.002f);      // ...and round again
  EXPECT_NEAR(out[2 * 2399], 1199.f / 4800.f, 0.002f);
  EXPECT_NEAR(AudioSystem::VoicePosition(v), 1200.0 / kRate, 1e-3);
  Render(kRate);
  EXPECT_TRUE(AudioSystem::VoiceAlive(v));
  // A one-shot's offset past its end plays nothing and ends.
  auto once = Start(clip, music_, false, 1.f, 5.0);
  Render(256);
  EXPECT_FALSE(AudioSystem::VoiceAlive(once));
}

TEST_F(AudioMixerTest, MusicCrossFadesFromOneClipToTheNext) {
  GameObject* go = GameObject::Create("Music");
  auto* source = go->AddComponent<AudioSource>();
  source->SetOutput(music_);
  source->SetLoop(true);
  source->SetClip(Sine(440, 0.5f));
  source->Play();
  Render(4800);
  source->CrossFadeTo(Sine(660, 0.5f), 0.5f);
  const auto fade = Render(kRate / 2);
  // Along the fade the old tone falls and the new one rises, with no gap between them.
  double last440 = 1, last660 = 0;
  for (size_t at = 0; at + 4800 <= size_t(kRate / 2); at += 4800) {
    const double a = Tone(fade, 440, at, 4800), b = Tone(fade, 660, at, 4800);
    EXPECT_LE(a, last440 + 0.01);
    EXPECT_GE(b, last660 - 0.01);
    EXPECT_GT(a + b, 0.4) << "at " << at;
    last440 = a;
    last660 = b;
  }
  const auto after = Render(4800);
  EXPECT_NEAR(Tone(after, 660, 0, 4800), 0.5, 0.02);
  EXPECT_LT(Tone(after, 440, 0, 4800), 0.01);
  EXPECT_EQ(AudioSystem::ActiveVoiceCount(), 1);  // the old voice has gone
  EXPECT_TRUE(source->IsPlaying());
  // Pause keeps the place; destroying the source stops it.
  source->Pause();
  const double at = source->Time();
  Render(4800);
  EXPECT_EQ(Rms(Render(480)), 0.0);
  EXPECT_DOUBLE_EQ(source->Time(), at);
  source->UnPause();
  EXPECT_TRUE(source->IsPlaying());
  World::Clear();
  Render(256);
  EXPECT_EQ(AudioSystem::ActiveVoiceCount(), 0);
}

TEST_F(AudioMixerTest, WavFilesRoundTrip) {
  std::vector<float> s = {0.f, 0.5f, -0.5f, 1.f, -1.f, 0.25f};
  const auto bytes = EncodeWav16(s.data(), 3, 2, 22050);
  AudioClip clip;
  std::string error;
  ASSERT_TRUE(DecodeWav(bytes, clip, error)) << error;
  EXPECT_EQ(clip.channels, 2);
  EXPECT_EQ(clip.sampleRate, 22050);
  ASSERT_EQ(clip.samples.size(), s.size());
  for (size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(clip.samples[i], s[i], 1.0 / 32000);
  EXPECT_FALSE(DecodeWav({'R', 'I', 'F', 'F'}, clip, error));
}

TEST(AudioQueue, OneProducerOneConsumerLoseNothing) {
  static SpscQueue<int, 64> queue;
  constexpr int kCount = 200000;
  std::thread consumer([] {
    int expected = 0, v = 0;
    while (expected < kCount) {
      if (queue.Pop(v)) {
        ASSERT_EQ(v, expected);
        ++expected;
      }
    }
  });
  for (int i = 0; i < kCount;) {
    if (queue.Push(i)) ++i;
  }
  consumer.join();
}

// The device path: SDL's "disk" driver writes what the device plays to a file.
TEST(AudioDevice, TheDiskDriverRecordsWhatThePlayerHears) {
  testing_support::TempDir dir;
  const std::string file = dir.path() + "/played.raw";
  SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
  SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  SDL_setenv("SDL_DISKAUDIODELAY", "1", 1);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ASSERT_TRUE(AudioSystem::InitDevice(kRate));
  EXPECT_TRUE(AudioSystem::HasDevice());
  AudioSystem::VoiceStart s;
  s.clip = Sine(1000, 0.5f);
  s.loop = true;
  ASSERT_TRUE(AudioSystem::StartVoice(s).IsValid());
  const int64_t begun = AudioSystem::FramesMixed();
  for (int i = 0; i < 1000 && AudioSystem::FramesMixed() < begun + kRate / 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    AudioSystem::Update(0.005f);
  }
  AudioSystem::Shutdown();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_setenv("SDL_AUDIODRIVER", "", 1);
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  // The device plays silence until the sound's start reaches it; measure from there on.
  size_t start = 0;
  while (start < samples.size() && samples[start] == 0.f) ++start;
  start -= start % 2;
  ASSERT_GT(samples.size(), start + size_t(kRate / 4)) << "less than 0.125 s of the tone was played";
  const std::vector<float> tail(samples.begin() + std::ptrdiff_t(start + 2 * 480), samples.end() - 2 * 480);
  EXPECT_NEAR(Rms(tail), 0.5 / std::sqrt(2.0), 0.02);
  EXPECT_NEAR(Frequency(tail), 1000.0, 10.0);
}

}  // namespace
