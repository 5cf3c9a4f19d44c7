#pragma once
// The traffic's object pool: the ready-made traffic vehicles and their paint colours.
//
// A TrafficPool makes `perModel` inactive vehicles of each model of its TrafficData under a parent
// transform (Build, once; the instantiations complete on later frames) and keeps one first-in
// first-out queue per model. Take draws a model at random and hands out the vehicle that has
// waited longest, active and marked in use; a model whose queue is empty is never drawn, and
// with every queue empty Take gives null (warned once until ResetEmptyWarning). Return puts a
// vehicle of this pool that is in use back at the end of its queue, inactive, and then raises
// VehicleReturned; anything else is an error in the log and changes nothing. RandomColor draws
// from the data's colour list as it is at the call (white for none).
//
// The pool is created by its owner (ManagerTraffic) and handed to whoever takes and returns
// vehicles: the lanes get a reference, and every vehicle it makes carries a pointer to it
// (TrafficVehicle::pool), through which the vehicle returns itself and picks its colour. Release
// (also run by the destructor) lets the vehicles go: it clears their pointers to the pool and
// releases their instances.
//
// All random draws come from the WorldRandom the owner hands in, shared with the lanes, so one
// seed replays the whole traffic. The queues are ring buffers reserved for perModel vehicles:
// once built, taking and returning allocate nothing.
#include <memory>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/content.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "game/core/config/content_refs.h"
#include "game/world/pool_queue.h"
#include "game/world/world_links.h"
#include "game/world/world_random.h"

namespace game {

class TrafficVehicle;

// The traffic's models and paint colours.
class TrafficData : public engine::DataAsset {
 public:
  std::vector<PrefabRef> trafficVehicles;
  std::vector<Color32> trafficColorPool;
  const std::vector<PrefabRef>& TrafficVehicles() const { return trafficVehicles; }
  const std::vector<Color32>& TrafficColorPool() const { return trafficColorPool; }
};

class TrafficPool {
 public:
  explicit TrafficPool(WorldRandom& random);
  ~TrafficPool();
  TrafficPool(const TrafficPool&) = delete;
  TrafficPool& operator=(const TrafficPool&) = delete;

  // Raised after a vehicle is back in its queue.
  engine::Event<TrafficVehicle*> VehicleReturned;

  // Starts making the vehicles (only the first call does anything). No data: an error in the log
  // and a pool that stays empty.
  void Build(std::shared_ptr<TrafficData> data, engine::Transform* parent, int perModel);
  bool Built() const { return built_; }
  // True once every instantiation Build started has completed or failed.
  bool Ready() const { return built_ && pendingLoads_ == 0; }
  int ModelCount() const { return int(queues_.size()); }
  int PooledCount(int model) const {
    return model >= 0 && model < ModelCount() ? int(queues_[size_t(model)].Count()) : 0;
  }

  // A free vehicle of a random model, active and in use; null when none is free.
  TrafficVehicle* Take();
  void Return(TrafficVehicle* vehicle);
  Color32 RandomColor();
  // The next time every vehicle is in use is warned about again (once per race).
  void ResetEmptyWarning() { warnedEmpty_ = false; }
  // Lets every vehicle go (see above); the pool is empty afterwards. Safe to call twice.
  void Release();

 private:
  void Adopt(TrafficVehicle& vehicle, int model);

  WorldRandom& random_;
  std::shared_ptr<TrafficData> data_;
  std::vector<PoolQueue<engine::Ref<TrafficVehicle>>> queues_;
  std::vector<engine::AsyncHandle<engine::Ref<engine::GameObject>>> handles_;
  // Completions that arrive after Release (or after the pool is gone) are ignored.
  std::shared_ptr<TrafficPool*> life_;
  bool built_ = false;
  int pendingLoads_ = 0;
  bool warnedEmpty_ = false;
};

}  // namespace game
