#pragma once
// The traffic of a race.
//
// ManagerTraffic keeps a pool of ready-made vehicles per model of its TrafficData (created on its
// first frame: ceil((generationDistance + 2 * playerMinOffset) * 0.1) per model, 70 with the
// defaults, as inactive children), and divides the road into `laneCount` lanes `laneWidth` apart,
// centred on x = 0 (lane 0 leftmost). On a two-way road the left floor(laneCount / 2) lanes carry
// oncoming traffic. ResetTraffic rebuilds the lanes for the race's road and density and leaves
// traffic off; the race turns it on and off (EnableTraffic, DisableTraffic).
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
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/core/config/content_refs.h"
#include "game/world/pool_queue.h"
#include "game/world/traffic_lane.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_links.h"
#include "game/world/world_random.h"

// The traffic's models and paint colours.
class TrafficData : public engine::DataAsset {
 public:
  std::vector<PrefabRef> trafficVehicles;
  std::vector<Color32> trafficColorPool;
  const std::vector<PrefabRef>& TrafficVehicles() const { return trafficVehicles; }
  const std::vector<Color32>& TrafficColorPool() const { return trafficColorPool; }
};

class ManagerTraffic : public engine::Component {
 public:
  static inline ManagerTraffic* Instance = nullptr;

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

  engine::Event<TrafficVehicle*> TrafficVehicleReturned;
  WorldRandom random;

  // ------------------------------------------------------------------ operations
  void ResetTraffic();
  void EnableTraffic() { trafficEnabled = true; }
  void DisableTraffic() { trafficEnabled = false; }
  void ChangeDensity(float density);
  TrafficVehicle* GetRandomTrafficVehicle();
  void ReturnTrafficVehicle(TrafficVehicle* trafficVehicle);
  Color32 GetRandomTrafficColor();
  // One traffic frame of `dt` seconds (the frame step calls it with the scaled frame time).
  void TrafficStep(float dt);
  // The lane-change search, once.
  void LaneChangeCheck(engine::GameObject& player);

  const std::vector<std::unique_ptr<TrafficLane>>& Lanes() const { return lanes_; }
  engine::GameObject* Player() const;
  // Vehicles per model the pools are built with.
  int PoolSizePerModel() const;
  int PooledCount(int model) const { return model >= 0 && model < int(pools_.size()) ? int(pools_[size_t(model)].Count()) : 0; }
  int ModelCount() const { return int(pools_.size()); }
  // Starts building the pools (the first frame does this; tests and tools may call it earlier).
  void BuildPools();
  // True once every instantiation the pools started has completed or failed.
  bool PoolsReady() const { return poolsBuilt_ && pendingLoads_ == 0; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::vector<PoolQueue<engine::Ref<TrafficVehicle>>> pools_;
  std::vector<engine::AsyncHandle<engine::Ref<engine::GameObject>>> handles_;
  std::vector<std::unique_ptr<TrafficLane>> lanes_;
  std::vector<int> candidateLanes_;
  std::vector<int> candidateIndex_;
  bool poolsBuilt_ = false;
  int pendingLoads_ = 0;
  bool warnedEmptyPools_ = false;
};
