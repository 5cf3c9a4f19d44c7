#include "game/world/traffic_lane.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/core/config/balance_records.h"
#include "game/world/traffic_pool.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_links.h"

namespace game {

namespace {
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kTwoPi = 6.28318530717958647692f;
}  // namespace

TrafficLane::TrafficLane(TrafficPool& pool, WorldRandom& random, float xPosition, float density, float variability,
                         float initDistance, bool backwards, float playerClearance)
    : pool_(pool),
      random_(random),
      xPosition_(xPosition),
      density_(density),
      variability_(variability),
      backwards_(backwards),
      currentDistance_(initDistance),
      playerClearance_(playerClearance) {
  spawnedVehicles_.reserve(128);
  returned_ = pool.VehicleReturned.Subscribe([this](TrafficVehicle* v) { RemoveVehicle(v); });
}

void TrafficLane::Destroy() {
  returned_.Reset();
  for (size_t i = 0; i < spawnedVehicles_.size(); ++i)
    if (auto* v = spawnedVehicles_[i].get()) pool_.Return(v);
  spawnedVehicles_.clear();
}

float TrafficLane::SampleLognormalGap(float density, float sigma, WorldRandom& random) {
  if (!(density > 0.f)) return kInfinity;
  float u1 = random.OpenLow01();
  float u2 = random.Value01();
  float normal = std::sqrt(-2.f * std::log(u1)) * std::cos(kTwoPi * u2);
  return std::exp(std::log(1.f / density) - sigma * sigma * 0.5f + sigma * normal);
}

bool TrafficLane::CheckTooFar(const engine::GameObject& player, float playerMinOffset, float& distance) const {
  distance = kInfinity;
  for (auto& v : spawnedVehicles_)
    if (v) {
      distance = v->transform().position().z - player.transform().position().z;
      break;
    }
  return distance > playerMinOffset;
}

void TrafficLane::AddVehicle(TrafficVehicle* vehicle, int index) {
  index = std::clamp(index, 0, int(spawnedVehicles_.size()));
  spawnedVehicles_.insert(spawnedVehicles_.begin() + index, engine::Ref<TrafficVehicle>(vehicle));
}

void TrafficLane::RemoveVehicle(TrafficVehicle* vehicle) {
  for (auto it = spawnedVehicles_.begin(); it != spawnedVehicles_.end(); ++it)
    if (it->get() == vehicle) {
      spawnedVehicles_.erase(it);
      return;
    }
}

void TrafficLane::UpdateBoundaries(engine::GameObject& player, float playerMinOffset, float generationDistance,
                                   float dt) {
  float pz = player.transform().position().z;
  if (WorldLinks::Get().PlayerInputEnabled() && !spawnedVehicles_.empty()) {
    for (size_t i = spawnedVehicles_.size(); i-- > 0;) {
      if (i >= spawnedVehicles_.size()) continue;  // an update removed more than itself
      if (auto* v = spawnedVehicles_[i].get()) v->UpdateVehicle(dt);
    }
    if (!spawnedVehicles_.empty()) {
      TrafficVehicle* front = spawnedVehicles_.back().get();
      TrafficVehicle* rear = spawnedVehicles_.front().get();
      if (front) currentDistance_ = front->transform().position().z + front->HalfExtents().z;
      if (rear && pz - rear->transform().position().z > playerMinOffset) pool_.Return(rear);
    }
  }
  if (currentDistance_ - pz < playerMinOffset) Generate(player, generationDistance);
}

void TrafficLane::Generate(engine::GameObject& player, float distance) {
  float start = currentDistance_;
  currentDistance_ += SampleLognormalGap(density_, variability_, random_);
  const DifficultyData* difficulty = WorldLinks::Get().DifficultyOrNull();
  float minSpeed = difficulty ? difficulty->trafficMinSpeed : 0.f;
  float maxSpeed = difficulty ? difficulty->trafficMaxSpeed : 0.f;

  // The rider's bike as a box, grown by the clearance.
  glm::vec3 playerCenter = player.transform().position(), playerHalf(0.f);
  if (auto* c = player.GetComponentInChildren<engine::Collider>()) {
    engine::Aabb b = CurrentWorldBox(*c);
    playerCenter = b.center();
    playerHalf = b.extents();
  }
  playerHalf += glm::vec3(playerClearance_);
  const glm::quat turned = glm::angleAxis(glm::radians(180.f), glm::vec3(0.f, 1.f, 0.f));

  // Where the next vehicle's rear may go without a gap: the front of the last slot.
  float clearFrom = start;
  // Every gap drawn is used: the first slot is filled even when it lies beyond the pass (a sparse
  // lane would otherwise throw its first gap away on every pass and stay empty), and the slots
  // after it as long as they start inside the pass.
  for (int pass = 1; pass == 1 || currentDistance_ < start + distance; ++pass) {
    if (!std::isfinite(currentDistance_)) break;  // no density: nothing more is placed
    float least = 0.f;
    TrafficVehicle* v = pool_.Take();
    if (!v) {
      // Nothing to place (every vehicle in use): the lane waits here instead of moving on over
      // empty road; a later frame draws this slot again.
      currentDistance_ = clearFrom;
      break;
    }
    glm::vec3 e = v->HalfExtents(), r = v->BoundsRelativePosition();
    least = 2.f * e.z;
    clearFrom = currentDistance_ + least;
    glm::vec3 center(xPosition_, e.y, currentDistance_ + e.z);
    glm::vec3 d = glm::abs(center - playerCenter);
    bool onRider = d.x < e.x + playerHalf.x && d.y < e.y + playerHalf.y && d.z < e.z + playerHalf.z;
    if (onRider) {
      pool_.Return(v);
    } else {
      glm::quat rotation = backwards_ ? turned : glm::quat(1.f, 0.f, 0.f, 0.f);
      v->transform().SetRotation(rotation);
      v->transform().SetPosition(center + rotation * r);
      v->Init(random_.Range(minSpeed, maxSpeed));
      spawnedVehicles_.emplace_back(v);
    }
    currentDistance_ += std::max(SampleLognormalGap(density_, variability_, random_), least);
    if (pass == kMaxGenerationPasses) {
      engine::Log::Warning("[LANE] - Lane generation safe limit reached!");
      break;
    }
  }
  if (!spawnedVehicles_.empty()) firstGenerate_ = true;
}

}  // namespace game
