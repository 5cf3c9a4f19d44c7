#pragma once
// The player's bike: its own drivetrain and lateral integration, no rigid body.
//
// VehiclePhysics sits on the player rig and moves it every frame while it is enabled:
//   - Longitudinal, on the real frame time × BoosterTimeMod: an automatic gearbox (at most one
//     shift per step, up above rpmAtMaxPower, down below rpmAtMaxTorque), engine torque from
//     torqueCurve over the normalised engine speed, drive force at the wheel (the throttle wins
//     over the brake; the brake is a plain force), air and rolling resistance k·v² + 30k·v, a
//     threefold slow-down when the net force is negative without booster or brake, semi-implicit
//     integration (the new velocity moves the position), and a speed floor that acts one step
//     after the speed fell below it and never while the throttle is held.
//   - Lateral, on the real frame time × BoosterLateralMovementMultiplier: the steering value is
//     low-pass filtered, the lateral throttle follows it at a limited rate (faster when steering
//     against the current slide, slower when returning to straight), the slide speed grows with
//     the square of the lateral throttle, and the bike stops dead on the road's edge.
// `position` is the authority; the object's position is written from it at the end of each step.
// Everything runs in single precision, in the order written in the .cpp, so results are
// reproducible to the bit. Nothing allocates per frame.
//
// Invariants: 0 <= gearIndex < number of gears (0 for an empty list); |position.x| <=
// MaxLateralOffset after a lateral step; the bike never rolls backwards (the brake and the
// resistances stop it, they do not reverse it); the step does nothing while disabled or paused
// (time scale approximately 0).
//
// What it reads of other parts goes through small seams, so it runs without them:
//   - VehicleInputSource: Accelerate, Brake and LateralMovement (the rider's input controller
//     implements it; Awake takes the first component of its own object that does).
//   - VehiclePhysics::links: the traffic's lane width and count and the rider's collider width
//     (read on the first frame, for the road bound), the rider's invulnerability and whether a
//     collider belongs to a traffic vehicle (for the crash trigger).
#include <glm/glm.hpp>

#include <functional>
#include <optional>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/config/garage_config.h"
#include "game/race/vehicle_input_source.h"

namespace engine {
struct Collider;
}

namespace game {

// What the bike needs to know of the traffic and of the rider. Each link may be left empty; the
// defaults are the traffic's defaults (2.85 m, 4 lanes), a rider collider of width 0, a rider
// that is never invulnerable and no collider counting as traffic.
struct VehiclePhysicsLinks {
  std::function<float()> laneWidth;            // ManagerTraffic::laneWidth
  std::function<int()> laneCount;              // ManagerTraffic::laneCount
  std::function<float()> playerColliderWidth;  // PlayerController::PlayerCollider, x size
  std::function<bool()> isInvulnerable;        // PlayerController::IsInvulnerable
  // True when the collider has a TrafficVehicle on itself or a parent.
  std::function<bool(const engine::Collider&)> isTrafficVehicle;
};

class VehiclePhysics : public engine::Component, public VehicleTuning {
 public:
  static VehiclePhysics* Instance() { return instance_; }
  static inline VehiclePhysicsLinks links;

  // a and b are approximately equal: |a - b| < max(1e-6 * max(|a|, |b|), 8 * smallest float).
  static bool Approximately(float a, float b);

  // ------------------------------------------------------------------ tuning
  // The vehicle's tuning is the base, VehicleTuning; these two belong to the rider.
  float lateralThrottleSpeedMultiplier = 2.2f;
  float minSpeedKmh = 20.f;

  // ------------------------------------------------------------------ state
  float rpm = 0.f;
  float engineTorque = 0.f;
  int gearIndex = 0;
  float speed = 0.f;  // m/s
  float speedKmh = 0.f;
  float wheelAngularVelocity = 0.f;
  float longitudinalForce = 0.f;
  glm::vec3 acceleration{0.f};
  glm::vec3 velocity{0.f};
  glm::vec3 position{0.f};
  float lateralThrottleSpeed = 2.f;  // 1 / timeToMaxLateralThrottle
  float lateralThrottle = 0.f;
  float filteredLateralMovement = 0.f;
  bool vehicleEnabled = false;
  // The race HUD's on-screen pedals.
  bool throttleInput = false;
  bool brakeInput = false;
  // The effective pedals of the last step.
  bool throttle = false;
  bool brake = false;
  float actualMinSpeedKmh = 0.f;
  float minSpeedProgressionTimer = 0.f;
  const VehicleInputSource* inputController = nullptr;

  engine::Event<> VehicleCrash;
  engine::Event<> VehicleReset;

  // ------------------------------------------------------------------ reading
  float Rpm() const { return rpm; }
  int GearIndex() const { return gearIndex; }
  float Speed() const { return speed; }
  float SpeedKmh() const { return speedKmh; }
  float LateralThrottle() const { return lateralThrottle; }
  bool VehicleEnabled() const { return vehicleEnabled; }
  float MaxLateralOffset() const { return maxLateralOffset_; }
  void SetMaxLateralOffset(float v) { maxLateralOffset_ = v; }

  float BoosterMultiplier() const { return boosterMultiplier_; }
  void SetBoosterMultiplier(float v);  // stores max(0, v)
  float BoosterTimeMod() const { return boosterTimeMod_; }
  void SetBoosterTimeMod(float v);  // stores v clamped to 0..1
  float BoosterLateralMovementMultiplier() const { return boosterLateralMovementMultiplier_; }
  void SetBoosterLateralMovementMultiplier(float v);  // stores max(0, v)

  // Where Accelerate, Brake and LateralMovement come from (null: nothing pressed).
  void SetInputSource(const VehicleInputSource* source) { inputController = source; }

  // ------------------------------------------------------------------ control
  // Copies a vehicle's tuning onto `vehiclePhysics` (all of its VehicleTuning), sets
  // maxTorque to the upgrade's torque and, when given, the speed floor. A missing argument is
  // logged and changes nothing.
  static void Apply(const GarageConfig::PhysicsData* physicsData, VehiclePhysics* vehiclePhysics, float upgradeTorque,
                    std::optional<float> minSpeedKmh = std::nullopt);
  // Starts the step. With minVelocityProgression the floor ramps in over 3 s of game time, else
  // it is in force at once.
  void EnableVehicle(bool minVelocityProgression);
  void DisableVehicle();
  // Stops the bike where it is (motion, engine, gear, lateral throttle, pedals).
  void ResetPhysics();
  // Back to the world origin, stopped and disabled; raises VehicleReset.
  void ResetVehicle();

  // One frame: the whole step on the engine's clock (what Update runs).
  void Tick();
  // The two halves of the step, with time step h (exposed for tests and tools).
  void LongitudinalStep(float h);
  void LateralStep(float h);
  // Alternative lateral step along lateralSpeedCurve (not used by the frame step).
  void LateralMove(float deltaTime);
  // Low-pass filters rawValue into filteredLateralMovement at `smoothSpeed`; returns it.
  float ApplyLowPass(float rawValue, float smoothSpeed, float deltaTime);

  void OnTriggerEnter(engine::Collider& other) override;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline VehiclePhysics* instance_ = nullptr;

  engine::Coroutine DoSpeedProgression(float target, float duration);
  void ApplyLateralBound();

  float maxLateralOffset_ = 0.f;
  float boosterMultiplier_ = 1.f;
  float boosterTimeMod_ = 1.f;
  float boosterLateralMovementMultiplier_ = 1.f;
  engine::RoutineId progression_ = engine::kNoRoutine;
  bool duplicate_ = false;
};

}  // namespace game
