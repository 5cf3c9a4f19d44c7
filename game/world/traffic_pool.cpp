/*
 * Loads the traffic models asynchronously and cycles the finished vehicles between one queue per
 * model and the road. A vehicle enters through Adopt, leaves through Take and comes back through
 * Return, with inUse and poolIndex recording where it stands. Load completions reach the pool
 * through the weak side of life_, which Release drops before it touches the handles.
 */
#include "game/world/traffic_pool.h"

#include <string>

#include "engine/core/log.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_links.h"

namespace game {

TrafficPool::TrafficPool(WorldRandom& random) : random_(random) {}

TrafficPool::~TrafficPool() { Release(); }

void TrafficPool::Build(std::shared_ptr<TrafficData> data, engine::Transform* parent, int perModel) {
  if (built_) return;
  built_ = true;
  data_ = std::move(data);
  if (!data_) {
    engine::Log::Error("[TRAFFIC] No traffic data: the road will have no traffic");
    return;
  }
  life_ = std::make_shared<TrafficPool*>(this);
  std::weak_ptr<TrafficPool*> life = life_;
  const auto& models = data_->TrafficVehicles();
  queues_.resize(models.size());
  for (size_t m = 0; m < models.size(); ++m) {
    queues_[m].Reserve(size_t(perModel));
    const std::string key = models[m].Key();
    if (!models[m].RuntimeKeyIsValid()) {
      engine::Log::Error("[TRAFFIC] Failed to load traffic vehicle from addressables: {0}", key);
      // The model keeps its empty queue, so queue indices and poolIndex still match the model
      // indices.
      continue;
    }
    for (int i = 0; i < perModel; ++i) {
      size_t slot = handles_.size();
      ++pendingLoads_;
      // The handle is stored before its callback is attached, and the callback looks it up by
      // slot: handles_ may move its elements as it grows, so a captured reference could dangle.
      handles_.push_back(engine::Content::InstantiateAsync(key, parent, false));
      handles_[slot].OnCompleted([life, slot, m, key] {
        auto alive = life.lock();
        if (!alive) return;
        TrafficPool& self = **alive;
        --self.pendingLoads_;
        auto& h = self.handles_[slot];
        engine::GameObject* go = h.Status() == engine::AsyncStatus::Succeeded ? h.Result().get() : nullptr;
        TrafficVehicle* v = go ? go->GetComponent<TrafficVehicle>() : nullptr;
        if (!v) {
          engine::Log::Error("[TRAFFIC] Failed to load traffic vehicle from addressables: {0}", key);
          return;
        }
        self.Adopt(*v, int(m));
      });
    }
  }
}

void TrafficPool::Adopt(TrafficVehicle& vehicle, int model) {
  vehicle.gameObject()->SetActive(false);
  vehicle.pool = this;
  vehicle.poolIndex = model;
  vehicle.inUse = false;
  // Runs before the vehicle is queued, so Take cannot hand out one that is not prepared.
  if (auto& prepare = WorldLinks::Get().prepareVehicle) prepare(vehicle);
  queues_[size_t(model)].Enqueue(&vehicle);
}

TrafficVehicle* TrafficPool::Take() {
  if (queues_.empty()) return nullptr;
  int m = random_.Range(0, int(queues_.size()));
  if (queues_[size_t(m)].Empty()) {
    // That model is all in use (or not built yet): draw among the models that have one.
    int available = 0;
    for (auto& q : queues_) available += q.Empty() ? 0 : 1;
    if (available == 0) {
      if (!warnedEmpty_) engine::Log::Warning("[TRAFFIC] Every traffic vehicle is in use: the lanes leave gaps");
      warnedEmpty_ = true;
      return nullptr;
    }
    // k counts down over the non-empty queues alone. With queues empty, full, empty, full,
    // available is 2; k = 1 passes index 1 and picks index 3.
    int k = random_.Range(0, available);
    for (size_t i = 0; i < queues_.size(); ++i)
      if (!queues_[i].Empty() && k-- == 0) {
        m = int(i);
        break;
      }
  }
  TrafficVehicle* v = nullptr;
  while (!v && !queues_[size_t(m)].Empty()) v = queues_[size_t(m)].Dequeue().get();  // skips destroyed ones
  if (!v) return nullptr;
  v->inUse = true;
  v->gameObject()->SetActive(true);
  return v;
}

void TrafficPool::Return(TrafficVehicle* vehicle) {
  // The inUse test also rejects a second return, which would otherwise queue the same vehicle
  // twice.
  if (!vehicle || vehicle->pool != this || !vehicle->inUse || vehicle->poolIndex < 0 ||
      vehicle->poolIndex >= ModelCount()) {
    engine::Log::Error("[TRAFFIC] Trying to return a traffic vehicle that is not registered in the pools!");
    return;
  }
  vehicle->gameObject()->SetActive(false);
  vehicle->inUse = false;
  queues_[size_t(vehicle->poolIndex)].Enqueue(vehicle);
  // Raised last, so listeners see the vehicle already inactive, free and queued.
  VehicleReturned.Raise(vehicle);
}

Color32 TrafficPool::RandomColor() {
  if (!data_ || data_->TrafficColorPool().empty()) return Color32::White();
  const auto& colours = data_->TrafficColorPool();
  return colours[size_t(random_.Range(0, int(colours.size())))];
}

void TrafficPool::Release() {
  // Dropped first: a completion that arrives from here on fails to lock life_ and leaves handles_
  // and pendingLoads_ alone.
  life_.reset();
  pendingLoads_ = 0;
  for (auto& h : handles_) {
    engine::GameObject* go = h.Status() == engine::AsyncStatus::Succeeded ? h.Result().get() : nullptr;
    // The back pointer is cleared while the handle still holds the instance.
    if (TrafficVehicle* v = go ? go->GetComponent<TrafficVehicle>() : nullptr; v && v->pool == this) v->pool = nullptr;
    if (h.IsValid()) h.Release();
  }
  handles_.clear();
  for (auto& q : queues_) q.Clear();
}

}  // namespace game
