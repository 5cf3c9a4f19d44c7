/*
 * Drives a single vehicle from a box measured once: movement, lane change, look-ahead, wheels and
 * shade all run from UpdateVehicle. Measure must come first, because the ray origin, the box
 * centre and the shade time derive from its extents and offset. Init then resets the state of a
 * trip, and the look-ahead may end that trip by returning the vehicle to its pool.
 */
#include "game/world/traffic_vehicle.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/world/traffic_pool.h"
#include "game/world/world_random.h"

namespace game {

// Transforms the eight corners of the local box and encloses them, so for a rotated collider the
// result is larger than the collider itself.
engine::Aabb CurrentWorldBox(const engine::Collider& collider) {
  glm::vec3 c, size;
  collider.GetLocalBox(c, size);
  glm::mat4 m = collider.transform().localToWorldMatrix();
  // Starts inverted, so the first corner replaces both limits.
  engine::Aabb box{glm::vec3(std::numeric_limits<float>::max()), glm::vec3(-std::numeric_limits<float>::max())};
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i pick the signs: i = 5 (binary 101) gives +x, -y, +z.
    glm::vec3 corner = c + 0.5f * size * glm::vec3(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
    glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.f));
    box.min = glm::min(box.min, w);
    box.max = glm::max(box.max, w);
  }
  return box;
}

void TrafficVehicle::Awake() {
  results_.reserve(kMaxHits);
  hits_.reserve(kMaxHits);
  if (!measured_) Measure();
}

// localBounds_ is a world box at the moment of measuring. Later code uses its extents along the
// vehicle's own axes, which holds only if the vehicle is unrotated here.
void TrafficVehicle::Measure() {
  measured_ = true;
  std::vector<engine::Aabb> boxes;
  auto& links = WorldLinks::Get();
  if (links.rendererBounds) links.rendererBounds(*gameObject(), boxes);
  std::vector<engine::Collider*> colliders;
  gameObject()->GetComponentsInChildren(colliders, true);
  if (boxes.empty())
    for (auto* c : colliders) boxes.push_back(CurrentWorldBox(*c));
  if (boxes.empty()) {
    engine::Log::Error("[TRAFFIC] Traffic vehicle '{0}' has nothing to measure (no renderer, no collider)", name());
    // A box of no size at the vehicle's position: the half extents are zero, and with them the
    // shade time for any moving vehicle.
    localBounds_ = engine::Aabb{transform().position(), transform().position()};
  } else {
    localBounds_ = boxes[0];
    for (size_t i = 1; i < boxes.size(); ++i) {
      localBounds_.min = glm::min(localBounds_.min, boxes[i].min);
      localBounds_.max = glm::max(localBounds_.max, boxes[i].max);
    }
  }
  boundsRelativePosition_ = transform().position() - localBounds_.center();
  boxCollider_ = gameObject()->GetComponentInChildren<engine::BoxCollider>(true);
  ownColliders_ = colliders;
}

// With the position at the origin and a measured centre of (0, 1, 0.5), the offset is (0, -1,
// -0.5). Turned 180 degrees about y it becomes (0, -1, 0.5), so the centre is (0, 1, -0.5).
glm::vec3 TrafficVehicle::BoxCenter() const {
  return transform().position() - transform().rotation() * boundsRelativePosition_;
}

void TrafficVehicle::Init(float speed) {
  speed_ = speed;
  // A 4 m vehicle at 20 m/s gets 0.2 s. The value stays as set here when FrontCheck later lowers
  // the speed.
  timeToShadow_ = 2.f * HalfExtents().z / speed;
  EndLaneChange();
  CheckAndPaintVehicle();
}

// Leaves x where it is; the caller places the vehicle.
void TrafficVehicle::EndLaneChange() {
  changingLane_ = false;
  changeLaneTimer_ = 0.f;
  changeLaneDuration_ = 0.f;
  changeLaneOffset_ = 0.f;
  if (leftBlinker) leftBlinker->SetActive(false);
  if (rightBlinker) rightBlinker->SetActive(false);
}

// The offset counts from the x at the call, so a call during a running change starts a new one
// from wherever the vehicle is.
void TrafficVehicle::ChangeLane(float laneOffset, float time) {
  changeLaneOrigX_ = transform().position().x;
  changeLaneOffset_ = laneOffset;
  changeLaneDuration_ = time;
  changeLaneTimer_ = 0.f;
  changingLane_ = true;
}

void TrafficVehicle::UpdateVehicle() { UpdateVehicle(engine::Time::deltaTime()); }

void TrafficVehicle::UpdateVehicle(float dt) {
  transform().Translate(transform().forward() * speed_ * dt);
  // Comes after the forward move because it reads the position again and overwrites x with an
  // absolute value, keeping the new z.
  if (changingLane_) LaneChangeStep(dt);
  FrontCheck();
  SpinWheels(dt);
  ShadowCheck(dt);
}

void TrafficVehicle::LaneChangeStep(float dt) {
  glm::vec3 p = transform().position();
  // The timer is tested before it advances, so a duration of zero snaps to the end at once and the
  // division below never sees it.
  if (changeLaneTimer_ >= changeLaneDuration_) {
    p.x = changeLaneOrigX_ + changeLaneOffset_;
    transform().SetPosition(p);
    changingLane_ = false;
    if (leftBlinker) leftBlinker->SetActive(false);
    if (rightBlinker) rightBlinker->SetActive(false);
  } else {
    float s = changeLaneTimer_ / changeLaneDuration_;
    // For an offset of 3 m at s = 0.25 the factor is 0.0625 * 2.5 = 0.15625, so x has moved about
    // 0.47 m.
    p.x = changeLaneOrigX_ + changeLaneOffset_ * s * s * (3.f - 2.f * s);
    transform().SetPosition(p);
    // Rounds halves to even: on during [0, 0.5] of every second.
    bool on = std::nearbyint(std::fmod(changeLaneTimer_, 1.f)) == 0.f;
    if (changeLaneOffset_ < 0.f && leftBlinker) leftBlinker->SetActive(on);
    if (changeLaneOffset_ > 0.f && rightBlinker) rightBlinker->SetActive(on);
  }
  changeLaneTimer_ += dt;
}

void TrafficVehicle::FrontCheck() {
  glm::vec3 e = HalfExtents();
  glm::vec3 forward = transform().forward();
  // The box bottom lies e.y below the centre, hence 1 - e.y: with e.y = 0.75 the ray starts 0.25 m
  // above the centre.
  glm::vec3 origin = BoxCenter() + glm::vec3(0.f, 1.f, 0.f) * (1.f - e.y) + forward * e.z;
  int n = engine::Physics::RaycastAll(origin, forward, kFrontRayLength, engine::Physics::kAllLayers,
                                      engine::QueryTriggerInteraction::Collide, results_, kMaxHits);
  auto& links = WorldLinks::Get();
  for (int i = 0; i < n; ++i) {
    engine::Collider* c = results_[size_t(i)].collider;
    if (!c || std::find(ownColliders_.begin(), ownColliders_.end(), c) != ownColliders_.end()) continue;
    engine::GameObject* bike = links.playerVehicleOf ? links.playerVehicleOf(*c) : nullptr;
    // A positive dot product means the same general direction; a bike coming the other way does
    // not send the vehicle back.
    if (bike && glm::dot(forward, bike->transform().forward()) > 0.f) {
      if (pool)
        pool->Return(this);
      else
        gameObject()->SetActive(false);
      return;
    }
    if (auto* other = c->gameObject()->GetComponentInParent<TrafficVehicle>(); other && other != this) {
      // The minimum can only lower the speed; the next Init sets it afresh.
      speed_ = std::min(speed_, other->Speed());
      return;
    }
  }
}

void TrafficVehicle::SpinWheels(float dt) {
  float angle = speed_ * kWheelDegreesPerMetre * dt;
  float x = transform().position().x;
  for (auto& w : wheels) {
    if (!w) continue;
    float a = w->transform().position().x > x ? -angle : angle;
    w->transform().localRotation =
        w->transform().localRotation * glm::angleAxis(glm::radians(a), glm::vec3(1.f, 0.f, 0.f));
  }
}

void TrafficVehicle::ShadowCheck(float dt) {
  auto& links = WorldLinks::Get();
  float target = 1.f;
  if (auto sun = links.sunForward ? links.sunForward() : std::nullopt) {
    // The sun's forward points away from it, so the ray runs along the negated direction.
    int n = engine::Physics::RaycastAll(transform().position(), -*sun, kShadowRayLength, engine::Physics::kAllLayers,
                                        engine::QueryTriggerInteraction::UseGlobal, hits_, kMaxHits);
    for (int i = 0; i < n; ++i)
      if (std::find(ownColliders_.begin(), ownColliders_.end(), hits_[size_t(i)].collider) == ownColliders_.end())
        target = 0.f;
  }
  float step = timeToShadow_ > 0.f ? dt / timeToShadow_ : 1.f;  // no length: follow at once
  if (!std::isfinite(step)) step = 0.f;                         // standing still: never changes
  // A long frame can make step exceed 1 and overshoot, hence the clamp. From 1 towards 0 with step
  // 0.25 the exposure goes to 0.75, then 0.5625.
  actualLightExposure_ = std::clamp(actualLightExposure_ + (target - actualLightExposure_) * step, 0.f, 1.f);
  if (links.applyLightExposure) links.applyLightExposure(*this, actualLightExposure_);
}

void TrafficVehicle::CheckAndPaintVehicle() {
  if (meshesToPaint.empty()) return;
  Color32 colour = pool ? pool->RandomColor() : Color32::White();
  if (colour == lastAssignedColor_) return;
  Paint(colour);
}

void TrafficVehicle::Paint(Color32 colour) {
  lastAssignedColor_ = colour;
  ++paintCount_;
  auto& links = WorldLinks::Get();
  for (auto& m : meshesToPaint)
    if (m && links.paintMesh) links.paintMesh(*m, colour);
}

void TrafficVehicle::TestPaintVehicle() {
  // A generator of its own, so the test takes no draws from the sequence the pool and lanes share.
  WorldRandom r;
  float h = r.Value01() * 6.f, s = r.Value01(), v = r.Value01();
  // Hue to RGB by sixths of the circle. With h = 1.5, s = 1 and v = 1: c = 1, x = 0.5, m = 0,
  // which gives (0.5, 1, 0), or bytes 128, 255, 0.
  float c = v * s, x = c * (1.f - std::fabs(std::fmod(h, 2.f) - 1.f)), m = v - c;
  glm::vec3 rgb = h < 1   ? glm::vec3(c, x, 0)
                  : h < 2 ? glm::vec3(x, c, 0)
                  : h < 3 ? glm::vec3(0, c, x)
                  : h < 4 ? glm::vec3(0, x, c)
                  : h < 5 ? glm::vec3(x, 0, c)
                          : glm::vec3(c, 0, x);
  auto byte = [m](float f) { return uint8_t(std::clamp((f + m) * 255.f + 0.5f, 0.f, 255.f)); };
  Paint(Color32{byte(rgb.r), byte(rgb.g), byte(rgb.b), 255});
}

}  // namespace game
