#pragma once
// The tuning of one vehicle's physics: mass, drivetrain, resistances and lateral handling.
//
// One record for both places that hold it: the garage configuration carries one per vehicle
// (GarageConfig::PhysicsData, read from the garage data asset), and the rider's VehiclePhysics
// derives from it, so that setting a vehicle up is one copy and a VehiclePhysics template names
// these fields as its own. The defaults are the rider's bike as the scene places it.
#include <vector>

#include "engine/core/curve.h"

namespace game {

struct VehicleTuning {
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

}  // namespace game
