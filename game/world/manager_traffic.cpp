#include "game/world/manager_traffic.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/core/config/balance_records.h"
#include "game/world/world_generator.h"

void ManagerTraffic::Awake() {
  if (Instance && Instance != this && Instance->IsAlive()) {
    engine::World::Destroy(gameObject());
    return;
  }
  Instance = this;
}

void ManagerTraffic::Start() { BuildPools(); }

void ManagerTraffic::OnDestroy() {
  for (auto& lane : lanes_) lane->Destroy();
  lanes_.clear();
  for (auto& h : handles_)
    if (h.IsValid()) h.Release();
  handles_.clear();
  if (Instance == this) Instance = nullptr;
}

int ManagerTraffic::PoolSizePerModel() const {
  return int(std::ceil((generationDistance + 2.f * playerMinOffset) * 0.1f));
}

void ManagerTraffic::BuildPools() {
  if (poolsBuilt_) return;
  poolsBuilt_ = true;
  if (!trafficData) {
    engine::Log::Error("[TRAFFIC] No traffic data: the road will have no traffic");
    return;
  }
  int n = PoolSizePerModel();
  const auto& models = trafficData->TrafficVehicles();
  pools_.resize(models.size());
  engine::Ref<ManagerTraffic> self(this);
  for (size_t m = 0; m < models.size(); ++m) {
    pools_[m].Reserve(size_t(n));
    const std::string key = models[m].Key();
    if (!models[m].RuntimeKeyIsValid()) {
      engine::Log::Error("[TRAFFIC] Failed to load traffic vehicle from addressables: {0}", key);
      continue;
    }
    for (int i = 0; i < n; ++i) {
      size_t slot = handles_.size();
      ++pendingLoads_;
      handles_.push_back(engine::Content::InstantiateAsync(key, &transform(), false));
      handles_[slot].OnCompleted([self, slot, m, key] {
        if (!self) return;
        --self->pendingLoads_;
        auto& h = self->handles_[slot];
        engine::GameObject* go = h.Status() == engine::AsyncStatus::Succeeded ? h.Result().get() : nullptr;
        TrafficVehicle* v = go ? go->GetComponent<TrafficVehicle>() : nullptr;
        if (!v) {
          engine::Log::Error("[TRAFFIC] Failed to load traffic vehicle from addressables: {0}", key);
          return;
        }
        go->SetActive(false);
        v->poolIndex = int(m);
        v->inUse = false;
        self->pools_[m].Enqueue(v);
      });
    }
  }
}

engine::GameObject* ManagerTraffic::Player() const {
  if (player) return player.get();
  return WorldGenerator::Instance ? WorldGenerator::Instance->target.get() : nullptr;
}

void ManagerTraffic::ResetTraffic() {
  for (auto& lane : lanes_) lane->Destroy();
  lanes_.clear();
  const DifficultyData* difficulty = WorldLinks::Get().DifficultyOrNull();
  const LevelData* level = WorldLinks::Get().LevelDataOrNull();
  std::vector<float> d = difficulty ? difficulty->trafficDensity : std::vector<float>{};
  if (d.empty()) {
    if (difficulty) engine::Log::Warning("[TRAFFIC] Difficulty '{0}' has no traffic density: no traffic", difficulty->difficultyID);
    d.push_back(0.f);
  }
  useDensityProgression = d.size() == 2;
  if (useDensityProgression) {
    minDensity = d[0];
    maxDensity = d[1];
    lerpTime = difficulty->interpolationTime;
  }
  actualDensity = d[0];
  // Every race's ramp starts at its beginning.
  densityTimer = 0.f;
  bool twoWays = level && level->twoWays;
  if (laneCount < 1) engine::Log::Error("[TRAFFIC] Lane count {0}: no lanes", laneCount);
  for (int i = 0; i < laneCount; ++i) {
    float x = laneWidth * float(1 - laneCount) * 0.5f + laneWidth * float(i);
    bool backwards = twoWays && i < int(std::floor(float(laneCount) * 0.5f));
    lanes_.push_back(std::make_unique<TrafficLane>(*this, x, actualDensity / float(laneCount), variability,
                                                   initDistance, backwards));
  }
  warnedEmptyPools_ = false;
  trafficEnabled = false;
}

void ManagerTraffic::ChangeDensity(float density) {
  if (laneCount < 1) return;
  for (auto& lane : lanes_) lane->ChangeDensity(density / float(laneCount));
}

TrafficVehicle* ManagerTraffic::GetRandomTrafficVehicle() {
  if (pools_.empty()) return nullptr;
  int m = random.Range(0, int(pools_.size()));
  if (pools_[size_t(m)].Empty()) {
    // That model is all in use (or not built yet): draw among the models that have one.
    int available = 0;
    for (auto& p : pools_) available += p.Empty() ? 0 : 1;
    if (available == 0) {
      if (!warnedEmptyPools_) engine::Log::Warning("[TRAFFIC] Every traffic vehicle is in use: the lanes leave gaps");
      warnedEmptyPools_ = true;
      return nullptr;
    }
    int k = random.Range(0, available);
    for (size_t i = 0; i < pools_.size(); ++i)
      if (!pools_[i].Empty() && k-- == 0) {
        m = int(i);
        break;
      }
  }
  TrafficVehicle* v = nullptr;
  while (!v && !pools_[size_t(m)].Empty()) v = pools_[size_t(m)].Dequeue().get();  // skips destroyed ones
  if (!v) return nullptr;
  v->inUse = true;
  v->gameObject()->SetActive(true);
  return v;
}

void ManagerTraffic::ReturnTrafficVehicle(TrafficVehicle* trafficVehicle) {
  if (!trafficVehicle || !trafficVehicle->inUse || trafficVehicle->poolIndex < 0 ||
      trafficVehicle->poolIndex >= int(pools_.size())) {
    engine::Log::Error("[TRAFFIC] Trying to return a traffic vehicle that is not registered in the pools!");
    return;
  }
  trafficVehicle->gameObject()->SetActive(false);
  trafficVehicle->inUse = false;
  pools_[size_t(trafficVehicle->poolIndex)].Enqueue(trafficVehicle);
  TrafficVehicleReturned.Raise(trafficVehicle);
}

Color32 ManagerTraffic::GetRandomTrafficColor() {
  if (!trafficData || trafficData->TrafficColorPool().empty()) return Color32::White();
  const auto& pool = trafficData->TrafficColorPool();
  return pool[size_t(random.Range(0, int(pool.size())))];
}

void ManagerTraffic::Update() { TrafficStep(engine::Time::deltaTime()); }

void ManagerTraffic::TrafficStep(float dt) {
  const DifficultyData* difficulty = WorldLinks::Get().DifficultyOrNull();
  if (!trafficEnabled || !difficulty || !difficulty->traffic) return;
  engine::GameObject* p = Player();
  if (!p) return;

  // The lanes wait for the pools: running them before the vehicles exist would only leave empty
  // road behind.
  if (!lanes_.empty() && PoolsReady()) {
    // Forward traffic waits for a rider far behind all of it; empty lanes have no say.
    bool hold = false;
    bool anyForward = false;
    bool allFar = true;
    for (auto& lane : lanes_) {
      if (lane->Backwards() || lane->VehicleCount() == 0) continue;
      anyForward = true;
      float distance = 0.f;
      allFar = allFar && lane->CheckTooFar(*p, playerMinOffset, distance);
    }
    hold = anyForward && allFar;
    for (auto& lane : lanes_) {
      if (!lane->Backwards() && lane->FirstGenerate() && hold) continue;
      lane->UpdateBoundaries(*p, playerMinOffset, generationDistance, dt);
    }
  }

  if (useDensityProgression) {
    float t = lerpTime > 0.f ? std::clamp(densityTimer / lerpTime, 0.f, 1.f) : 1.f;
    actualDensity = minDensity + (maxDensity - minDensity) * t;
    densityTimer += dt;
    for (auto& lane : lanes_) lane->ChangeDensity(actualDensity / float(laneCount));
  }

  const LevelData* level = WorldLinks::Get().LevelDataOrNull();
  if (!(level && level->twoWays) && difficulty->changeLaneEnabled) {
    changeLaneCooldownTimer += dt;
    if (changeLaneCooldownTimer >= difficulty->changeLaneCooldown) {
      changeLaneCooldownTimer = 0.f;
      LaneChangeCheck(*p);
    }
  }
}

void ManagerTraffic::LaneChangeCheck(engine::GameObject& playerObject) {
  const DifficultyData* difficulty = WorldLinks::Get().DifficultyOrNull();
  if (!difficulty || lanes_.empty()) return;
  float pz = playerObject.transform().position().z;
  float px = playerObject.transform().position().x;
  candidateLanes_.clear();
  candidateIndex_.assign(lanes_.size(), -1);
  for (size_t j = 0; j < lanes_.size(); ++j) {
    const auto& list = lanes_[j]->SpawnedVehicles();
    for (int i = 0; i + 1 < int(list.size()); ++i) {
      TrafficVehicle* v = list[size_t(i)].get();
      if (!v || v->ChangingLane()) continue;
      float ahead = v->transform().position().z - pz;
      if (ahead >= difficulty->changeLaneMinDistance && ahead <= difficulty->changeLaneMaxDistance) {
        candidateIndex_[j] = i;
        candidateLanes_.push_back(int(j));
        break;
      }
    }
  }
  if (candidateLanes_.empty()) return;
  int a = candidateLanes_[size_t(random.Range(0, int(candidateLanes_.size())))];
  TrafficVehicle* v = lanes_[size_t(a)]->SpawnedVehicles()[size_t(candidateIndex_[size_t(a)])].get();
  float t = difficulty->timeToChangeLane;
  float f = v->BoxCenter().z + t * v->Speed();
  float d = v->HalfExtents().z;

  auto side = [&](int lane, int& insertion) {
    insertion = 0;
    if (lane < 0 || lane >= int(lanes_.size())) return false;
    const auto& list = lanes_[size_t(lane)]->SpawnedVehicles();
    for (int k = 0; k < int(list.size()); ++k) {
      TrafficVehicle* o = list[size_t(k)].get();
      if (!o) continue;
      float g = o->BoxCenter().z + t * o->Speed();
      float h = o->HalfExtents().z;
      if (f + d >= g - h - 0.5f && f - d <= g + h + 0.5f) return false;
      if (f - d > g + h) insertion = k + 1;
    }
    return true;
  };
  int leftAt = 0, rightAt = 0;
  bool leftFree = side(a - 1, leftAt);
  bool rightFree = side(a + 1, rightAt);
  float vx = v->transform().position().x;
  if (leftFree && px < vx) {
    v->ChangeLane(-laneWidth, t);
    lanes_[size_t(a)]->RemoveVehicle(v);
    lanes_[size_t(a - 1)]->AddVehicle(v, leftAt);
  } else if (rightFree && px > vx) {
    v->ChangeLane(laneWidth, t);
    lanes_[size_t(a)]->RemoveVehicle(v);
    lanes_[size_t(a + 1)]->AddVehicle(v, rightAt);
  }
}
