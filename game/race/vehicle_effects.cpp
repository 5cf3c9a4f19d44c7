/*
 * Turns the bike's speed and lateral throttle into what the player sees: field of view, camera
 * sway and shake, lean, steering, sparks, wheel spin and sunlight on the bike. Update runs
 * EffectsStep and LateUpdate runs CameraStep, both only while the physics reports the vehicle as
 * enabled. Start and TakeVehicleParts record the rest poses from which camera, lean and steering
 * are rebuilt each frame. Eased values live in fields between frames, and OnPhysicsReset puts them
 * back to rest at once.
 */
#include "game/race/vehicle_effects.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/render/components.h"
#include "engine/render/particles.h"
#include "game/race/game_modes.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/race/vehicle_references.h"
#include "game/world/world_links.h"

namespace game {

namespace {

// Where v lies between a and b, held to 0..1. With a = 50, b = 150 and v = 75 the result is 25 /
// 100 = 0.25. Equal bounds give 0, which avoids a division by zero.
float InverseLerp01(float a, float b, float v) {
  if (a == b) return 0.f;
  return std::clamp((v - a) / (b - a), 0.f, 1.f);
}

// Moves x towards y by the share k * dt. From 0 towards 10 with k = 5 and dt = 0.02 the share is
// 0.1 and the result 1. The clamp stops a long frame from overshooting y.
float Smooth(float x, float y, float k, float dt) { return x + (y - x) * std::clamp(k * dt, 0.f, 1.f); }

// Zero counts as positive, so at zero throttle the curves alone decide whether a lean target is 0.
float Sign(float v) { return v < 0.f ? -1.f : 1.f; }

// Perlin's permutation.
const int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Callers pass sums of up to 255 + 255 + 1 = 511; the mask wraps them into the table.
int Perm(int i) { return kPermutation[i & 255]; }

// Maps 0, 0.5 and 1 to themselves with zero slope at both ends, so neighbouring noise cells join
// without a visible kink.
float Fade(float t) { return t * t * t * (t * (t * 6.f - 15.f) + 10.f); }

// The low three bits of the hash choose one of eight directions, and the result is its dot product
// with (x, y). A hash of 10 gives 10 & 7 = 2, so x - y.
float Grad(int hash, float x, float y) {
  switch (hash & 7) {
    case 0:
      return x + y;
    case 1:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x;
    case 5:
      return -x;
    case 6:
      return y;
    default:
      return -y;
  }
}

}  // namespace

// Gradient noise in 0..1: each corner of the cell around (x, y) gets a hashed gradient, and the
// four results are blended along x, then along y. At whole coordinates the offsets are 0, so the
// result is exactly 0.5.
float PerlinNoise(float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  // The mask makes the pattern repeat every 256 units and also brings negative cells into range:
  // -1 becomes 255.
  const int xi = int(fx) & 255, yi = int(fy) & 255;
  const float xf = x - fx, yf = y - fy;
  const float u = Fade(xf), v = Fade(yf);
  const int aa = Perm(Perm(xi) + yi), ab = Perm(Perm(xi) + yi + 1);
  const int ba = Perm(Perm(xi + 1) + yi), bb = Perm(Perm(xi + 1) + yi + 1);
  const float x1 = Grad(aa, xf, yf) + (Grad(ba, xf - 1.f, yf) - Grad(aa, xf, yf)) * u;
  const float x2 = Grad(ab, xf, yf - 1.f) + (Grad(bb, xf - 1.f, yf - 1.f) - Grad(ab, xf, yf - 1.f)) * u;
  const float n = x1 + (x2 - x1) * v;  // about -1..1
  return std::clamp(n * 0.5f + 0.5f, 0.f, 1.f);
}

// ------------------------------------------------------------------ life cycle

void VehicleEffects::Awake() {
  // The first component to wake keeps the instance. A later one works as usual but does not
  // replace it, and OnDestroy clears the pointer only for its holder.
  if (!instance_) instance_ = this;
  vehiclePhysics_ = gameObject()->GetComponent<VehiclePhysics>();
  rider_ = gameObject()->GetComponent<PlayerController>();
  hits_.reserve(kShadowHits);
  propertyBlock_.SetFloat("_LightExposure", actualLightExposure_);
}

void VehicleEffects::Start() {
  CollectOwnColliders();
  // Tilt and height are remembered because CameraStep and OnPhysicsReset rebuild the pose from
  // them. Depth is not: both read z back from the transform.
  if (worldCamera) {
    engine::Transform& t = worldCamera->transform();
    t.localPosition = effectsData.cameraStartPosition;
    t.localRotation = engine::EulerDegrees(effectsData.cameraStartRotation);
    startCameraXRotation_ = effectsData.cameraStartRotation.x;
    startCameraHeight_ = t.localPosition.y;
  }
  // A model that already exists is taken now and later ones arrive through the event, so it does
  // not matter whether the rider made its model before or after this point.
  if (rider_ && rider_->PlayerGraphics()) TakeVehicleParts(rider_->PlayerGraphics());
  if (rider_)
    subscriptions_ +=
        rider_->PlayerVehicleChanged.Subscribe([this](engine::GameObject* model) { TakeVehicleParts(model); });
  if (vehiclePhysics_) subscriptions_ += vehiclePhysics_->VehicleReset.Subscribe([this] { OnPhysicsReset(); });
  // The event belongs to the class, not to one coin, so a single subscription hears them all.
  subscriptions_ += BonusCoin::CoinCollected.Subscribe([this](BonusCoin*, int) { OnCoinCollected(); });
}

// The handlers capture this, so they must be dropped before the component goes away.
void VehicleEffects::OnDestroy() {
  subscriptions_.Clear();
  if (instance_ == this) instance_ = nullptr;
}

// Lists the colliders that CheckShadow must not take for shade. It has to run again after a model
// change, or the new model's colliders would count as strangers and darken the bike.
void VehicleEffects::CollectOwnColliders() {
  ownColliders_.clear();
  std::vector<engine::Collider*> colliders;
  gameObject()->GetComponentsInChildren<engine::Collider>(colliders, true);
  for (auto* c : colliders) ownColliders_.push_back(c);
}

// Drops the old parts first, so a null model, or one without VehicleReferences, leaves none
// behind. The other methods test each part before using it.
void VehicleEffects::TakeVehicleParts(engine::GameObject* model) {
  vehicleGraphics_ = model;
  handlebarGraphics_.reset();
  leftSparks_.reset();
  rightSparks_.reset();
  wheels_.clear();
  if (model) {
    // Taken as the rest pose: a model handed over while leaning would keep that lean as its zero.
    startVehicleRotation_ = model->transform().localRotation;
    if (auto* refs = model->GetComponent<VehicleReferences>()) {
      handlebarGraphics_ = refs->handlebarGraphics;
      if (handlebarGraphics_) handlebarStartRotation_ = handlebarGraphics_->transform().localRotation;
      leftSparks_ = refs->leftSparks;
      rightSparks_ = refs->rightSparks;
      wheels_ = refs->wheels;
    }
  }
  CollectOwnColliders();
}

// ------------------------------------------------------------------ fractions

float VehicleEffects::P() const {
  // Speed fraction that weighs lean, yaw and camera sway. Without physics the speed counts as 0.
  const float v = vehiclePhysics_ ? vehiclePhysics_->SpeedKmh() : 0.f;
  return InverseLerp01(effectsData.minSpeedForProgression, effectsData.maxSpeedForProgression, v);
}
float VehicleEffects::F() const {
  const float v = vehiclePhysics_ ? vehiclePhysics_->SpeedKmh() : 0.f;
  return InverseLerp01(effectsData.minFovSpeed, effectsData.maxFovSpeed, v);
}
// Stress fraction, used for the camera shake alone.
float VehicleEffects::S() const {
  const float v = vehiclePhysics_ ? vehiclePhysics_->SpeedKmh() : 0.f;
  return InverseLerp01(effectsData.minStressSpeed, effectsData.maxStressSpeed, v);
}

// Halfway through the speed range, limits of 60 and 80 give 70. fovExtra is added after the
// clamped blend, so it can push the result past maxCameraFov.
float VehicleEffects::WorldFov(float speedKmh) const {
  const auto& d = effectsData;
  const float f = InverseLerp01(d.minFovSpeed, d.maxFovSpeed, speedKmh);
  return d.minCameraFov + f * (d.maxCameraFov - d.minCameraFov) + fovExtra;
}

// Takes half of fovExtra: a value of 10 widens the world camera by 10 and this one by 5.
float VehicleEffects::PlayerFov(float speedKmh) const {
  const auto& d = effectsData;
  const float f = InverseLerp01(d.minFovSpeed, d.maxFovSpeed, speedKmh);
  return d.minPlayerCameraFov + f * (d.maxPlayerCameraFov - d.minPlayerCameraFov) + fovExtra * 0.5f;
}

// The bar turns in whole steps, rounded towards the centre. With lateral -0.6 and 4 steps, 2.4 is
// cut to 2, so half the maximum angle applies: at full p and a maximum of 30 the target is -15.
float VehicleEffects::HandlebarTargetAngle(float lateral, float speedKmh) const {
  const auto& d = effectsData;
  // At least one step, since the count is a divisor below.
  const int steps = std::max(d.handlebarThrottleStepCount, 1);
  const float p = InverseLerp01(d.minSpeedForProgression, d.maxSpeedForProgression, speedKmh);
  const float n = std::floor(std::fabs(lateral) * float(steps));
  return p * Sign(lateral) * (n / float(steps)) * d.handlebarMaxAngle;
}

// ------------------------------------------------------------------ frame

void VehicleEffects::Update() {
  // While the vehicle is disabled the last pose stays frozen, unless a reset clears it.
  if (vehiclePhysics_ && vehiclePhysics_->VehicleEnabled()) EffectsStep(engine::Time::deltaTime());
}

void VehicleEffects::LateUpdate() {
  if (vehiclePhysics_ && vehiclePhysics_->VehicleEnabled()) CameraStep(engine::Time::deltaTime(), engine::Time::time());
}

void VehicleEffects::EffectsStep(float dt) {
  const auto& d = effectsData;
  const float speedKmh = vehiclePhysics_ ? vehiclePhysics_->SpeedKmh() : 0.f;
  const float L = vehiclePhysics_ ? vehiclePhysics_->LateralThrottle() : 0.f;
  const float p = P();
  if (worldCamera) worldCamera->fieldOfView = WorldFov(speedKmh);
  if (playerCamera) playerCamera->fieldOfView = PlayerFov(speedKmh);

  // The lean has the opposite sign to the throttle: with a maximum of 40 and a curve value of
  // 0.25, a positive L aims at -10.
  leanAngle_ = Smooth(leanAngle_, -d.maxLeanAngle * Sign(L) * d.leanCurve.Evaluate(std::fabs(L)), d.leanLerpFactor, dt);
  // Yaw gives way to lean as speed rises: at p = 0.25 yaw has a weight of 0.75 and lean 0.25.
  // Starting from the rest rotation each time keeps the angles from adding up.
  if (vehicleGraphics_)
    vehicleGraphics_->transform().localRotation =
        startVehicleRotation_ * engine::EulerDegrees({0.f, (1.f - p) * L * d.maxYawAngle, p * leanAngle_});

  if (handlebarGraphics_) {
    engine::Transform& h = handlebarGraphics_->transform();
    const glm::quat target = handlebarStartRotation_ *
                             glm::angleAxis(glm::radians(HandlebarTargetAngle(L, speedKmh)), glm::vec3(0.f, 1.f, 0.f));
    // The bar turns at a limited rate instead of easing: 90 degrees per second and dt = 0.02 allow
    // 1.8 degrees in this frame.
    const float maxStep = glm::radians(std::max(d.handleBarLerpSpeed, 0.f) * dt);
    // A quaternion and its negative are the same rotation, hence the absolute value. The clamp
    // keeps rounding from pushing acos out of its domain.
    const float dotq = std::clamp(std::fabs(glm::dot(h.localRotation, target)), 0.f, 1.f);
    const float angle = 2.f * std::acos(dotq);
    // A target within reach is set exactly, which also keeps a zero angle out of the division
    // below. Otherwise slerp gets the share: 1.8 of 18 degrees is 0.1.
    if (angle <= maxStep || angle < 1e-6f)
      h.localRotation = target;
    else
      h.localRotation = glm::slerp(h.localRotation, target, maxStep / angle);
  }

  const float x = transform().position().x;
  const float bound = vehiclePhysics_ ? vehiclePhysics_->MaxLateralOffset() : 0.f;
  const bool left = vehiclePhysics_ && x <= -bound;
  const bool right = vehiclePhysics_ && x >= bound;
  // Touching the limit already counts. Play and Stop are called only when the state has to change,
  // not on each frame spent at the edge.
  if (left || right) {
    if (left && leftSparks_ && !leftSparks_->isPlaying()) leftSparks_->Play();
    if (right && rightSparks_ && !rightSparks_->isPlaying()) rightSparks_->Play();
  } else {
    if (leftSparks_ && leftSparks_->isPlaying()) leftSparks_->Stop(true);
    if (rightSparks_ && rightSparks_->isPlaying()) rightSparks_->Stop(true);
  }

  CheckShadow(false);
  RotateWheels(vehiclePhysics_ ? vehiclePhysics_->Speed() : 0.f, dt);
}

void VehicleEffects::CameraStep(float dt, float gameTime) {
  if (!worldCamera) return;
  const auto& d = effectsData;
  const float L = vehiclePhysics_ ? vehiclePhysics_->LateralThrottle() : 0.f;
  const float p = P(), f = F(), s = S();
  // The offset is eased at full size and weighted by p only when applied, so at low speed the
  // camera stays near its start x.
  cameraLateralOffset_ = Smooth(cameraLateralOffset_,
                                Sign(L) * d.cameraLateralOffsetCurve.Evaluate(std::fabs(L)) * d.cameraLateralMaxOffset,
                                d.cameraLateralOffsetLerpFactor, dt);
  engine::Transform& t = worldCamera->transform();
  t.localPosition = glm::vec3(d.cameraStartPosition.x + p * cameraLateralOffset_,
                              startCameraHeight_ - f * d.cameraHeightOffset, t.localPosition.z);
  // Follows the sign of L, while the bike's own lean goes against it.
  cameraLeanAngle_ = Smooth(cameraLeanAngle_, Sign(L) * d.cameraLeanCurve.Evaluate(std::fabs(L)) * d.cameraMaxLeanAngle,
                            d.cameraLeanLerpFactor, dt);
  // The first argument picks a separate row of noise for each axis, so the axes do not shake in
  // step; 800 wraps to row 32. Time moves along the row.
  const float nx = PerlinNoise(0.f, d.xShakeFrequency * gameTime);
  const float ny = PerlinNoise(200.f, d.yShakeFrequency * gameTime);
  const float nz = PerlinNoise(800.f, d.zShakeFrequency * gameTime);
  // Squaring keeps the shake faint until stress is high: s = 0.5 leaves a quarter. With nx = 0.75
  // and a maximum of 2 degrees, that is 0.5 * 0.25 * 2 = 0.25 degrees.
  const float s2 = s * s;
  t.localRotation =
      engine::EulerDegrees({startCameraXRotation_, 0.f, p * cameraLeanAngle_}) *
      engine::EulerDegrees({(2.f * nx - 1.f) * s2 * d.xMaxShakeAngle, (2.f * ny - 1.f) * s2 * d.yMaxShakeAngle,
                            (2.f * nz - 1.f) * s2 * d.zMaxShakeAngle});
}

// Looks from the bike against the sun's direction; a hit on a foreign collider means shade (0),
// otherwise light (1). With no sun the bike counts as lit.
void VehicleEffects::CheckShadow(bool immediate) {
  float target = 1.f;
  const std::optional<glm::vec3> sun = WorldLinks::Get().sunForward ? WorldLinks::Get().sunForward() : std::nullopt;
  // A zero vector cannot be normalized, so it is treated like a missing sun.
  if (sun && glm::length(*sun) > 0.f) {
    const int n = engine::Physics::RaycastAll(transform().position(), -glm::normalize(*sun), kShadowRayLength,
                                              engine::Physics::kAllLayers, engine::QueryTriggerInteraction::Ignore,
                                              hits_, kShadowHits);
    // Several hits are needed because the ray starts at the bike and may meet its own colliders
    // first.
    for (int i = 0; i < n; ++i) {
      const engine::Collider* c = hits_[size_t(i)].collider;
      if (std::find(ownColliders_.begin(), ownColliders_.end(), c) == ownColliders_.end()) {
        target = 0.f;
        break;
      }
    }
  }
  const float speed = vehiclePhysics_ ? vehiclePhysics_->Speed() : 0.f;
  // A reset jumps to the target. Otherwise the share grows with speed, so a standing bike keeps
  // its shade: speed 20 and a frame of 0.02 s give 0.2, taking 1 to 0.8. The clamp catches shares
  // above 1.
  if (immediate)
    actualLightExposure_ = target;
  else
    actualLightExposure_ = std::clamp(
        actualLightExposure_ + (target - actualLightExposure_) * engine::Time::deltaTime() * speed / 2.f, 0.f, 1.f);
  propertyBlock_.SetFloat("_LightExposure", actualLightExposure_);
  if (rider_)
    for (const auto& r : rider_->PlayerRenderers())
      if (r) r->SetPropertyBlock(propertyBlock_);
}

// The wheels turn by speed * 2 radians per second: speed 10 over 0.01 s gives 0.2 radians, about
// 11.5 degrees.
void VehicleEffects::RotateWheels(float speed, float deltaTime) {
  const float degrees = speed * 2.f * 180.f / 3.14159265f * deltaTime;
  const float x = transform().position().x;
  for (auto& w : wheels_) {
    if (!w) continue;
    // Wheels whose world x is greater than the rig's turn the other way; one exactly level with it
    // keeps the positive angle.
    const float a = w->transform().position().x > x ? -degrees : degrees;
    // Spin builds on the current rotation, unlike lean and steering, so a reset leaves the wheels
    // as they stand.
    w->transform().localRotation =
        w->transform().localRotation * glm::angleAxis(glm::radians(a), glm::vec3(1.f, 0.f, 0.f));
  }
}

// Snaps to rest without easing. fovExtra is cleared as well, or the next EffectsStep would add it
// again.
void VehicleEffects::OnPhysicsReset() {
  const auto& d = effectsData;
  if (worldCamera) worldCamera->fieldOfView = d.minCameraFov;
  if (playerCamera) playerCamera->fieldOfView = d.minPlayerCameraFov;
  fovExtra = 0.f;
  leanAngle_ = 0.f;
  if (vehicleGraphics_) vehicleGraphics_->transform().localRotation = startVehicleRotation_;
  if (handlebarGraphics_) handlebarGraphics_->transform().localRotation = handlebarStartRotation_;
  // Left alone, these would make the next CameraStep ease out of the old sway.
  cameraLateralOffset_ = cameraLeanAngle_ = 0.f;
  if (worldCamera) {
    engine::Transform& t = worldCamera->transform();
    t.localPosition = glm::vec3(d.cameraStartPosition.x, startCameraHeight_, t.localPosition.z);
    t.localRotation = engine::EulerDegrees({startCameraXRotation_, 0.f, 0.f});
  }
  // The exposure is set at once, since the light from before the reset should not fade into the
  // new start.
  CheckShadow(true);
  if (leftSparks_ && leftSparks_->isPlaying()) leftSparks_->Stop(true);
  if (rightSparks_ && rightSparks_->isPlaying()) rightSparks_->Stop(true);
}

void VehicleEffects::OnCoinCollected() {
  if (!coinCollectedParticles) return;
  // Stopped first, so a coin taken during a running burst starts it afresh.
  coinCollectedParticles->Stop(true);
  coinCollectedParticles->Play();
}

// ------------------------------------------------------------------ registration

void RegisterVehicleEffectsTypes() {
  using engine::Reflect;
  using D = VehicleEffectsData;
  // Registered ahead of VehicleEffects, which holds these settings in effectsData.
  Reflect::Struct<D>("VehicleEffectsData")
      .Field("cameraStartPosition", &D::cameraStartPosition)
      .Field("cameraStartRotation", &D::cameraStartRotation)
      .Field("minCameraFov", &D::minCameraFov)
      .Field("maxCameraFov", &D::maxCameraFov)
      .Field("minPlayerCameraFov", &D::minPlayerCameraFov)
      .Field("maxPlayerCameraFov", &D::maxPlayerCameraFov)
      .Field("minFovSpeed", &D::minFovSpeed)
      .Field("maxFovSpeed", &D::maxFovSpeed)
      .Field("maxLeanAngle", &D::maxLeanAngle)
      .Field("leanCurve", &D::leanCurve)
      .Field("leanLerpFactor", &D::leanLerpFactor)
      .Field("maxYawAngle", &D::maxYawAngle)
      .Field("handlebarMaxAngle", &D::handlebarMaxAngle)
      .Field("handlebarThrottleStepCount", &D::handlebarThrottleStepCount)
      .Field("handleBarLerpSpeed", &D::handleBarLerpSpeed)
      .Field("cameraLateralMaxOffset", &D::cameraLateralMaxOffset)
      .Field("cameraLateralOffsetCurve", &D::cameraLateralOffsetCurve)
      .Field("cameraLateralOffsetLerpFactor", &D::cameraLateralOffsetLerpFactor)
      .Field("cameraMaxLeanAngle", &D::cameraMaxLeanAngle)
      .Field("cameraLeanCurve", &D::cameraLeanCurve)
      .Field("cameraLeanLerpFactor", &D::cameraLeanLerpFactor)
      .Field("cameraHeightOffset", &D::cameraHeightOffset)
      .Field("minSpeedForProgression", &D::minSpeedForProgression)
      .Field("maxSpeedForProgression", &D::maxSpeedForProgression)
      .Field("xShakeFrequency", &D::xShakeFrequency)
      .Field("xMaxShakeAngle", &D::xMaxShakeAngle)
      .Field("yShakeFrequency", &D::yShakeFrequency)
      .Field("yMaxShakeAngle", &D::yMaxShakeAngle)
      .Field("zShakeFrequency", &D::zShakeFrequency)
      .Field("zMaxShakeAngle", &D::zMaxShakeAngle)
      .Field("minStressSpeed", &D::minStressSpeed)
      .Field("maxStressSpeed", &D::maxStressSpeed);
  using E = VehicleEffects;
  // fovExtra can be given a starting value in data, but the first vehicle reset sets it to 0.
  Reflect::Component<E>("VehicleEffects")
      .Field("worldCamera", &E::worldCamera)
      .Field("playerCamera", &E::playerCamera)
      .Field("coinCollectedParticles", &E::coinCollectedParticles)
      .Field("effectsData", &E::effectsData)
      .Field("fovExtra", &E::fovExtra);
}

}  // namespace game
