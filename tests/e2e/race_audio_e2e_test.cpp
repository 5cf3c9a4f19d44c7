// Ten seconds of a real headless race recorded through the mixer (its no-device render): the
// countdown, the start, the throttle held and a car overtaken. The recording is kept as a WAV in
// <build>/artifacts/audio/ and measured: the countdown's beeps stand out, the engine and wind get
// louder as the bike gains speed, and the overtake's sound is heard when the rider passes a car.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/time.h"
#include "engine/input/scripted_device.h"
#include "engine/physics/physics.h"
#include "game/core/manager_audio.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"
#include "game/world/traffic_vehicle.h"
#include "tests/e2e/race_e2e_support.h"
#include "tests/support/xvfb.h"

using namespace game;

namespace {

using race_e2e::RaceBoot;

void WriteWav(const std::string& path, const std::vector<float>& stereo, int rate) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = uint32_t(stereo.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(uint32_t(rate));
  u32(uint32_t(rate * 4));
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float s : stereo) u16(uint16_t(int16_t(std::clamp(s, -1.f, 1.f) * 32767.f)));
}

// RMS of the mono mix over [t0, t1) seconds.
float Rms(const std::vector<float>& stereo, int rate, double t0, double t1) {
  const size_t a = size_t(std::max(0.0, t0) * rate), b = std::min(stereo.size() / 2, size_t(t1 * rate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) {
    const double m = 0.5 * (stereo[2 * i] + stereo[2 * i + 1]);
    sum += m * m;
  }
  return b > a ? float(std::sqrt(sum / double(b - a))) : 0.f;
}

class RaceAudio : public RaceBoot {};

TEST_F(RaceAudio, TenSecondsOfARaceSoundLikeARace) {
  RACE_BOOT();
  auto* manager = ManagerGameplay::Instance();
  ASSERT_NE(game::ManagerAudio::Instance(), nullptr) << "the boot scene's audio manager";
  ASSERT_TRUE(engine::AudioSystem::IsInitialised());
  game::ManagerAudio::Instance()->SetActiveMusic(false);  // the race's own sounds only
  ManagerSave::Instance()->GetData<ProgressionData>()->SetFtueCompleted(true);
  ASSERT_TRUE(Reset());
  auto* rider = PlayerController::Instance();
  auto* bike = rider->Physics();

  const int rate = engine::AudioSystem::SampleRate();
  engine::AudioSystem::StartCapture(10.5);
  const float t0 = engine::Time::realtimeSinceStartup();
  auto since = [&] { return double(engine::Time::realtimeSinceStartup() - t0); };

  // The main menu's play: the countdown, then the HUD with the throttle held.
  manager->StartGameplay(true);
  auto open = UI::UISystem::Instance()->SetScreen<game::UIStartCountdown>();
  ASSERT_TRUE(
      StepUntil([] { return dynamic_cast<game::UIGameplay*>(UI::UISystem::Instance()->CurrentScreen()); }, 5 * 60));
  const double go = since();
  engine::ScriptedDevice kb = engine::ScriptedDevice::Keyboard();
  kb.Press("w");
  Step(int((6.5 - go) * 60));
  const float slowKmh = bike->SpeedKmh();
  (void)slowKmh;

  // A car alongside, then behind: an overtake, as the rider's side rays see it.
  // A car of the traffic's pool, on the road beside the rider.
  TrafficVehicle* car = nullptr;
  for (auto* v : engine::World::FindObjectsOfType<TrafficVehicle>(true))
    if (!car || (v->inUse && v->gameObject()->activeInHierarchy())) car = v;
  ASSERT_NE(car, nullptr) << "the traffic's pool";
  car->gameObject()->SetActive(true);
  car->inUse = true;
  bike->speed = std::max(bike->speed, 120.f / 3.6f);  // at overtaking speed
  bike->speedKmh = bike->speed * 3.6f;
  const glm::vec3 me = rider->transform().position();
  car->transform().SetPosition({me.x + 1.4f, 0.f, me.z});
  engine::Physics::SyncTransforms();
  Step();
  car->transform().SetPosition({me.x + 1.4f, 0.f, me.z - 40.f});
  engine::Physics::SyncTransforms();
  const int overtakesBefore = rider->overtakesDone;
  Step();
  ASSERT_EQ(rider->overtakesDone, overtakesBefore + 1) << "the rider counts the overtake";
  const double overtakeAt = since();
  Step(int((10.2 - overtakeAt) * 60));
  kb.Release("w");

  std::vector<float> rec = engine::AudioSystem::TakeCapture();
  ASSERT_GE(rec.size() / 2, size_t(rate * 10)) << "ten seconds recorded";
  const std::string path = testsupport::ArtifactsDir("audio") + "/race_10s.wav";
  WriteWav(path, rec, rate);
  std::printf("recording: %s\n", path.c_str());

  // Nothing is clipped: no flat top of samples at full scale (the loudest moment is the
  // countdown's beeps over the engine and the ambience).
  size_t run[2] = {0, 0}, longestRun = 0;
  float peak = 0.f;
  for (size_t i = 0; i < rec.size(); ++i) {
    const float v = std::fabs(rec[i]);
    size_t& r = run[i % 2];  // each channel on its own
    peak = std::max(peak, v);
    r = v >= 32767.f / 32768.f ? r + 1 : 0;
    longestRun = std::max(longestRun, r);
  }
  std::printf("peak %.4f, longest run at full scale %zu samples\n", peak, longestRun);
  EXPECT_LT(longestRun, 3u) << "the mix clips";

  // The countdown: its beeps stand well above the idling engine between them.
  float loudest = 0.f, quietest = 1e9f;
  for (double t = 0.05; t + 0.05 < go; t += 0.05) {
    const float r = Rms(rec, rate, t, t + 0.05);
    loudest = std::max(loudest, r);
    quietest = std::min(quietest, r);
  }
  std::printf("countdown: loudest %.4f, quietest %.4f\n", loudest, quietest);
  EXPECT_GT(loudest, 0.02f) << "the countdown is heard";
  EXPECT_GT(loudest, 3.f * quietest) << "its beeps stand out";

  // The engine and the wind follow the speed: louder at the end than just after the start.
  const float early = Rms(rec, rate, go + 0.3, go + 1.3);
  const float late = Rms(rec, rate, overtakeAt - 1.5, overtakeAt - 0.5);
  std::printf("riding: %.4f after the start, %.4f at %.0f km/h\n", early, late, bike->SpeedKmh());
  EXPECT_GT(early, 0.005f) << "the engine is heard";
  EXPECT_GT(late, 1.2f * early) << "louder with speed";

  // The overtake's sound over the riding noise just before it.
  const float before = Rms(rec, rate, overtakeAt - 0.4, overtakeAt - 0.1);
  const float after = Rms(rec, rate, overtakeAt - 0.05, overtakeAt + 0.25);
  std::printf("overtake: %.4f before, %.4f with it\n", before, after);
  EXPECT_GT(after, 1.3f * before) << "the overtake is heard";
}

}  // namespace
