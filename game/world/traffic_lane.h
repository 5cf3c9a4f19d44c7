#pragma once
// One lane of traffic.
//
// A TrafficLane holds its vehicles from the rearmost (index 0) to the frontmost, all facing +z,
// or all turned 180 degrees on an oncoming (backwards) lane. `currentDistance` is where the next
// vehicle's rear may go: while the lane has vehicles and the rider can steer, the front of its
// frontmost vehicle. A lane step (UpdateBoundaries) moves the vehicles (only while the rider can
// steer), drops at most one vehicle left more than playerMinOffset behind the rider, and generates
// generationDistance metres of new traffic when currentDistance is less than playerMinOffset ahead
// of the rider. Gaps are log-normal with mean 1 / density (SampleLognormalGap); a vehicle's own
// length is the least step. A vehicle that would overlap the rider's bike (its box grown by a
// margin) is not placed, and the lane still advances. When no vehicle is free the lane stops at
// the slot it could not fill and fills it on a later frame, so it never moves on over empty road.
// One generation call makes at most 101 passes.
//
// A lane is handed the traffic's pool and random source by its owner (ManagerTraffic) and knows
// nothing else of it: it takes its vehicles from the pool and returns them there, and listens to
// the pool's VehicleReturned to forget a vehicle that goes back, also while it walks its own list
// (the walk goes by index, frontmost down).
#include <glm/glm.hpp>

#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/world/world_random.h"

namespace game {

class TrafficPool;
class TrafficVehicle;

class TrafficLane {
 public:
  static constexpr int kMaxGenerationPasses = 101;

  // `playerClearance`: the room kept free around the rider's bike, on each side, when a vehicle is
  // placed.
  TrafficLane(TrafficPool& pool, WorldRandom& random, float xPosition, float density, float variability,
              float initDistance, bool backwards, float playerClearance);
  TrafficLane(const TrafficLane&) = delete;
  TrafficLane& operator=(const TrafficLane&) = delete;

  const std::vector<engine::Ref<TrafficVehicle>>& SpawnedVehicles() const { return spawnedVehicles_; }
  int VehicleCount() const { return int(spawnedVehicles_.size()); }
  float XPosition() const { return xPosition_; }
  float Density() const { return density_; }
  bool Backwards() const { return backwards_; }
  bool FirstGenerate() const { return firstGenerate_; }
  float CurrentDistance() const { return currentDistance_; }

  // Unsubscribes and returns every vehicle to the pool.
  void Destroy();
  void UpdateBoundaries(engine::GameObject& player, float playerMinOffset, float generationDistance, float dt);
  // Distance of the rearmost vehicle ahead of the player (+inf when empty), and whether it
  // exceeds playerMinOffset (true when empty).
  bool CheckTooFar(const engine::GameObject& player, float playerMinOffset, float& distance) const;
  void AddVehicle(TrafficVehicle* vehicle, int index);
  void RemoveVehicle(TrafficVehicle* vehicle);
  void ChangeDensity(float density) { density_ = density; }

  // One gap: exp(ln(1/density) - sigma^2/2 + sigma * sqrt(-2 ln u1) * cos(2 pi u2)), u1 in (0, 1]
  // and u2 in [0, 1]. A density that is not positive gives +inf (nothing more is placed).
  static float SampleLognormalGap(float density, float sigma, WorldRandom& random);

 private:
  void Generate(engine::GameObject& player, float distance);

  TrafficPool& pool_;
  WorldRandom& random_;
  std::vector<engine::Ref<TrafficVehicle>> spawnedVehicles_;
  float xPosition_;
  float density_;
  float variability_;
  bool backwards_;
  bool firstGenerate_ = false;
  float currentDistance_;
  float playerClearance_;
  engine::Subscription returned_;
};

}  // namespace game
