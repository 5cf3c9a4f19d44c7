/*
 * Advances the shared static clocks frame by frame: a 0.02 s frame at scale 0.5 adds 0.01 to time_
 * and 0.02 to unscaledTime_.
 */
#include "engine/core/time.h"

namespace engine {

void Time::BeginFrame(float unscaledDt, double realtime) {
  unscaledDelta_ = unscaledDt;
  delta_ = unscaledDt * timeScale_;
  unscaledTime_ += unscaledDt;
  time_ += delta_;
  realtime_ = realtime;
  ++frameCount_;
}

void Time::Reset() {
  delta_ = unscaledDelta_ = 0.f;
  time_ = unscaledTime_ = realtime_ = 0.0;
  timeScale_ = 1.f;
  frameCount_ = 0;
}

}  // namespace engine
