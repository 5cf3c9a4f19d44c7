#pragma once
// Game time.
//
// The frame loop advances time once per frame with the real time that passed (or a fixed step
// in headless runs). deltaTime is the scaled frame time (unscaled times timeScale); time sums
// deltaTime; unscaledTime sums unscaledDeltaTime; realtimeSinceStartup is the real clock, which
// keeps running at time scale 0. In headless runs the real clock advances by the same fixed
// step, so runs are repeatable. frameCount counts frames begun.
#include <cstdint>

namespace engine {

class Time {
 public:
  static float deltaTime() { return delta_; }
  static float unscaledDeltaTime() { return unscaledDelta_; }
  static float time() { return float(time_); }
  static float unscaledTime() { return float(unscaledTime_); }
  static double realtimeSinceStartup() { return realtime_; }
  static float timeScale() { return timeScale_; }
  static void setTimeScale(float s) { timeScale_ = s < 0.f ? 0.f : s; }
  static int64_t frameCount() { return frameCount_; }

  // Frame loop only: begins a frame that took `unscaledDt` seconds of game time, with the real
  // clock at `realtime`.
  static void BeginFrame(float unscaledDt, double realtime);
  // Tests: back to time zero, scale 1.
  static void Reset();

 private:
  static inline float delta_ = 0.f;
  static inline float unscaledDelta_ = 0.f;
  static inline double time_ = 0.0;
  static inline double unscaledTime_ = 0.0;
  static inline double realtime_ = 0.0;
  static inline float timeScale_ = 1.f;
  static inline int64_t frameCount_ = 0;
};

}  // namespace engine
