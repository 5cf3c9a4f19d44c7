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
#include <array>
#include <cstddef>
#include <string>

namespace sdk {

class AdaptivePerformance {
 public:
  static constexpr size_t kWindow = 60;
  enum Bottleneck { Unknown = 0, CPU = 1, GPU = 2, TargetFrameRate = 3 };
  enum Warning { NoWarning = 0, ThrottlingImminent = 1, Throttling = 2 };

  explicit AdaptivePerformance(bool active, std::string thermalRoot = "/sys/class/thermal")
      : active_(active), thermalRoot_(std::move(thermalRoot)) {}

  bool active() const { return active_; }
  void ReportFrame(double frameSeconds, double cpuSeconds);
  double AverageFrameTime() const;
  double AverageCpuFrameTime() const;
  double AverageGpuFrameTime() const;
  int PerformanceBottleneck(int targetFrameRate) const;
  // The hottest zone in °C, or a negative number when the machine tells none.
  double TemperatureCelsius() const;
  float TemperatureLevel() const;
  int WarningLevel() const;
  static float LevelOf(double celsius);
  static int WarningOf(double celsius);

 private:
  bool active_;
  std::string thermalRoot_;
  std::array<double, kWindow> frames_{}, cpus_{};
  size_t count_ = 0, next_ = 0;
};

}  // namespace sdk
