#pragma once
// Graphics quality: the levels of a QualitySetup (low and high in the game) applied to the
// renderer's knobs, and the adaptive-performance figures analytics reports.
//
// On its first frame the manager remembers the screen size, applies the stored graphics level
// (GameConfig::GraphicIndex, clamped into the list: a bad preference never indexes past it) and
// looks up the adaptive-performance stand-in (inactive: "[QUALITY - AP] Adaptive Performance is
// not active!"). ApplyQualityLevel refuses a level outside the list ("[QUALITY] Invalid quality
// level index: n"), does nothing for the level already applied, else applies it and raises
// QualityLevelChanged. Applying a level sets, in order: the frame-rate target, the multisample
// count, the texture mipmap limit, the shadows, the level-of-detail bias, the shader level of
// detail, and the render scale (the scene is drawn at round-half-even(scale x the start size)
// and scaled up to the window; never compounded).
//
// The first run (no stored level) in a window measures a short warm-up at the default level: if
// the frames do not hold the default's frame-rate target (30 frames a second for a level without
// a cap), the lowest level is applied; the level found is stored. A headless run takes the
// default without measuring. With the adaptive-performance service, the two scalers below lower
// the shader level of detail and the textures' resolution while the frames miss the level's
// target (from the end of the warm-up on).
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/render/render_settings.h"
#include "sdk/adaptive_performance.h"

namespace game {

struct QualityLevelProperties {
  std::string name;
  int targetFrameRate = 30;
  int antialiasing = 0;
  int globalMipmapLimit = 0;
  engine::ShadowQuality shadowQuality = engine::ShadowQuality::All;
  float lodBias = 1.f;
  int globalShaderLOD = INT_MAX;
  float screenScale = 1.f;
};

// The adaptive-performance scalers: as the service lowers its scale, the shader level of detail
// falls toward minBound (the lit shaders' simple form, without reflections and projectors) and
// the texture mipmap limit rises toward maxBound. Each keeps the value it found when enabled,
// puts it back when disabled, and never sets more detail than that value (the level's own).
class GlobalShaderLodScaler : public sdk::AdaptivePerformanceScaler {
 public:
  GlobalShaderLodScaler() {
    minBound = 150.f;
    maxBound = 300.f;
  }
  int defaultShaderLOD = INT_MAX;

 protected:
  void OnLevel() override;
  void OnEnabled() override;
  void OnDisabled() override;
};

class MipmapLimitScaler : public sdk::AdaptivePerformanceScaler {
 public:
  MipmapLimitScaler() {
    minBound = 0.f;
    maxBound = 2.f;
  }
  int defaultTextureLimit = 0;

 protected:
  void OnLevel() override;
  void OnEnabled() override;
  void OnDisabled() override;
};

struct QualitySetup {
  int defaultLevel = 1;
  std::vector<QualityLevelProperties> qualityLevels;
};

class ManagerQuality : public engine::Component {
 public:
  static constexpr int kWarmUpSkip = 30;     // frames not measured (loading, first draws)
  static constexpr int kWarmUpFrames = 120;  // frames measured

  static ManagerQuality* Instance() { return instance_.get(); }

  QualitySetup qualitySetup;
  engine::Event<> QualityLevelChanged;

  void ApplyQualityLevel(int level);
  int ActualQualityLevel() const { return actualQualityLevel_; }
  std::string ActualQualityLevelName() const;
  // The first run's warm-up is still measuring.
  bool WarmingUp() const { return warmUpFrame_ >= 0; }

  // Figures of the adaptive-performance service: -2 (frame rates) or -1 (the rest) without it.
  float GetFPS() const;
  float GetGpuFPS() const;
  float GetCpuFPS() const;
  int GetPerformanceBottleneck() const;
  float GetTemperatureLevel() const;
  int GetWarningLevel() const;
  sdk::AdaptivePerformance* ap() const { return ap_.get(); }
  GlobalShaderLodScaler& shaderLodScaler() { return shaderLodScaler_; }
  MipmapLimitScaler& mipmapLimitScaler() { return mipmapLimitScaler_; }
  // The scalers act (with the service; from the end of the first run's warm-up) or stand still,
  // their values given back.
  void SetScalersEnabled(bool on);
  bool ScalersEnabled() const { return shaderLodScaler_.Enabled(); }

  // Sets the renderer's knobs to `level` for a screen that was `startSize` at start.
  static void ApplyToRenderer(const QualityLevelProperties& level, glm::ivec2 startSize);
  // The levels of the ManagerQuality in a scene file (the boot scene), in order; empty when the
  // file holds none.
  static std::vector<QualityLevelProperties> LevelsInScene(const std::string& sceneFile);
  // round-half-even(scale x original), per axis.
  static glm::ivec2 ScaledResolution(glm::ivec2 original, float scale);
  // The scalers' values for a scale in 0..1 between their bounds.
  static int ShaderLodFor(float minBound, float maxBound, float scale);
  static int MipmapLimitFor(float maxBound, float scale);
  // The level the warm-up picks: the default while its frames hold its target (30 without a
  // cap), else the lowest.
  static int WarmUpChoice(const QualitySetup& setup, int defaultLevel, double measuredFps);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<ManagerQuality> instance_;
  void Apply(const QualityLevelProperties& level);

  int actualQualityLevel_ = -1;
  glm::ivec2 originalResolution_{0, 0};
  std::unique_ptr<sdk::AdaptivePerformance> ap_;
  GlobalShaderLodScaler shaderLodScaler_;
  MipmapLimitScaler mipmapLimitScaler_;
  int warmUpFrame_ = -1;  // -1: no warm-up
  double warmUpSeconds_ = 0.0;
  double lastCpu_ = -1.0;
};

}  // namespace game
