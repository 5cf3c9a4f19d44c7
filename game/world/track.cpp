/*
 * Applies baked lightmaps to a road piece, measures and chains pieces, and picks their road
 * markings. Init collects the piece's LightmappingData and shifts their indices, then passes
 * lightmaps and category switches on through optional WorldLinks hooks.
 */
#include "game/world/track.h"

#include <glm/geometric.hpp>

#include "game/core/config/balance_records.h"
#include "game/world/world_links.h"

namespace game {

void LightmappingData::ApplyLightmapData(int offset) {
  if (lightmapIndex == -1) return;
  // Index 2 with offset 5 gives 7. The authored index stays unchanged, so applying again does not
  // add the offset twice.
  rendererLightmapIndex = lightmapIndex + offset;
  rendererLightmapScaleOffset = lightmapScaleOffset;
  auto& links = WorldLinks::Get();
  if (links.applyLightmap) links.applyLightmap(*gameObject(), rendererLightmapIndex, rendererLightmapScaleOffset);
}

void LightmappingData::GetLightmapData() {
  if (rendererLightmapIndex == -1) return;
  lightmapIndex = rendererLightmapIndex;
  lightmapScaleOffset = rendererLightmapScaleOffset;
}

void Track::Init(int lightmapIndexOffset, bool startingTrack) {
  std::vector<LightmappingData*> found;
  gameObject()->GetComponentsInChildren(found, true);
  lightmappingDatas.clear();
  for (auto* d : found) {
    lightmappingDatas.emplace_back(d);
    d->ApplyLightmapData(lightmapIndexOffset);
  }
  auto& links = WorldLinks::Get();
  std::optional<std::string> category;
  if (startingTrack && links.currentGameCategoryName) category = links.currentGameCategoryName();
  // Null stands for no category, as on pieces that are not starting ones. The pointer refers to a
  // local string, so it is valid only during this call.
  if (links.setupCategoryEnablers) links.setupCategoryEnablers(*gameObject(), category ? &*category : nullptr);
}

glm::vec3 Track::GetStartPoint() const { return transform().position(); }

// Without an end point the piece has length 0, and Cat would place the next one on top of it.
glm::vec3 Track::GetEndPoint() const { return endPoint ? endPoint->transform().position() : GetStartPoint(); }

float Track::GetForwardSize() const { return glm::length(GetEndPoint() - GetStartPoint()); }

void Track::Cat(Track& next) const { next.transform().SetPosition(GetEndPoint()); }

void Track::OnEnable() {
  const LevelData* level = WorldLinks::Get().LevelDataOrNull();
  bool twoWays = level && level->twoWays;
  if (forwardDecals) forwardDecals->SetActive(!twoWays);
  if (twoWayDecals) twoWayDecals->SetActive(twoWays);
}

}  // namespace game
