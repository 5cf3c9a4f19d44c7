#pragma once
// What the player sees of the bike's motion: field of view against speed, the camera's slide,
// roll, drop and shake, the bike's yaw and lean, the handlebar's stepped turn, the wheels, the
// edge sparks, the shade on the bike and the coin burst.
//
// VehicleEffects sits on the rider's rig beside the physics and the rider controller. Speed
// fractions are the inverse interpolation of the bike's km/h between two bounds, clamped to 0..1
// (0 when the bounds are equal): p over [minSpeedForProgression, maxSpeedForProgression], f over
// [minFovSpeed, maxFovSpeed], s over [minStressSpeed, maxStressSpeed]. L is the lateral throttle.
//
// Every frame while the bike is enabled (scaled game time):
//   - the world camera shows minCameraFov + f x (maxCameraFov - minCameraFov) + fovExtra, the
//     player camera (when set) minPlayerCameraFov + f x (...) + fovExtra / 2;
//   - the bike yaws (1 - p) x L x maxYawAngle and leans p x the smoothed lean angle;
//   - the handlebar aims at p x sign(L) x floor(|L| x steps) / steps x handlebarMaxAngle about
//     the up axis and turns towards it at handleBarLerpSpeed degrees per second;
//   - sparks on the side the bike presses against the road's edge; the wheels turn with speed;
//   - the shade: one 5-hit ray towards the sun (750 m); a hit on anything but the rig is shade.
//     The exposure eases by frame time x speed / 2 (frozen at standstill; a physics reset takes
//     it at once) and goes to the rider's renderers as "_LightExposure" through one property
//     block that is reused, so the step allocates nothing.
// After every frame: the camera slides and rolls with L (scaled by p), drops by f x
// cameraHeightOffset, and shakes with Perlin noise of strength s².
//
// `fovExtra` is the nitro's share of the field of view. The rig's own colliders are taken again
// on every vehicle change, so a model's colliders never read as shade.
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/curve.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"

namespace engine {
class Camera;
class ParticleSystem;
class Collider;
}  // namespace engine

namespace game {

class VehiclePhysics;
class PlayerController;

struct VehicleEffectsData {
  glm::vec3 cameraStartPosition{0.f};
  glm::vec3 cameraStartRotation{0.f};
  float minCameraFov = 40.f, maxCameraFov = 85.f;
  float minPlayerCameraFov = 60.f, maxPlayerCameraFov = 70.f;
  float minFovSpeed = 20.f, maxFovSpeed = 190.f;
  float maxLeanAngle = 7.f;
  engine::AnimationCurve leanCurve = engine::AnimationCurve::Linear(0.f, 0.f, 1.f, 1.f);
  float leanLerpFactor = 12.5f;
  float maxYawAngle = 5.f;
  float handlebarMaxAngle = 10.f;
  int handlebarThrottleStepCount = 5;
  float handleBarLerpSpeed = 2.f;
  float cameraLateralMaxOffset = 0.02f;
  engine::AnimationCurve cameraLateralOffsetCurve = engine::AnimationCurve::Linear(0.f, 0.f, 1.f, 1.f);
  float cameraLateralOffsetLerpFactor = 15.f;
  float cameraMaxLeanAngle = 2.f;
  engine::AnimationCurve cameraLeanCurve = engine::AnimationCurve::Linear(0.f, 0.f, 1.f, 1.f);
  float cameraLeanLerpFactor = 25.f;
  float cameraHeightOffset = 0.01f;
  float minSpeedForProgression = 0.f, maxSpeedForProgression = 100.f;
  float xShakeFrequency = 3.f, xMaxShakeAngle = 0.65f;
  float yShakeFrequency = 5.f, yMaxShakeAngle = 0.25f;
  float zShakeFrequency = 4.f, zMaxShakeAngle = 0.85f;
  float minStressSpeed = 20.f, maxStressSpeed = 250.f;
};

class VehicleEffects : public engine::Component {
 public:
  static constexpr float kShadowRayLength = 750.f;
  static constexpr int kShadowHits = 5;

  // The effects of the rider's rig (the first one made); null while there is none.
  static VehicleEffects* Instance() { return instance_; }

  // Scene.
  engine::Ref<engine::Camera> worldCamera;
  engine::Ref<engine::Camera> playerCamera;
  engine::Ref<engine::ParticleSystem> coinCollectedParticles;
  VehicleEffectsData effectsData;

  // Degrees added to the field of view (the nitro's rise).
  float fovExtra = 0.f;

  // Reading (tests).
  float LeanAngle() const { return leanAngle_; }
  float LightExposure() const { return actualLightExposure_; }
  engine::GameObject* HandlebarGraphics() const { return handlebarGraphics_.get(); }
  // The handlebar's target angle about the up axis for `lateral` at `speedKmh`, degrees.
  float HandlebarTargetAngle(float lateral, float speedKmh) const;
  // The world camera's field of view at `speedKmh` (fovExtra included).
  float WorldFov(float speedKmh) const;
  float PlayerFov(float speedKmh) const;

  void CheckShadow(bool immediate);
  void RotateWheels(float speed, float deltaTime);
  // The frame's steps with `dt` (Update and LateUpdate call them while the bike is enabled).
  void EffectsStep(float dt);
  void CameraStep(float dt, float gameTime);
  // Takes the parts of the rider's current model.
  void TakeVehicleParts(engine::GameObject* model);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  static inline VehicleEffects* instance_ = nullptr;

  void OnPhysicsReset();
  void OnCoinCollected();
  void CollectOwnColliders();
  float P() const;
  float F() const;
  float S() const;

  engine::Ref<VehiclePhysics> vehiclePhysics_;
  engine::Ref<PlayerController> rider_;
  engine::Ref<engine::GameObject> vehicleGraphics_;
  engine::Ref<engine::GameObject> handlebarGraphics_;
  engine::Ref<engine::ParticleSystem> leftSparks_;
  engine::Ref<engine::ParticleSystem> rightSparks_;
  std::vector<engine::Ref<engine::GameObject>> wheels_;
  glm::quat startVehicleRotation_{1.f, 0.f, 0.f, 0.f};
  glm::quat handlebarStartRotation_{1.f, 0.f, 0.f, 0.f};
  float startCameraXRotation_ = 0.f;
  float startCameraHeight_ = 0.f;
  float leanAngle_ = 0.f;
  float cameraLateralOffset_ = 0.f;
  float cameraLeanAngle_ = 0.f;
  float actualLightExposure_ = 1.f;
  std::vector<const engine::Collider*> ownColliders_;
  std::vector<engine::RaycastHit> hits_;
  engine::MaterialPropertyBlock propertyBlock_;
  engine::SubscriptionSet subscriptions_;
};

// Two-dimensional gradient noise in 0..1 (0.5 on whole-number points).
float PerlinNoise(float x, float y);

// Registers VehicleEffects and its data record.
void RegisterVehicleEffectsTypes();

}  // namespace game
