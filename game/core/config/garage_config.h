#pragma once
// The garage configuration: every vehicle's content references, physics tuning and engine
// sound, as an editor-authored data asset.
//
// Each item is keyed by `vehicleID`, the `motorbikeId` of the balance data's garage rows; the
// vehicle catalogue (vehicle_database.h) joins the two. A disabled item stays in the catalogue
// but takes no part in any unlock query. The physics fields are the tuning of the rider's
// vehicle physics, copied onto it by field name when the vehicle is set up; their defaults are
// the physics' own. `engineSfx` and `rpms` go together: one engine speed per recording.
#include <glm/glm.hpp>

#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/curve.h"
#include "engine/core/sprite.h"
#include "game/core/config/content_refs.h"

class GarageConfig : public engine::DataAsset {
 public:
  struct PhysicsData {
    float mass = 188.f;
    engine::AnimationCurve torqueCurve;  // torque shape over the normalised engine speed, 0..1 -> 0..1
    float minRPM = 1000.f;
    float maxRPM = 7000.f;
    float minTorque = 100.f;
    float maxTorque = 500.f;
    float rpmAtMaxPower = 0.f;   // shift up above
    float rpmAtMaxTorque = 0.f;  // shift down below
    float brakeTorque = 6000.f;
    float airDensity = 1.29f;
    float frontalArea = 0.5f;
    float frictionCoefficient = 0.2f;
    float wheelRadius = 0.35f;
    float primaryDriveRatio = 1.681f;
    std::vector<float> gearRatios = {2.571f, 1.947f, 1.619f, 1.381f, 1.19f, 1.037f};
    float finalDriveRatio = 2.813f;
    float timeToMaxLateralThrottle = 0.5f;
    float lateralSpeed = 5.f;
    engine::AnimationCurve lateralSpeedCurve;
  };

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
