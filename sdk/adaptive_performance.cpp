#include "sdk/adaptive_performance.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace sdk {

void AdaptivePerformance::ReportFrame(double frameSeconds, double cpuSeconds) {
  frames_[next_] = std::max(0.0, frameSeconds);
  cpus_[next_] = std::clamp(cpuSeconds, 0.0, frames_[next_]);
  next_ = (next_ + 1) % kWindow;
  count_ = std::min(count_ + 1, kWindow);
}

namespace {
double Mean(const std::array<double, AdaptivePerformance::kWindow>& values, size_t count) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += values[i];
  return sum / double(count);
}
}  // namespace

double AdaptivePerformance::AverageFrameTime() const { return Mean(frames_, count_); }
double AdaptivePerformance::AverageCpuFrameTime() const { return Mean(cpus_, count_); }
double AdaptivePerformance::AverageGpuFrameTime() const {
  return std::max(0.0, AverageFrameTime() - AverageCpuFrameTime());
}

int AdaptivePerformance::PerformanceBottleneck(int targetFrameRate) const {
  const double frame = AverageFrameTime();
  if (count_ == 0 || frame <= 0.0) return Unknown;
  if (targetFrameRate > 0 && frame <= 1.05 / double(targetFrameRate)) return TargetFrameRate;
  return AverageCpuFrameTime() >= 0.8 * frame ? CPU : GPU;
}

double AdaptivePerformance::TemperatureCelsius() const {
  double hottest = -1.0;
  std::error_code ec;
  for (const auto& zone : std::filesystem::directory_iterator(thermalRoot_, ec)) {
    if (zone.path().filename().string().rfind("thermal_zone", 0) != 0) continue;
    std::ifstream in(zone.path() / "temp");
    long long milli = 0;
    if (in >> milli) hottest = std::max(hottest, double(milli) / 1000.0);
  }
  return hottest;
}

float AdaptivePerformance::LevelOf(double celsius) { return float(std::clamp((celsius - 40.0) / 50.0, 0.0, 1.0)); }

int AdaptivePerformance::WarningOf(double celsius) {
  if (celsius >= 90.0) return Throttling;
  if (celsius >= 80.0) return ThrottlingImminent;
  return NoWarning;
}

float AdaptivePerformance::TemperatureLevel() const {
  const double t = TemperatureCelsius();
  return t < 0.0 ? 0.f : LevelOf(t);
}

int AdaptivePerformance::WarningLevel() const {
  const double t = TemperatureCelsius();
  return t < 0.0 ? NoWarning : WarningOf(t);
}

}  // namespace sdk
