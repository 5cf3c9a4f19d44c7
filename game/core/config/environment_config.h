#pragma once
// The environments the road passes through: road pieces and the look at each time of day.
//
// EnvironmentConfig is an editor-authored data asset. Each element names an environment (the ids
// of the levels' `environments` lists and of the environment unlocks) and gives its road pieces
// (templates that open a road, ordinary pieces, pieces that lead into the next environment) and
// one TimeSettings per time of day (the names of the difficulties' `daytime` lists): main light,
// sky materials, reflection cube map, ambient and fog, colour grading, light projectors, and the
// lightmaps of the road pieces in lightmap-index order.
//
// `Environments` (id -> data, in list order) is rebuilt whenever the asset is enabled. Ids must
// be unique: a repeated id is logged as an error and the rebuild is refused, keeping the map it
// had (empty before the first successful rebuild), so readers never see a half-built map.
// Readers find a time of day by exact name; the first match wins.
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/color.h"
#include "game/core/config/content_refs.h"
#include "game/core/config/insertion_ordered_map.h"

namespace game {

class EnvironmentConfig : public engine::DataAsset {
 public:
  struct LightmapTextures {
    TextureRef lightmap;
    TextureRef shadowmask;
  };

  struct TimeSettings {
    std::string timeOfDay;
    engine::Color lightColor = engine::Color::White();
    float lightIntensity = 1.f;
    MaterialRef domeMaterialReference;
    MaterialRef skyboxMaterialReference;
    float ambientIntensity = 1.f;
    CubemapRef reflectionCubemapReference;
    engine::Color fogColor = engine::Color::Grey();
    TextureRef lutTexture;
    TextureRef projectorTexture;  // empty: projectors off
    std::vector<LightmapTextures> lightmapTextures;
  };

  struct EnvironmentData {
    std::vector<PrefabRef> startingTracks;
    std::vector<PrefabRef> standardTracks;
    std::vector<PrefabRef> transitionTracks;
    std::vector<TimeSettings> timeSettings;

    const std::vector<PrefabRef>& StartingTracks() const { return startingTracks; }
    const std::vector<PrefabRef>& StandardTracks() const { return standardTracks; }
    const std::vector<PrefabRef>& TransitionTracks() const { return transitionTracks; }
    const std::vector<TimeSettings>& TimeSettingsList() const { return timeSettings; }
    // The first settings whose timeOfDay equals `timeOfDay` exactly; null when none does.
    const TimeSettings* FindTimeSettings(const std::string& timeOfDay) const;
  };

  struct EnvironmentElement {
    std::string environmentId;
    EnvironmentData environmentData;
  };

  std::vector<EnvironmentElement> environments;

  const InsertionOrderedMap<EnvironmentData>& Environments() const { return map_; }
  void OnEnable() override { Rebuild(); }
  // Rebuilds `Environments` from `environments`; false (logged, map kept) on a repeated id.
  bool Rebuild();

 private:
  InsertionOrderedMap<EnvironmentData> map_;
};

}  // namespace game
