#include "game/race/register_race_types.h"

#include "engine/core/curve.h"
#include "engine/core/reflect.h"
#include "game/race/game_modes.h"
#include "game/race/vehicle_physics.h"

void RegisterRaceTypes() {
  using engine::Reflect;
  using V = VehiclePhysics;
  Reflect::Component<V>("VehiclePhysics")
      .Field("mass", &V::mass)
      .Field("torqueCurve", &V::torqueCurve)
      .Field("minRPM", &V::minRPM)
      .Field("maxRPM", &V::maxRPM)
      .Field("minTorque", &V::minTorque)
      .Field("maxTorque", &V::maxTorque)
      .Field("rpmAtMaxPower", &V::rpmAtMaxPower)
      .Field("rpmAtMaxTorque", &V::rpmAtMaxTorque)
      .Field("brakeTorque", &V::brakeTorque)
      .Field("airDensity", &V::airDensity)
      .Field("frontalArea", &V::frontalArea)
      .Field("frictionCoefficient", &V::frictionCoefficient)
      .Field("wheelRadius", &V::wheelRadius)
      .Field("primaryDriveRatio", &V::primaryDriveRatio)
      .Field("gearRatios", &V::gearRatios)
      .Field("finalDriveRatio", &V::finalDriveRatio)
      .Field("timeToMaxLateralThrottle", &V::timeToMaxLateralThrottle)
      .Field("lateralSpeed", &V::lateralSpeed)
      .Field("lateralSpeedCurve", &V::lateralSpeedCurve)
      .Field("lateralThrottleSpeedMultiplier", &V::lateralThrottleSpeedMultiplier)
      .Field("minSpeedKmh", &V::minSpeedKmh);
  Reflect::Component<BonusCoin>("BonusCoin")
      .Field("graphics", &BonusCoin::graphics)
      .Field("rotationSpeed", &BonusCoin::rotationSpeed)
      .Field("coinValue", &BonusCoin::coinValue);
}
