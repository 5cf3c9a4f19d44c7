#pragma once
// The race's light: the sun, sky, ambient, fog, reflections, colour grading and baked lightmaps
// of the environment the rider is in, at the race's time of day.
//
// ManagerAmbience (one in the main scene; a second one destroys its own object) reads the race
// through WorldLinks (time of day, whether the race runs) and the road generator (the level's
// environments, the start index, the border distance).
//
// ResetAmbience (the race manager awaits it after every road reset, the retry after a failed
// world start included): takes the road's environments and its start index (the road's initial
// index, reduced modulo the list, so a road whose first stretch already crossed a border still
// starts in the start environment's look); drops the cached lightmaps of every environment when
// the time of day changed, else of the environments that left the race; rebuilds the global
// lightmap table environment after environment in road order (a repeated environment appears
// again, as the road's lightmap offsets expect), loading only what is not cached; then prepares
// the look of every environment of the road at the race's time of day (its settings, the bake's
// numbers, and its dome, skybox, reflection, LUT and projector loads, held until the next reset)
// and applies the start environment's. Resets run one at a time: a reset that starts while
// another is loading makes the earlier one stop at its next step, releasing what it loaded and
// caching nothing, so the table, the cache and the prepared looks are the later reset's alone.
// A finished reset lets the previous road's looks go once the start look is applied.
//
// SetTimeOfDay(settings) applies one set of time settings: the sun's colour and intensity and,
// from the bake record of that time of day (generated/bake.json: the sun's rotation, ambient
// colour and fog range the lightmaps were baked with), its direction, the ambient colour and the
// fog distances; the dome and skybox materials, the reflection cubemap, the ambient intensity,
// the fog colour, the LUT (settings without one keep the previous LUT) and the projector. Each
// call takes a generation token: a call whose loads complete after a newer call began drops what
// it loaded and applies nothing more, so the newest look always wins (the garage's look and a
// race reset, two border switches). Assets of the previous look are released only after the new
// ones are applied, so nothing in use is released.
//
// Borders: every frame while the race runs, when the rider's z passes ChangeEnvironmentDistance x
// (current + 1 - init), the next environment's settings (index modulo the list) are applied, at
// most one border per frame. The prepared look is applied in that frame, taking nothing from the
// heap; a look that is not prepared (a reset is still loading, or one of its assets failed to
// load, which is logged) is applied through SetTimeOfDay as it loads, each failed asset falling
// back as there (no dome or sky material, the LUT kept, projectors off).
//
// LUT: "_LUT" is the current settings' LUT, else the default one (a neutral strip when none is
// set); a booster's temporary LUT shows until RestoreLut or until settings with a LUT arrive.
//
// The sun's direction reaches the traffic's shade through WorldLinks::sunForward while this
// manager lives.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "game/core/config/content_refs.h"
#include "game/core/config/environment_config.h"

namespace engine {
class Light;
class Camera;
class Renderer;
class Texture;
class Material;
class Cubemap;
struct LightmapData;
}  // namespace engine

namespace game {

// What the bake assumed for one time of day.
struct AmbienceBake {
  glm::vec3 sunRotation{40.f, -30.f, 0.f};  // Euler degrees
  engine::Color ambientColor{0.42f, 0.46f, 0.55f, 1.f};
  float fogStartDistance = 60.f;
  float fogEndDistance = 600.f;
};

// What the ambience reads of the road.
struct AmbienceRoad {
  std::vector<std::string> environments;
  int initEnvironmentIndex = 0;
  float changeEnvironmentDistance = 0.f;
};

class ManagerAmbience : public engine::Component {
 public:
  static ManagerAmbience* Instance() { return instance_; }

  // Scene.
  engine::Ref<engine::Light> mainLight;
  engine::Ref<engine::GameObject> player;
  engine::Ref<engine::Renderer> domeRenderer;
  engine::Ref<engine::Camera> projectionSource;
  engine::Ref<engine::Camera> worldCamera;
  TextureRef defaultLutTexture;
  float propCullingDistance = 100.f;
  float fadePercentage = 0.1f;
  std::string bakeFile = "generated/bake.json";
  // The road's environments and borders; unset: WorldGenerator::Instance()'s (none: no road).
  std::function<std::optional<AmbienceRoad>()> roadSource;

  engine::Task<void> ResetAmbience();
  engine::Task<void> SetTimeOfDay(const EnvironmentConfig::TimeSettings& timeSettings);
  void SetTemporaryLut(const std::shared_ptr<engine::Texture>& newLut);
  void RestoreLut();
  void SetCurrentLut(const std::shared_ptr<engine::Texture>& newLut);
  void EnableLUT();
  void DisableLUT();
  void EnableProjectors(const std::shared_ptr<engine::Texture>& projectorTexture);
  void DisableProjectors();
  void EnableFadeCutout();
  void DisableFadeCutout();
  const engine::LightmapData* GetLightmapDataFromIndex(int index) const;

  // Reading (tests and tools).
  const std::string& LastTimeOfDay() const { return lastTimeOfDay_; }
  int CurrentEnvironmentIndex() const { return currentEnvironmentIndex_; }
  int InitEnvironmentIndex() const { return initEnvironmentIndex_; }
  const std::shared_ptr<engine::Texture>& CurrentLut() const { return currentLut_; }
  const std::shared_ptr<engine::Texture>& DefaultLut() const { return defaultLut_; }
  size_t CachedEnvironments() const { return environmentLightmapDatas_.size(); }
  // Environments whose look is prepared (loaded and held) for the current road.
  size_t PreparedLooks() const { return looks_.size(); }
  // Lightmap texture loads since start (tests of the cache).
  int LightmapLoads() const { return lightmapLoads_; }
  // Time-of-day applications started and finished.
  int LookGeneration() const { return lookGeneration_; }
  bool Applying() const { return applying_ > 0; }
  // The bake record of `timeOfDay` (defaults when the bake has none).
  AmbienceBake BakeFor(const std::string& timeOfDay) const;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  static inline ManagerAmbience* instance_ = nullptr;

  // One environment's look at the reset's time of day, with the loads it holds.
  struct PreparedLook {
    EnvironmentConfig::TimeSettings settings;
    AmbienceBake bake;
    bool baked = false;  // the bake has a record of this time of day
    engine::AsyncHandle<std::shared_ptr<engine::Material>> dome, skybox;
    engine::AsyncHandle<std::shared_ptr<engine::Cubemap>> cubemap;
    engine::AsyncHandle<std::shared_ptr<engine::Texture>> lut, projector;
    std::string failure;  // the first asset that did not load; empty when all did
    void Release();
  };

  engine::Task<void> SetTimeOfDay(int environmentIndex, std::string timeOfDay);
  void ApplyPreparedLook(const PreparedLook& look);
  // The steps of a look both paths share, in the order they are applied.
  void ApplyLight(const EnvironmentConfig::TimeSettings& settings, const AmbienceBake& bake, bool baked);
  void ApplyDome(const std::shared_ptr<engine::Material>& material);
  void ApplyAmbient(const EnvironmentConfig::TimeSettings& settings, const AmbienceBake& bake);
  void ApplyFog(const EnvironmentConfig::TimeSettings& settings, const AmbienceBake& bake);
  void ApplyProjector(const std::shared_ptr<engine::Texture>& projector);
  void ApplyBorderCrossing();
  void ReadBake();
  void ReleaseEnvironment(const std::string& id);
  std::optional<AmbienceRoad> Road() const;

  bool duplicate_ = false;
  std::shared_ptr<engine::Texture> defaultLut_;
  std::shared_ptr<engine::Texture> currentLut_;
  std::shared_ptr<engine::Texture> blackTexture_;
  std::shared_ptr<engine::Texture> projectorTexture_;
  std::string lastTimeOfDay_;
  bool hasLastTimeOfDay_ = false;
  std::map<std::string, std::vector<engine::LightmapData>> environmentLightmapDatas_;
  std::map<std::string, std::vector<engine::AsyncHandle<std::shared_ptr<engine::Texture>>>> lightmapHandles_;
  std::vector<engine::LightmapData> flattenedLightmapDatas_;
  // Releases of the applied look's dome, skybox and cubemap loads.
  std::vector<std::function<void()>> timeOfDayReleases_;
  std::vector<std::string> currentEnvironments_;
  // The current road's prepared looks by environment id, and each road index's look (null: the
  // environment has no settings for the time of day); the index list is empty until the reset
  // that owns it has prepared every look.
  std::map<std::string, std::unique_ptr<PreparedLook>> looks_;
  std::vector<const PreparedLook*> roadLooks_;
  int initEnvironmentIndex_ = 0;
  int currentEnvironmentIndex_ = 0;
  float changeEnvironmentDistance_ = 0.f;  // the road's, read at the reset (the border test allocates nothing)
  std::map<std::string, AmbienceBake> bake_;
  bool bakeRead_ = false;
  int lookGeneration_ = 0;
  int resetGeneration_ = 0;
  int applying_ = 0;
  int lightmapLoads_ = 0;
  engine::AsyncHandle<std::shared_ptr<engine::Texture>> defaultLutHandle_;
};

// Registers ManagerAmbience.
void RegisterAmbienceTypes();

}  // namespace game
