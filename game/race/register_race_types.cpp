#include "game/race/register_race_types.h"

#include "engine/core/reflect.h"
#include "game/race/game_modes.h"
#include "game/race/vehicle_physics.h"

namespace game {

void RegisterRaceTypes() {
  using engine::Reflect;
  using V = VehiclePhysics;
  // The tuning fields come from the base, registered with the configuration types
  // ("GarageConfig.PhysicsData"), which RegisterGameTypes registers first.
  Reflect::Component<V>("VehiclePhysics")
      .Base<VehicleTuning>()
      .Field("lateralThrottleSpeedMultiplier", &V::lateralThrottleSpeedMultiplier)
      .Field("minSpeedKmh", &V::minSpeedKmh);
  Reflect::Component<BonusCoin>("BonusCoin")
      .Field("graphics", &BonusCoin::graphics)
      .Field("rotationSpeed", &BonusCoin::rotationSpeed)
      .Field("coinValue", &BonusCoin::coinValue);
}

}  // namespace game
