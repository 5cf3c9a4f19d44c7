#pragma once
// A stand-in for the adaptive-performance service: frame times the game measures itself and,
// where the machine exposes it, its temperature (/sys/class/thermal).
//
// Frame reports keep a moving average over the last kWindow frames: the whole frame, the
// process's CPU time in it, and the GPU's share (without a GPU timer, the frame's time beyond
// the CPU's, at least 0). The bottleneck is TargetFrameRate when the frames meet the target,
// else CPU when the CPU takes most of the frame, else GPU. The temperature level is 0 at 40 °C
// and 1 at 90 °C (the hottest thermal zone); the warning is Throttling from 90 °C,
// ThrottlingImminent from 80 °C. The service is inactive when the "quality.adaptivePerformance"
// setting is false.
//
// Scalers: the service keeps a performance level from kLevels (full detail) down to 0 and moves
// it from the frames it is told about. Each whole window of frames (counted from the last
// change) is judged once: frames slower than the target's budget by more than kMissMargin take
// the level one down; frames faster than kRoomShare of the budget take it one up (under a frame cap the
// frames never get that fast, so a capped level only ever scales down; applying a level starts
// again from the top). Each change sets every enabled scaler's scale to level / kLevels and
// calls its level hook, which acts only when the scale changed. A target frame rate of 0 or
// below holds kHoldFrameRate.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace sdk {

class AdaptivePerformance;

// A scaler of the service: a scale from 0 (cheapest) to 1 (full detail) between its bounds.
class AdaptivePerformanceScaler {
 public:
  virtual ~AdaptivePerformanceScaler() = default;
  float minBound = 0.f;
  float maxBound = 1.f;

  float Scale() const { return scale_; }
  // The last level change moved this scaler's scale.
  bool ScaleChanged() const { return scale_ != previousScale_; }
  bool Enabled() const { return enabled_; }
  // Enabling calls OnEnabled (the scaler remembers what it will change), disabling OnDisabled
  // (it puts that back); the scale starts again at 1.
  void SetEnabled(bool on);

 protected:
  virtual void OnLevel() {}
  virtual void OnEnabled() {}
  virtual void OnDisabled() {}

 private:
  friend class AdaptivePerformance;
  bool enabled_ = false;
  float scale_ = 1.f, previousScale_ = 1.f;
};

class AdaptivePerformance {
 public:
  static constexpr size_t kWindow = 60;
  static constexpr int kLevels = 4;
  static constexpr int kHoldFrameRate = 30;
  static constexpr double kMissMargin = 1.1;
  static constexpr double kRoomShare = 0.75;
  enum Bottleneck { Unknown = 0, CPU = 1, GPU = 2, TargetFrameRate = 3 };
  enum Warning { NoWarning = 0, ThrottlingImminent = 1, Throttling = 2 };

  explicit AdaptivePerformance(bool active, std::string thermalRoot = "/sys/class/thermal")
      : active_(active), thermalRoot_(std::move(thermalRoot)) {}

  bool active() const { return active_; }
  void ReportFrame(double frameSeconds, double cpuSeconds);
  // The frame rate the frames are judged against; the level starts again from the top.
  void SetTargetFrameRate(int fps);
  int Level() const { return level_; }
  // Scalers the level changes reach (not owned; remove before destroying one).
  void AddScaler(AdaptivePerformanceScaler* scaler);
  void RemoveScaler(AdaptivePerformanceScaler* scaler);
  double AverageFrameTime() const;
  double AverageCpuFrameTime() const;
  double AverageGpuFrameTime() const;
  int PerformanceBottleneck(int targetFrameRate) const;
  // The hottest zone in °C, or a negative number when the machine tells none. The zones are
  // listed once, at the first reading; a reading then takes nothing from the heap (the
  // analytics read it with every event, while racing).
  double TemperatureCelsius() const;
  float TemperatureLevel() const;
  int WarningLevel() const;
  static float LevelOf(double celsius);
  static int WarningOf(double celsius);

 private:
  bool active_;
  std::string thermalRoot_;
  mutable std::vector<std::string> zoneFiles_;  // the zones' "temp" files
  mutable bool zonesListed_ = false;
  void SetLevel(int level);

  std::array<double, kWindow> frames_{}, cpus_{};
  size_t count_ = 0, next_ = 0;
  int target_ = kHoldFrameRate;
  int level_ = kLevels;
  size_t sinceChange_ = 0;
  std::vector<AdaptivePerformanceScaler*> scalers_;
};

}  // namespace sdk
