/*
 * Keeps the single traffic manager, builds its vehicle pool and drives the lanes. ResetTraffic
 * makes new lanes with traffic off; once trafficEnabled is set, Update passes the frame time to
 * TrafficStep, which moves the lanes, ramps the density and times the lane changes. The lanes
 * share one pool and one random source, so a vehicle leaving a lane on reset becomes available to
 * the others. A lane change moves a vehicle between two lane lists without touching the pool.
 */
#include "game/world/manager_traffic.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/core/config/balance_records.h"
#include "game/world/world_generator.h"

namespace game {

void ManagerTraffic::Awake() {
  // A second manager removes its whole game object, but one that finds only a dead instance takes
  // its place.
  if (instance_ && instance_ != this && instance_->IsAlive()) {
    engine::World::Destroy(gameObject());
    return;
  }
  instance_ = this;
}

void ManagerTraffic::Start() { BuildPools(); }

void ManagerTraffic::OnDestroy() {
  // Lanes go before the pool is released, because each hands its vehicles back to it.
  for (auto& lane : lanes_) lane->Destroy();
  lanes_.clear();
  pool.Release();
  // A duplicate destroyed in Awake must not clear the pointer to the surviving manager.
  if (instance_ == this) instance_ = nullptr;
}

int ManagerTraffic::PoolSizePerModel() const {
  return int(std::ceil((generationDistance + 2.f * playerMinOffset) * 0.1f));
}

void ManagerTraffic::BuildPools() { pool.Build(trafficData, &transform(), PoolSizePerModel()); }

engine::GameObject* ManagerTraffic::Player() const {
  if (player) return player.get();
  return WorldGenerator::Instance() ? WorldGenerator::Instance()->target.get() : nullptr;
}

void ManagerTraffic::ResetTraffic() {
  for (auto& lane : lanes_) lane->Destroy();
  lanes_.clear();
  const DifficultyData* difficulty = WorldLinks::Get().DifficultyOrNull();
  const LevelData* level = WorldLinks::Get().LevelDataOrNull();
  std::vector<float> d = difficulty ? difficulty->trafficDensity : std::vector<float>{};
  // Without a density list the total is 0, which makes every gap infinite, so the lanes place
  // nothing.
  if (d.empty()) {
    if (difficulty)
      engine::Log::Warning("[TRAFFIC] Difficulty '{0}' has no traffic density: no traffic", difficulty->difficultyID);
    d.push_back(0.f);
  }
  useDensityProgression = d.size() == 2;
  if (useDensityProgression) {
    minDensity = d[0];
    maxDensity = d[1];
    // Two densities can only have come from a difficulty, so the pointer is not null here.
    lerpTime = difficulty->interpolationTime;
  }
  actualDensity = d[0];
  // Every race's ramp starts at its beginning.
  densityTimer = 0.f;
  bool twoWays = level && level->twoWays;
  if (laneCount < 1) engine::Log::Error("[TRAFFIC] Lane count {0}: no lanes", laneCount);
  for (int i = 0; i < laneCount; ++i) {
    // Centres the lanes on x = 0: 4 lanes of 2.85 give -4.275, -1.425, 1.425 and 4.275.
    float x = laneWidth * float(1 - laneCount) * 0.5f + laneWidth * float(i);
    // An odd count favours forward traffic: of 3 lanes on a two-way road, only lane 0 is oncoming.
    bool backwards = twoWays && i < int(std::floor(float(laneCount) * 0.5f));
    lanes_.push_back(std::make_unique<TrafficLane>(pool, random, x, actualDensity / float(laneCount), variability,
                                                   initDistance, backwards, playerClearance));
  }
  pool.ResetEmptyWarning();
  trafficEnabled = false;
}

void ManagerTraffic::ChangeDensity(float density) {
  // Guards the division below, which splits the road's total density evenly between the lanes.
  if (laneCount < 1) return;
  for (auto& lane : lanes_) lane->ChangeDensity(density / float(laneCount));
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
      // Empty lanes are skipped because CheckTooFar reports an infinite distance for them and
      // would count them as far.
      if (lane->Backwards() || lane->VehicleCount() == 0) continue;
      anyForward = true;
      float distance = 0.f;
      allFar = allFar && lane->CheckTooFar(*p, playerMinOffset, distance);
    }
    hold = anyForward && allFar;
    for (auto& lane : lanes_) {
      // A lane that has not yet placed a vehicle still runs during a hold, so its first fill is
      // not blocked by the others.
      if (!lane->Backwards() && lane->FirstGenerate() && hold) continue;
      lane->UpdateBoundaries(*p, playerMinOffset, generationDistance, dt);
    }
  }

  if (useDensityProgression) {
    // With densities 1 and 3 over 60 seconds, a timer at 15 gives t = 0.25 and a density of 1.5. A
    // time of zero or less goes straight to the second density. This runs even while the pools are
    // still being built.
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
  candidateLanes_.reserve(lanes_.size());  // room for every lane at the first check: no growth mid-race
  candidateIndex_.assign(lanes_.size(), -1);
  for (size_t j = 0; j < lanes_.size(); ++j) {
    const auto& list = lanes_[j]->SpawnedVehicles();
    // Lists run from rear to front, so stopping one short leaves out the frontmost vehicle, and
    // the break picks the rearmost one in the window.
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
  // Boxes are compared where they will be after the t seconds of the change, assuming both
  // vehicles keep their current speed.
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
      // With f = 100 and d = h = 2, a vehicle predicted at 104 blocks the move (102 >= 101.5),
      // while one at 105 does not (102 < 102.5).
      if (f + d >= g - h - 0.5f && f - d <= g + h + 0.5f) return false;
      // Ends up just past the last vehicle predicted behind, which keeps the neighbour's list in
      // rear-to-front order.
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

}  // namespace game
