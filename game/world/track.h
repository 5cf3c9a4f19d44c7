#pragma once
// Road pieces.
//
// A Track is the root of a road-piece template: a straight stretch of road along +z from the
// piece's own position (its start point) to its `endPoint` object (its end point). Pieces are
// chained by placing each next piece's position at the previous one's end point (Cat); only the
// position is set, so every piece must run straight along +z. The forward size is the distance
// from start to end point.
//
// A piece carries one LightmappingData per baked renderer, whose lightmap index counts within its
// own environment's lightmap set; Init shifts them by the environment's offset in the global
// table and sets the piece's category switches (shown on starting pieces for the race's game
// category only, hidden elsewhere). When a piece is put on the road (enabled) it shows the
// markings of a one-way or a two-way road, as the race's level says.
//
// The road generator records on each piece which of its pools it belongs to; a piece is "looked
// up" exactly while it is on the road.
#include <glm/glm.hpp>

#include <string>
#include <vector>

#include "engine/core/object.h"

namespace game {

class LightmappingData : public engine::Component {
 public:
  // Index in the environment's own lightmap set; -1: none.
  int lightmapIndex = -1;
  // Scale (x, y) and offset (z, w) in the lightmap.
  glm::vec4 lightmapScaleOffset{1.f, 1.f, 0.f, 0.f};

  // What the renderer was last given (kept here too, so headless runs can read it).
  int rendererLightmapIndex = -1;
  glm::vec4 rendererLightmapScaleOffset{1.f, 1.f, 0.f, 0.f};

  // With an index: the renderer's index := lightmapIndex + offset, and its scale-offset.
  void ApplyLightmapData(int offset);
  // Authoring: takes the renderer's baked index and scale-offset when it has one.
  void GetLightmapData();
};

class Track : public engine::Component {
 public:
  enum class PoolKind { None, Standard, Transition, Starting };

  engine::Ref<engine::GameObject> endPoint;
  engine::Ref<engine::GameObject> forwardDecals;                 // may be unset
  engine::Ref<engine::GameObject> twoWayDecals;                  // may be unset
  std::vector<engine::Ref<LightmappingData>> lightmappingDatas;  // filled by Init

  void Init(int lightmapIndexOffset, bool startingTrack);
  glm::vec3 GetStartPoint() const;
  glm::vec3 GetEndPoint() const;
  float GetForwardSize() const;
  // Places `next` (its position only) at this piece's end point.
  void Cat(Track& next) const;

  // Pool membership, set by the road generator when it creates the piece.
  PoolKind poolKind = PoolKind::None;
  std::string poolEnvironment;
  int poolQueue = -1;
  bool inLookup = false;  // taken out of its pool and on the road

 protected:
  void OnEnable() override;
};

}  // namespace game
