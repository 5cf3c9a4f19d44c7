/*
 * Moves the bike by integrating its own forces: Tick turns the scaled frame time back into real
 * time, runs the longitudinal half, reads the pedals, runs the lateral half and writes position to
 * the transform. Both halves add to position, while speed, rpm and wheel speed carry over between
 * steps, so the order of statements affects the result. Start must come before the first Tick,
 * since it takes position from the transform and works out the road bound. EnableVehicle sets the
 * speed floor, at once or through a coroutine.
 */
#include "game/race/vehicle_physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"

namespace game {

namespace {

constexpr float kTwoPi = 2.f * 3.14159265358979f;
constexpr float kDefaultLaneWidth = 2.85f;
constexpr int kDefaultLaneCount = 4;
constexpr float kProgressionDuration = 3.f;

float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

// Lands exactly on the target once it is within maxDelta, so it cannot overshoot: towards 1 in
// steps of 0.3, 0.9 becomes 1.
float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target - current > 0.f ? 1.f : -1.f) * maxDelta;
}

// The sign with 0 counting as positive.
float SignOf(float v) { return v >= 0.f ? 1.f : -1.f; }

}  // namespace

// The tolerance is relative, so 1 and 1.0000005 count as equal. The tiny second term keeps the
// strict comparison true for 0 against 0.
bool VehiclePhysics::Approximately(float a, float b) {
  const float eps = std::numeric_limits<float>::denorm_min();
  return std::fabs(b - a) < std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)), eps * 8.f);
}

void VehiclePhysics::SetBoosterMultiplier(float v) { boosterMultiplier_ = std::max(0.f, v); }
void VehiclePhysics::SetBoosterTimeMod(float v) { boosterTimeMod_ = std::clamp(v, 0.f, 1.f); }
void VehiclePhysics::SetBoosterLateralMovementMultiplier(float v) {
  boosterLateralMovementMultiplier_ = std::max(0.f, v);
}

void VehiclePhysics::Awake() {
  // The first instance wins. A later one destroys its object and sets duplicate_ so that its Start
  // does nothing, and OnDestroy clears instance_ only for the registered one.
  if (instance_ && instance_ != this) {
    duplicate_ = true;
    engine::Destroy(gameObject());
    return;
  }
  if (!inputController) inputController = GetComponent<VehicleInputSource>();
  instance_ = this;
}

void VehiclePhysics::OnDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void VehiclePhysics::Start() {
  if (duplicate_) return;
  position = transform().position();
  // An infinite rate lets MoveTowards reach its target in one step of positive length.
  lateralThrottleSpeed =
      timeToMaxLateralThrottle > 0.f ? 1.f / timeToMaxLateralThrottle : std::numeric_limits<float>::infinity();
  float laneWidth = links.laneWidth ? links.laneWidth() : kDefaultLaneWidth;
  int laneCount = links.laneCount ? links.laneCount() : kDefaultLaneCount;
  float colliderWidth = links.playerColliderWidth ? links.playerColliderWidth() : 0.f;
  // Half the road less half the rider, so the collider's side, not its centre, stops at the edge.
  // With the defaults: 2.85 x 4 / 2 - 0 = 5.7 m.
  maxLateralOffset_ = std::max(0.f, laneWidth * float(laneCount) * 0.5f - colliderWidth * 0.5f);
}

void VehiclePhysics::Update() { Tick(); }

void VehiclePhysics::Tick() {
  const float timeScale = engine::Time::timeScale();
  if (Approximately(timeScale, 0.f) || !vehicleEnabled) return;
  // Undoes the time scale: 0.008 s at scale 0.5 is 0.016 s of real time. The check above also
  // keeps this from dividing by zero.
  const float dt = engine::Time::deltaTime() / timeScale;
  // Runs before the pedals are read, so it works with the throttle and brake of the previous step.
  LongitudinalStep(dt * boosterTimeMod_);
  throttle = (inputController && inputController->Accelerate()) || throttleInput;
  brake = (inputController && inputController->Brake()) || brakeInput;
  LateralStep(dt * boosterLateralMovementMultiplier_);
  transform().SetPosition(position);
}

void VehiclePhysics::LongitudinalStep(float h) {
  const int gears = int(gearRatios.size());
  // Gear choice from the previous step's engine speed.
  if (rpm > rpmAtMaxPower)
    gearIndex = std::min(gearIndex + 1, gears - 1);
  else if (rpm < rpmAtMaxTorque)
    gearIndex = std::max(gearIndex - 1, 0);
  // With no gears the shift above can leave -1. This brings the index back to 0, and the ratio of
  // 0 then gives no drive.
  gearIndex = gears > 0 ? std::clamp(gearIndex, 0, gears - 1) : 0;
  const float ratio = gears > 0 ? gearRatios[size_t(gearIndex)] : 0.f;

  // Wheel speed in radians per second times the gearing, converted to turns per minute. At
  // standstill this is 0, which the clamp lifts to minRPM.
  rpm = primaryDriveRatio * wheelAngularVelocity * ratio * finalDriveRatio * 60.f / kTwoPi;
  rpm = std::clamp(rpm, minRPM, std::max(minRPM, maxRPM));

  float t = 0.f;
  if (minRPM != maxRPM) t = Clamp01((rpm - minRPM) / (maxRPM - minRPM));
  const float c = Clamp01(torqueCurve.Evaluate(t));

  // The curve blends between the two torques: with 20 and 100, c = 0.5 gives 60 before the
  // booster.
  engineTorque = throttle ? boosterMultiplier_ * (minTorque + (maxTorque - minTorque) * c) : 0.f;

  float drive;
  if (!throttle && brake)
    drive = -brakeTorque;
  else
    drive = primaryDriveRatio * engineTorque * ratio * finalDriveRatio * 0.7f / wheelRadius;

  const float k = 0.5f * frictionCoefficient * frontalArea * airDensity;
  const float v = speed;
  // The two resistance terms are equal at 30 m/s. Below that the linear one dominates: at 10 m/s
  // they are 100k and 300k.
  longitudinalForce = drive - k * v * v - 30.f * k * v;

  // Also applies with the throttle held, when resistance exceeds drive, so excess speed left after
  // a boost drops quickly.
  if (longitudinalForce < 0.f && Approximately(boosterMultiplier_, 1.f) && !brake) longitudinalForce *= 3.f;

  const glm::vec3 forward = transform().forward();
  acceleration = forward * longitudinalForce / mass;
  velocity = velocity + acceleration * h;
  // The brake and the resistances stop the bike; they never drive it backwards.
  if (glm::dot(velocity, forward) < 0.f) velocity = glm::vec3(0.f);
  position = position + velocity * h;

  // The floor, from the previous step's speed: it moves the bike from the next step on.
  if (!throttle && speed < actualMinSpeedKmh / 3.6f) velocity = forward * actualMinSpeedKmh / 3.6f;

  speed = glm::length(velocity);
  speedKmh = speed * 3.6f;
  wheelAngularVelocity = speed / wheelRadius;
}

void VehiclePhysics::LateralStep(float h) {
  const float raw = inputController ? inputController->LateralMovement() : 0.f;
  // The exponential makes the smoothing independent of frame rate: a step of 0.016 s closes about
  // 15% of the gap to the raw value.
  filteredLateralMovement += Clamp01(1.f - std::exp(-10.f * h)) * (raw - filteredLateralMovement);

  float factor;
  if (Approximately(filteredLateralMovement, 0.f))
    factor = 0.6f;
  else if (SignOf(filteredLateralMovement) == SignOf(lateralThrottle))
    factor = 1.f;
  else
    factor = lateralThrottleSpeedMultiplier;

  // At a rate of 2 and a step of 0.016 s the throttle moves by at most 0.032, or 0.0704 when
  // countersteering at the default 2.2.
  lateralThrottle = MoveTowards(lateralThrottle, filteredLateralMovement, lateralThrottleSpeed * h * factor);

  // The absolute value keeps the direction that squaring would lose: a throttle of -0.5 slides
  // left at a quarter of lateralSpeed.
  const float d = lateralThrottle * std::fabs(lateralSpeed * lateralThrottle) * h;
  position += transform().right() * d;
  ApplyLateralBound();
}

void VehiclePhysics::ApplyLateralBound() {
  if (position.x < -maxLateralOffset_) {
    // Without this the built-up throttle would keep pushing at the edge and delay steering away
    // from it.
    lateralThrottle = 0.f;
    position.x = -maxLateralOffset_;
  } else if (position.x > maxLateralOffset_) {
    lateralThrottle = 0.f;
    position.x = maxLateralOffset_;
  }
}

void VehiclePhysics::LateralMove(float deltaTime) {
  const float raw = inputController ? std::clamp(inputController->LateralMovement(), -1.f, 1.f) : 0.f;
  lateralThrottle =
      MoveTowards(lateralThrottle, raw, lateralThrottleSpeed * lateralThrottleSpeedMultiplier * deltaTime);
  const float d = lateralSpeed * lateralSpeedCurve.Evaluate(std::fabs(lateralThrottle)) * lateralThrottle * deltaTime;
  position += transform().right() * d;
  ApplyLateralBound();
}

float VehiclePhysics::ApplyLowPass(float rawValue, float smoothSpeed, float deltaTime) {
  // Writes the same state as LateralStep, so using both in one frame filters the steering twice.
  filteredLateralMovement += Clamp01(1.f - std::exp(-smoothSpeed * deltaTime)) * (rawValue - filteredLateralMovement);
  return filteredLateralMovement;
}

void VehiclePhysics::Apply(const GarageConfig::PhysicsData* physicsData, VehiclePhysics* vehiclePhysics,
                           float upgradeTorque, std::optional<float> minSpeedKmh) {
  if (!physicsData) {
    engine::Log::Error("[VEHICLE] Cannot configure vehicle physics because physics data is null.");
    return;
  }
  if (!vehiclePhysics) {
    engine::Log::Error("[VEHICLE] Cannot configure vehicle physics because target VehiclePhysics is null.");
    return;
  }
  VehiclePhysics& v = *vehiclePhysics;
  // Copies only the tuning base, so speed, position and the pedals survive the change.
  static_cast<VehicleTuning&>(v) = *physicsData;
  // Each vehicle steers at its own rate, also when it is set up after the first frame.
  v.lateralThrottleSpeed =
      v.timeToMaxLateralThrottle > 0.f ? 1.f / v.timeToMaxLateralThrottle : std::numeric_limits<float>::infinity();
  // The new list may be shorter: index 5 with four ratios becomes 3.
  v.gearIndex = v.gearRatios.empty() ? 0 : std::clamp(v.gearIndex, 0, int(v.gearRatios.size()) - 1);
  // Has to follow the copy, which would otherwise overwrite it.
  v.maxTorque = upgradeTorque;
  // The step uses actualMinSpeedKmh, which takes this value at the next EnableVehicle.
  if (minSpeedKmh) v.minSpeedKmh = *minSpeedKmh;
}

void VehiclePhysics::EnableVehicle(bool minVelocityProgression) {
  vehicleEnabled = true;
  // A ramp still running would go on overwriting actualMinSpeedKmh.
  if (progression_ != engine::kNoRoutine) {
    StopCoroutine(progression_);
    progression_ = engine::kNoRoutine;
  }
  if (!minVelocityProgression) {
    actualMinSpeedKmh = minSpeedKmh;
    return;
  }
  progression_ = StartCoroutine(DoSpeedProgression(minSpeedKmh, kProgressionDuration));
}

engine::Coroutine VehiclePhysics::DoSpeedProgression(float target, float duration) {
  minSpeedProgressionTimer = 0.f;
  while (minSpeedProgressionTimer < duration) {
    // Counts the current frame in, so the floor rises from the first pass. For a target of 20 over
    // 3 s it is 10 at 1.5 s.
    actualMinSpeedKmh = target * Clamp01((minSpeedProgressionTimer + engine::Time::deltaTime()) / duration);
    minSpeedProgressionTimer += engine::Time::deltaTime();
    co_yield nullptr;
  }
  actualMinSpeedKmh = target;
}

void VehiclePhysics::DisableVehicle() { vehicleEnabled = false; }

// Leaves position, the booster settings and the speed floor alone, so a bike that stays enabled is
// brought back up to the floor when off the throttle.
void VehiclePhysics::ResetPhysics() {
  rpm = 0.f;
  engineTorque = 0.f;
  gearIndex = 0;
  speed = 0.f;
  speedKmh = 0.f;
  wheelAngularVelocity = 0.f;
  longitudinalForce = 0.f;
  acceleration = glm::vec3(0.f);
  velocity = glm::vec3(0.f);
  lateralThrottle = 0.f;
  throttleInput = false;
  brakeInput = false;
}

void VehiclePhysics::ResetVehicle() {
  transform().SetPosition(glm::vec3(0.f));
  // Tick writes position to the transform, so a stale value here would move the bike back.
  position = transform().position();
  ResetPhysics();
  vehicleEnabled = false;
  // Raised last, so listeners see the bike already stopped and disabled.
  VehicleReset.Raise();
}

void VehiclePhysics::OnTriggerEnter(engine::Collider& other) {
  // Without the isTrafficVehicle link no crash is ever raised.
  if (!links.isTrafficVehicle || !links.isTrafficVehicle(other)) return;
  if (links.isInvulnerable && links.isInvulnerable()) return;
  VehicleCrash.Raise();
}

}  // namespace game
