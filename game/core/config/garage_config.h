#pragma once
// The garage configuration: every vehicle's content references, physics tuning and engine
// sound, as an editor-authored data asset.
//
// Each item is keyed by `vehicleID`, the `motorbikeId` of the balance data's garage rows; the
// vehicle catalogue (vehicle_database.h) joins the two. A disabled item stays in the catalogue
// but takes no part in any unlock query. The physics data is the tuning of the rider's vehicle
// physics (VehicleTuning), copied onto it when the vehicle is set up. `engineSfx` and `rpms` go
// together: one engine speed per recording.
#include <glm/glm.hpp>

#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/sprite.h"
#include "game/core/config/content_refs.h"
#include "game/core/config/vehicle_tuning.h"

namespace game {

class GarageConfig : public engine::DataAsset {
 public:
  // The vehicle physics' tuning (vehicle_tuning.h), registered as "GarageConfig.PhysicsData".
  using PhysicsData = VehicleTuning;

  struct SoundData {
    std::vector<AudioClipRef> engineSfx;  // engine loops, one per recorded engine speed
    std::vector<int> rpms;                // the engine speed of each loop
  };

  struct VehicleData {
    PrefabRef gameplayPrefabRef;  // the race vehicle's object template
    PrefabRef garagePrefabRef;    // the garage model's object template
    PhysicsData physicsData;
    SoundData soundData;
    engine::SpriteRef spThumbnailRef;  // thumbnail inside an image atlas
  };

  struct VehicleItem {
    std::string vehicleID;
    bool enabled = true;
    VehicleData vehicleData;
  };

  std::vector<VehicleItem> vehicles;
  glm::vec3 garageScenarioPivotScale{4.16667f, 4.16667f, 4.16667f};

  const std::vector<VehicleItem>& VehicleItems() const { return vehicles; }
  glm::vec3 GarageScenarioPivotScale() const { return garageScenarioPivotScale; }
};

}  // namespace game
