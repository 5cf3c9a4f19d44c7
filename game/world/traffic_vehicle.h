#pragma once
// One traffic vehicle.
//
// TrafficVehicle sits on the root of every traffic-vehicle template. When created it measures
// itself once, unrotated: the world box of all its renderers (its colliders when no renderer
// reports a box), the offset from that box's centre to its own position, its first box collider
// and all its colliders. Each frame its lane calls UpdateVehicle, which in order:
//   1. moves it forward at Speed;
//   2. runs a lane change: x follows a smoothstep from the start x to start x + offset over the
//      change's duration; the indicator on the side of the move is on during the first half of
//      each second (the half-second mark included); on the first step that starts at or past the
//      duration x snaps to the end and both indicators go off;
//   3. looks 2 m ahead from its front face, 1 m above its bottom (all layers, triggers included,
//      nearest hit first, its own colliders skipped): the player's bike travelling the same way
//      sends it back to its pool at once (a vehicle without a pool is only deactivated); a traffic
//      vehicle makes it adopt the slower of the two speeds for good; the first of those two found
//      decides;
//   4. spins its wheels (Speed * 57.29578 * 2 degrees per second, negated on the right side);
//   5. eases its light exposure towards 1 (only its own colliders between it and the sun) or 0
//      (shaded) by frame time / timeToShadow, and hands it to the renderer as "_LightExposure".
// Init (on every placement) sets the speed and the shade time (its own length / speed), ends any
// lane change left from an earlier trip, and paints it: a colour its pool picks (white without a
// pool), written to its paintable meshes only when it differs from the colour it wears.
//
// The pool is the TrafficPool that made the vehicle and hands it out (`pool`, set by the pool and
// cleared when the pool lets its vehicles go); the vehicle reaches no manager.
//
// Both ray buffers are allocated once per vehicle; nothing allocates per frame.
#include <glm/glm.hpp>

#include <vector>

#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "game/world/world_links.h"

namespace game {

class TrafficPool;

// A collider's world box from its object's transform as it is now (not as the physics world last
// read it).
engine::Aabb CurrentWorldBox(const engine::Collider& collider);

class TrafficVehicle : public engine::Component {
 public:
  static constexpr int kMaxHits = 5;
  static constexpr float kFrontRayLength = 2.f;
  static constexpr float kShadowRayLength = 750.f;
  static constexpr float kWheelDegreesPerMetre = 57.29578f * 2.f;

  // ------------------------------------------------------------------ template
  std::vector<engine::Ref<engine::GameObject>> wheels;
  engine::Ref<engine::GameObject> leftBlinker;   // may be unset
  engine::Ref<engine::GameObject> rightBlinker;  // may be unset
  std::vector<engine::Ref<engine::GameObject>> meshesToPaint;

  // ------------------------------------------------------------------ reading
  float Speed() const { return speed_; }
  engine::BoxCollider* BoxCollider() const { return boxCollider_.get(); }
  const engine::Aabb& LocalBounds() const { return localBounds_; }
  glm::vec3 HalfExtents() const { return localBounds_.extents(); }
  glm::vec3 BoundsRelativePosition() const { return boundsRelativePosition_; }
  bool ChangingLane() const { return changingLane_; }
  float LightExposure() const { return actualLightExposure_; }
  float TimeToShadow() const { return timeToShadow_; }
  Color32 LastAssignedColor() const { return lastAssignedColor_; }
  int PaintCount() const { return paintCount_; }
  // The centre of the vehicle's box where it stands now (rotation applied to the measured offset).
  glm::vec3 BoxCenter() const;

  // ------------------------------------------------------------------ operations
  void Init(float speed);
  void UpdateVehicle();
  void UpdateVehicle(float dt);
  void ChangeLane(float laneOffset, float time);
  void CheckAndPaintVehicle();
  // Testing aid: a random hue, saturation and value, full alpha.
  void TestPaintVehicle();
  // Measures the vehicle (done once when created; again only for tools).
  void Measure();

  // Pool bookkeeping, written by the pool: the pool it belongs to, its model there, whether it is
  // handed out.
  TrafficPool* pool = nullptr;
  int poolIndex = -1;
  bool inUse = false;

 protected:
  void Awake() override;

 private:
  void LaneChangeStep(float dt);
  void FrontCheck();
  void SpinWheels(float dt);
  void ShadowCheck(float dt);
  void Paint(Color32 colour);
  void EndLaneChange();

  float speed_ = 0.f;
  engine::Ref<engine::BoxCollider> boxCollider_;
  engine::Aabb localBounds_;
  glm::vec3 boundsRelativePosition_{0.f};
  bool changingLane_ = false;
  float changeLaneOrigX_ = 0.f;
  float changeLaneOffset_ = 0.f;
  float changeLaneDuration_ = 0.f;
  float changeLaneTimer_ = 0.f;
  Color32 lastAssignedColor_{};
  int paintCount_ = 0;
  std::vector<engine::Collider*> ownColliders_;
  std::vector<engine::RaycastHit> hits_;
  std::vector<engine::RaycastHit> results_;
  float actualLightExposure_ = 1.f;
  float timeToShadow_ = 0.f;
  bool measured_ = false;
};

}  // namespace game
