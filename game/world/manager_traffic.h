#pragma once
// The traffic of a race.
//
// ManagerTraffic owns the traffic's TrafficPool (`pool`: ready-made vehicles per model of its
// TrafficData, made on its first frame, ceil((generationDistance + 2 * playerMinOffset) * 0.1) per
// model, 70 with the defaults, as inactive children), and divides the road into `laneCount` lanes
// `laneWidth` apart, centred on x = 0 (lane 0 leftmost). On a two-way road the left
// floor(laneCount / 2) lanes carry oncoming traffic. ResetTraffic rebuilds the lanes for the race's road and density
// and leaves traffic off; the race turns it on and off (EnableTraffic, DisableTraffic).
//
// Each frame while traffic is on and the race's difficulty has traffic:
//   1. lane steps, except that forward traffic waits (stands still, adds and drops nothing) while
//      the rearmost vehicle of every non-empty forward lane is more than playerMinOffset ahead of
//      the player; oncoming lanes always run;
//   2. a density of exactly two values ramps from the first to the second over interpolationTime
//      seconds of traffic time (from the reset); any other count uses the first value;
//   3. on one-way roads with lane changes on, every changeLaneCooldown seconds one vehicle ahead
//      of the rider (never a lane's frontmost) may move into the neighbouring lane on the rider's
//      side, when the predicted boxes there keep 0.5 m apart.
// A model whose pool is empty is never drawn. When every pool is empty the lane keeps the slot
// and tries again on a later frame instead of moving on without a vehicle. Traffic does not run
// until every pooled vehicle has been created (or has failed to load): PoolsReady.
// The player is WorldGenerator::target unless `player` is set. Nothing allocates per frame.
//
// The manager hands its pool and its random source to the lanes it makes; the pool hands itself
// to every vehicle it makes. Lanes and vehicles never reach back for the manager. The pool
// operations here (GetRandomTrafficVehicle, ReturnTrafficVehicle, GetRandomTrafficColor, the
// counts, TrafficVehicleReturned) are the pool's own.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/world/traffic_lane.h"
#include "game/world/traffic_pool.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_links.h"
#include "game/world/world_random.h"

namespace game {

class ManagerTraffic : public engine::Component {
 public:
  static ManagerTraffic* Instance() { return instance_; }

  // ------------------------------------------------------------------ tuning (scene)
  std::shared_ptr<TrafficData> trafficData;
  int laneCount = 4;
  float laneWidth = 2.85f;
  float initDistance = 100.f;
  float playerMinOffset = 250.f;
  float generationDistance = 200.f;
  float variability = 0.4f;
  // Room kept free around the rider's bike when a vehicle is placed, on each side.
  float playerClearance = 1.f;
  // The player; unset: WorldGenerator::target.
  engine::Ref<engine::GameObject> player;

  // ------------------------------------------------------------------ state
  bool useDensityProgression = false;
  float actualDensity = 0.f;
  float minDensity = 0.f;
  float maxDensity = 0.f;
  float lerpTime = 0.f;
  float densityTimer = 0.f;
  float changeLaneCooldownTimer = 0.f;
  bool trafficEnabled = false;

  WorldRandom random;
  // Draws with `random`, so it comes after it.
  TrafficPool pool{random};
  // The pool's VehicleReturned.
  engine::Event<TrafficVehicle*>& TrafficVehicleReturned = pool.VehicleReturned;

  // ------------------------------------------------------------------ operations
  void ResetTraffic();
  void EnableTraffic() { trafficEnabled = true; }
  void DisableTraffic() { trafficEnabled = false; }
  void ChangeDensity(float density);
  TrafficVehicle* GetRandomTrafficVehicle() { return pool.Take(); }
  void ReturnTrafficVehicle(TrafficVehicle* trafficVehicle) { pool.Return(trafficVehicle); }
  Color32 GetRandomTrafficColor() { return pool.RandomColor(); }
  // One traffic frame of `dt` seconds (the frame step calls it with the scaled frame time).
  void TrafficStep(float dt);
  // The lane-change search, once.
  void LaneChangeCheck(engine::GameObject& player);

  const std::vector<std::unique_ptr<TrafficLane>>& Lanes() const { return lanes_; }
  engine::GameObject* Player() const;
  // Vehicles per model the pools are built with.
  int PoolSizePerModel() const;
  int PooledCount(int model) const { return pool.PooledCount(model); }
  int ModelCount() const { return pool.ModelCount(); }
  // Starts building the pools (the first frame does this; tests and tools may call it earlier).
  void BuildPools();
  // True once every instantiation the pools started has completed or failed.
  bool PoolsReady() const { return pool.Ready(); }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline ManagerTraffic* instance_ = nullptr;

  std::vector<std::unique_ptr<TrafficLane>> lanes_;
  std::vector<int> candidateLanes_;
  std::vector<int> candidateIndex_;
};

}  // namespace game
