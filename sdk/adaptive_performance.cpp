/*
 * Averages frame and CPU times over a ring of recent frames and steps a quality level down when
 * frames miss the target rate, up when there is room to spare. Each level change goes to the
 * enabled scalers as a scale from 0 to 1. The same averages give the likely bottleneck, while
 * temperature is read separately from the system's thermal zone files and does not affect the
 * level.
 */
#include "sdk/adaptive_performance.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace sdk {

void AdaptivePerformanceScaler::SetEnabled(bool on) {
  // Both scales are back at 1 before the callback runs, and a repeated call with the same value
  // triggers none.
  if (on == enabled_) return;
  enabled_ = on;
  scale_ = previousScale_ = 1.f;
  if (on)
    OnEnabled();
  else
    OnDisabled();
}

void AdaptivePerformance::ReportFrame(double frameSeconds, double cpuSeconds) {
  frames_[next_] = std::max(0.0, frameSeconds);
  // CPU time is capped at the frame's own time, so the GPU share derived from it cannot go
  // negative.
  cpus_[next_] = std::clamp(cpuSeconds, 0.0, frames_[next_]);
  next_ = (next_ + 1) % kWindow;
  count_ = std::min(count_ + 1, kWindow);
  // Frames reported while inactive still enter the averages but do not count towards the next
  // judgement.
  if (!active_ || ++sinceChange_ < kWindow) return;
  // Each whole window of frames is judged once: the frames the current level drew.
  sinceChange_ = 0;
  const double budget = 1.0 / double(target_);
  const double frame = AverageFrameTime();
  if (frame > budget * kMissMargin && level_ > 0)
    SetLevel(level_ - 1);
  else if (frame < budget * kRoomShare && level_ < kLevels)
    SetLevel(level_ + 1);
}

void AdaptivePerformance::SetTargetFrameRate(int fps) {
  target_ = fps > 0 ? fps : kHoldFrameRate;
  level_ = kLevels;
  sinceChange_ = 0;
}

void AdaptivePerformance::AddScaler(AdaptivePerformanceScaler* scaler) {
  if (scaler && std::find(scalers_.begin(), scalers_.end(), scaler) == scalers_.end()) scalers_.push_back(scaler);
}

void AdaptivePerformance::RemoveScaler(AdaptivePerformanceScaler* scaler) {
  scalers_.erase(std::remove(scalers_.begin(), scalers_.end(), scaler), scalers_.end());
}

void AdaptivePerformance::SetLevel(int level) {
  level_ = std::clamp(level, 0, kLevels);
  sinceChange_ = 0;
  const float scale = float(level_) / float(kLevels);
  // OnLevel must not add or remove scalers, since this loop is walking the list.
  for (AdaptivePerformanceScaler* s : scalers_) {
    if (!s->enabled_) continue;
    s->previousScale_ = s->scale_;
    s->scale_ = scale;
    s->OnLevel();
  }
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
  // With a 60 fps target, averages up to 17.5 ms count as on target.
  if (targetFrameRate > 0 && frame <= 1.05 / double(targetFrameRate)) return TargetFrameRate;
  // For a 20 ms frame, 17 ms of CPU time gives CPU and 15 ms gives GPU.
  return AverageCpuFrameTime() >= 0.8 * frame ? CPU : GPU;
}

double AdaptivePerformance::TemperatureCelsius() const {
  if (!zonesListed_) {
    // Set before the scan, so a missing directory is not searched again.
    zonesListed_ = true;
    std::error_code ec;
    for (const auto& zone : std::filesystem::directory_iterator(thermalRoot_, ec))
      if (zone.path().filename().string().rfind("thermal_zone", 0) == 0)
        zoneFiles_.push_back((zone.path() / "temp").string());
  }
  // Stays at -1 when no zone can be read, which the callers below treat as no reading.
  double hottest = -1.0;
  for (const std::string& file : zoneFiles_) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[32];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n <= 0) continue;
    const char* begin = text;
    while (begin < text + n && (*begin == ' ' || *begin == '\t')) ++begin;
    long long milli = 0;
    // Zones report thousandths of a degree: 45000 becomes 45.0.
    if (std::from_chars(begin, text + n, milli).ec == std::errc()) hottest = std::max(hottest, double(milli) / 1000.0);
  }
  return hottest;
}

// Linear from 40 to 90 degrees: 65 gives 0.5, and values outside are clamped.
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
