/*
 * Applies a graphics level to the global render settings, picks one by measurement on a first run,
 * and lets two scalers trim detail under load. Start applies the stored or default level and may
 * begin a warm-up, which Update times and finishes by choosing, applying and storing a level. The
 * scalers write the same globals as the levels do, so they are off during the warm-up and are
 * switched off and on again around a level change. Values saved in OnEnabled are what OnDisabled
 * restores, which makes that order essential.
 */
#include "game/core/manager_quality.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/app/app.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/files.h"
#include "engine/platform/settings.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "game/core/custom_prefs.h"
#include "game/core/game_config.h"

namespace game {

namespace {
// CPU time summed over all threads of the process, so it can grow faster than the wall clock. A
// failed read gives -1, which Update tests for.
double ProcessCpuSeconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return -1.0;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
// Turns a frame time into a rate: 0.02 s gives 50. Zero and negative inputs pass through
// unchanged, so a "no figure" marker is not turned into a rate.
float Rate(double seconds) { return seconds > 0.0 ? float(1.0 / seconds) : float(seconds); }
}  // namespace

void ManagerQuality::Awake() {
  if (instance_ && instance_.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance_ = this;
  engine::DontDestroyOnLoad(gameObject());
  // The settings' default level and the analytics' figures come from here from now on.
  GameConfig::SetQualityDefaultLevelSource([] {
    // Looks the instance up on each call instead of capturing this, so the source gives 0 when
    // there is no manager.
    ManagerQuality* q = ManagerQuality::Instance();
    return q ? q->qualitySetup.defaultLevel : 0;
  });
}

void ManagerQuality::OnDestroy() {
  // A duplicate stops here, otherwise its destruction would clear the real manager's instance and
  // level source.
  if (instance_.get() != this) return;
  // Restores the global values the scalers had lowered, since those outlive this object.
  SetScalersEnabled(false);
  instance_ = nullptr;
  GameConfig::SetQualityDefaultLevelSource(nullptr);
}

void ManagerQuality::Start() {
  // Taken before Apply, which computes the render scale from it.
  originalResolution_ = {engine::RenderSystem::screenWidth(), engine::RenderSystem::screenHeight()};
  // Read before anything below stores a level, because it decides whether this is a first run.
  const bool stored = CustomPrefs::HasKey(PrefKeys::GraphicOption);
  const int count = int(qualitySetup.qualityLevels.size());
  if (count > 0) {
    const int level = std::clamp(GameConfig::GraphicIndex(), 0, count - 1);
    actualQualityLevel_ = level;
    // Calls Apply directly, so the start-up level does not raise QualityLevelChanged.
    Apply(qualitySetup.qualityLevels[size_t(level)]);
  }
  if (engine::Settings::Main().GetBool("quality.adaptivePerformance", true)) {
    ap_ = std::make_unique<sdk::AdaptivePerformance>(true);
    ap_->AddScaler(&shaderLodScaler_);
    ap_->AddScaler(&mipmapLimitScaler_);
  } else
    engine::Log::Warning("[QUALITY - AP] Adaptive Performance is not active!");
  // With an empty level list there is nothing to measure or store, and the scalers start at once.
  if (!stored && count > 0) {
    if (engine::App::IsHeadless() || !engine::RenderSystem::HasGL())
      GameConfig::SetGraphicIndex(actualQualityLevel_);
    else
      warmUpFrame_ = 0;
  }
  // The warm-up measures the level as it is: the scalers start after it.
  if (warmUpFrame_ < 0) SetScalersEnabled(true);
}

void ManagerQuality::Update() {
  const double frame = engine::Time::unscaledDeltaTime();
  const double cpu = ProcessCpuSeconds();
  // A CPU figure is the difference of two readings, so the first frame and a frame next to a
  // failed reading are not reported.
  if (ap_ && lastCpu_ >= 0.0 && cpu >= 0.0) ap_->ReportFrame(frame, cpu - lastCpu_);
  lastCpu_ = cpu;
  if (warmUpFrame_ < 0) return;
  ++warmUpFrame_;
  // Frames 1 to 30 are dropped and frames 31 to 150 are summed, which makes the 120 of
  // kWarmUpFrames.
  if (warmUpFrame_ <= kWarmUpSkip) return;
  warmUpSeconds_ += frame;
  if (warmUpFrame_ < kWarmUpSkip + kWarmUpFrames) return;
  // 120 frames in 3 s give 40 frames a second. A zero total gives 0, which selects the lowest
  // level.
  const double fps = warmUpSeconds_ > 0.0 ? double(kWarmUpFrames) / warmUpSeconds_ : 0.0;
  // Cleared before the level is applied, so listeners of QualityLevelChanged already see WarmingUp
  // as false.
  warmUpFrame_ = -1;
  const int level = WarmUpChoice(qualitySetup, actualQualityLevel_, fps);
  engine::Log::Info("[QUALITY] Warm-up: {0} frames a second at \"{1}\"; level \"{2}\" kept", int(std::lround(fps)),
                    ActualQualityLevelName(), qualitySetup.qualityLevels[size_t(level)].name);
  // Does nothing when the measured level is kept, so the event is raised only on a real change.
  ApplyQualityLevel(level);
  GameConfig::SetGraphicIndex(actualQualityLevel_);
  SetScalersEnabled(true);
}

int ManagerQuality::WarmUpChoice(const QualitySetup& setup, int defaultLevel, double measuredFps) {
  const int count = int(setup.qualityLevels.size());
  // Also keeps the clamp below valid, as its upper bound would be -1 for an empty list.
  if (count == 0) return 0;
  const int level = std::clamp(defaultLevel, 0, count - 1);
  // A level without a frame cap must still hold 30 frames a second.
  const int target = setup.qualityLevels[size_t(level)].targetFrameRate;
  const double hold = target > 0 ? double(target) : 30.0;
  // Level 0 is taken as the lowest, so the list has to run from low to high. With no cap, 25
  // measured gives 0 and 45 keeps the level.
  return measuredFps < hold ? 0 : level;
}

void ManagerQuality::ApplyQualityLevel(int level) {
  if (level < 0 || level >= int(qualitySetup.qualityLevels.size())) {
    engine::Log::Error("[QUALITY] Invalid quality level index: {0}", level);
    return;
  }
  if (level == actualQualityLevel_) return;
  // Set before Apply, because re-enabling the scalers there reads the target frame rate through
  // this index.
  actualQualityLevel_ = level;
  Apply(qualitySetup.qualityLevels[size_t(level)]);
  QualityLevelChanged.Raise();
}

void ManagerQuality::Apply(const QualityLevelProperties& level) {
  // The scalers give back what they lowered, and start again from the new level's values.
  const bool scaling = ScalersEnabled();
  if (scaling) SetScalersEnabled(false);
  // Has to come after the scalers are off: disabling them later would write the old level's saved
  // values over the new ones.
  ApplyToRenderer(level, originalResolution_);
  if (scaling) SetScalersEnabled(true);
}

void ManagerQuality::SetScalersEnabled(bool on) {
  // A repeated enable is ignored, otherwise the scalers could save an already lowered value as the
  // level's own.
  if (!ap_ || on == ScalersEnabled()) return;
  shaderLodScaler_.SetEnabled(on);
  mipmapLimitScaler_.SetEnabled(on);
  if (!on) return;
  const auto& levels = qualitySetup.qualityLevels;
  ap_->SetTargetFrameRate(actualQualityLevel_ >= 0 && actualQualityLevel_ < int(levels.size())
                              ? levels[size_t(actualQualityLevel_)].targetFrameRate
                              : sdk::AdaptivePerformance::kHoldFrameRate);
}

void GlobalShaderLodScaler::OnEnabled() { defaultShaderLOD = engine::Shader::globalMaximumLOD; }
void GlobalShaderLodScaler::OnDisabled() { engine::Shader::globalMaximumLOD = defaultShaderLOD; }
// At scale 0.5 the bounds 150 and 300 give 225. A level whose own limit is 200 stays at 200, since
// the smaller value wins.
void GlobalShaderLodScaler::OnLevel() {
  if (!ScaleChanged()) return;
  engine::Shader::globalMaximumLOD =
      std::min(defaultShaderLOD, ManagerQuality::ShaderLodFor(minBound, maxBound, Scale()));
}

void MipmapLimitScaler::OnEnabled() { defaultTextureLimit = engine::QualitySettings::globalTextureMipmapLimit; }
void MipmapLimitScaler::OnDisabled() { engine::QualitySettings::globalTextureMipmapLimit = defaultTextureLimit; }
// A higher limit means smaller textures, so the larger value wins: scale 0.5 gives 1, but a level
// already at 2 stays at 2.
void MipmapLimitScaler::OnLevel() {
  if (!ScaleChanged()) return;
  engine::QualitySettings::globalTextureMipmapLimit =
      std::max(defaultTextureLimit, ManagerQuality::MipmapLimitFor(maxBound, Scale()));
}

void ManagerQuality::ApplyToRenderer(const QualityLevelProperties& level, glm::ivec2 startSize) {
  engine::QualitySettings::targetFrameRate = level.targetFrameRate;
  engine::QualitySettings::antiAliasing = level.antialiasing;
  engine::QualitySettings::globalTextureMipmapLimit = level.globalMipmapLimit;
  engine::QualitySettings::shadows = level.shadowQuality;
  engine::QualitySettings::lodBias = level.lodBias;
  engine::Shader::globalMaximumLOD = level.globalShaderLOD;
  // The scene image's size is scaled from the size seen at start, so levels never compound.
  const glm::ivec2 scaled = ScaledResolution(startSize, level.screenScale);
  // Derived from the rounded height, so it matches a whole number of pixels: 1079 at 0.7 becomes
  // 755, a scale of about 0.6997. A zero start height falls back to the plain scale.
  engine::QualitySettings::renderScale = startSize.y > 0 ? float(scaled.y) / float(startSize.y) : level.screenScale;
}

// Reads the levels straight from the scene's JSON without loading the scene. A file that cannot be
// read or parsed gives an empty list.
std::vector<QualityLevelProperties> ManagerQuality::LevelsInScene(const std::string& sceneFile) {
  std::vector<QualityLevelProperties> out;
  std::string text;
  nlohmann::json scene;
  if (engine::Files::ReadAll(sceneFile, text) != engine::ReadResult::Ok || !engine::ParseJson(text, scene)) return out;
  // A std::function, because the lambda has to call itself for children. An object's own
  // components come before those of its children.
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& object) {
    if (!object.is_object()) return;
    for (const auto& c : object.value("components", nlohmann::json::array())) {
      if (!c.is_object() || c.value("type", "") != "ManagerQuality") continue;
      // Missing fields end as a null setup, which the next test skips.
      const nlohmann::json setup = c.value("fields", nlohmann::json::object()).value("qualitySetup", nlohmann::json());
      if (!setup.is_object()) continue;
      for (const auto& l : setup.value("qualityLevels", nlohmann::json::array())) {
        if (!l.is_object()) continue;
        QualityLevelProperties p;
        p.name = l.value("name", "");
        // The fallbacks here and below repeat the defaults of QualityLevelProperties and have to
        // change together with them.
        p.targetFrameRate = l.value("targetFrameRate", 30);
        p.antialiasing = l.value("antialiasing", 0);
        p.globalMipmapLimit = l.value("globalMipmapLimit", 0);
        const std::string shadows = l.value("shadowQuality", "All");
        // An unknown shadow name counts as All.
        p.shadowQuality = shadows == "Disable"    ? engine::ShadowQuality::Disable
                          : shadows == "HardOnly" ? engine::ShadowQuality::HardOnly
                                                  : engine::ShadowQuality::All;
        p.lodBias = l.value("lodBias", 1.f);
        p.globalShaderLOD = l.value("globalShaderLOD", INT_MAX);
        p.screenScale = l.value("screenScale", 1.f);
        out.push_back(p);
      }
    }
    for (const auto& child : object.value("children", nlohmann::json::array())) walk(child);
  };
  for (const auto& o : scene.value("objects", nlohmann::json::array())) walk(o);
  return out;
}

std::string ManagerQuality::ActualQualityLevelName() const {
  const auto& levels = qualitySetup.qualityLevels;
  // Empty before Start has applied a level, while the index is still -1.
  return actualQualityLevel_ >= 0 && actualQualityLevel_ < int(levels.size()) ? levels[size_t(actualQualityLevel_)].name
                                                                              : std::string();
}

glm::ivec2 ManagerQuality::ScaledResolution(glm::ivec2 original, float scale) {
  // Scale 0.5 turns 1081 (540.5) into 540 and 1083 (541.5) into 542, under the default rounding
  // mode.
  auto half = [scale](int v) { return int(std::nearbyint(double(scale) * double(v))); };  // ties to even
  return {half(original.x), half(original.y)};
}

int ManagerQuality::ShaderLodFor(float minBound, float maxBound, float scale) {
  // The two parts are truncated separately: bounds 150 and 300 at scale 0.33 give 150 + 49 = 199.
  return int(std::trunc(minBound)) + int(std::trunc((maxBound - minBound) * scale));
}

int ManagerQuality::MipmapLimitFor(float maxBound, float scale) {
  // With maxBound 2, scale 1 gives 0, anything from 0.5 up to just below 1 gives 1, and less than
  // 0.5 gives 2.
  return int(std::trunc(maxBound)) - int(std::trunc(maxBound * scale));
}

float ManagerQuality::GetFPS() const { return ap_ ? Rate(ap_->AverageFrameTime()) : -2.f; }
float ManagerQuality::GetGpuFPS() const { return ap_ ? Rate(ap_->AverageGpuFrameTime()) : -2.f; }
float ManagerQuality::GetCpuFPS() const { return ap_ ? Rate(ap_->AverageCpuFrameTime()) : -2.f; }
int ManagerQuality::GetPerformanceBottleneck() const {
  if (!ap_) return -1;
  const auto& levels = qualitySetup.qualityLevels;
  // The bottleneck is judged against the current level's target, or 30 when no level is applied.
  const int target = actualQualityLevel_ >= 0 && actualQualityLevel_ < int(levels.size())
                         ? levels[size_t(actualQualityLevel_)].targetFrameRate
                         : 30;
  return ap_->PerformanceBottleneck(target);
}
float ManagerQuality::GetTemperatureLevel() const { return ap_ ? ap_->TemperatureLevel() : -1.f; }
int ManagerQuality::GetWarningLevel() const { return ap_ ? ap_->WarningLevel() : -1; }

}  // namespace game
