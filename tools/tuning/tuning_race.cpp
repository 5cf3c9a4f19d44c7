/*
 * Drives the running game frame by frame to measure one career level or one bike. A ride first
 * puts the saved progression, the bike and the game mode into the state the level needs, resets
 * the race, and only then seeds the random sources and starts play. From there a scripted pilot
 * steers before each engine frame, and the traffic lanes are read after it to build the car counts
 * and near misses. The functions work on the engine's shared singletons, so the main scene has to
 * be up before a ride, and a ride leaves its changes to the progression in place.
 */
#include "tools/tuning/tuning_race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "engine/app/app.h"
#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "game/core/config/balance_records.h"
#include "game/core/game_config.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/game_category.h"
#include "game/race/game_mode.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/world/manager_traffic.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_generator.h"

namespace game {

namespace {

// Tests the condition before each frame and once more after the last, so a condition met by the
// final frame still counts. With zero frames it is a plain test.
template <class F>
bool StepUntil(F done, int frames, float dt) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    engine::App::Frame(dt);
  }
  return done();
}

// Returned by reference when there is no race data, so it has to outlive the call.
const std::vector<LevelData> kNoLevels;

}  // namespace

// The wait is bounded in simulated time, not wall time: 60 seconds come to 3000 frames at a dt of
// 0.02.
bool BootMainScene(float dt) {
  if (!engine::SceneManager::LoadSceneNow(0)) return false;
  return StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, int(60.f / dt),
                   dt);
}

const std::vector<LevelData>& CareerLevels() {
  const RaceData* data = RaceServices::Get().Data();
  return data ? data->Levels() : kNoLevels;
}

// The last enabled match in the database's iteration order wins, so with unlocks 0, 3 and 8 stored
// in that order, index 5 gives the second bike. An empty string means no match, and the ride then
// skips bike selection.
std::string BikeForLevel(int careerIndex) {
  std::string best;
  if (!GameConfig::Instance()) return best;
  for (auto& [id, info] : GameConfig::Instance()->GetVehicleDatabase().vehicles())
    if (info.enabled && info.levelUnlock <= careerIndex) best = id;
  return best;
}

// A missing manager or progression, or an index out of range, returns the default result with an
// empty level ID. maxSeconds limits the main loop's passes; the frames of a crash pause come on
// top of it.
TuningRaceResult RideCareerLevel(int careerIndex, Autopilot::Skill skill, uint32_t seed, float dt, float maxSeconds) {
  TuningRaceResult r;
  const auto& levels = CareerLevels();
  auto* manager = ManagerGameplay::Instance();
  auto progression = ManagerSave::Instance() ? ManagerSave::Instance()->GetData<ProgressionData>() : nullptr;
  if (!manager || !progression || careerIndex < 0 || careerIndex >= int(levels.size())) return r;
  r.levelID = levels[size_t(careerIndex)].levelID;
  r.objective = levels[size_t(careerIndex)].levelObjective;
  r.objectiveAmount = levels[size_t(careerIndex)].objectiveAmount;

  // The career as a player at this level has it: tutorial done, this level next, its bike.
  GameplayInputController::Instance()->DisablePlayerInput();
  progression->SetFtueCompleted(true);
  // A won career race may have handed the next one to another category (a bonus level).
  manager->SetCurrentGameCategory(std::make_shared<CareerMode>());
  progression->SetLevelIndex(careerIndex);
  // The bonus level due at this index counts as played: the career level is raced.
  progression->SetBonusLevelIndex(careerIndex);
  r.vehicleID = BikeForLevel(careerIndex);
  if (!r.vehicleID.empty()) {
    if (!progression->IsVehicleOwned(r.vehicleID)) progression->AddOwnedVehicle(r.vehicleID);
    // The bike's content pack is on the device, as the garage's preview of it would have left it.
    const VehicleInfo* info =
        GameConfig::Instance() ? GameConfig::Instance()->GetVehicleDatabase().TryGet(r.vehicleID) : nullptr;
    if (info && info->garagePrefabRef.RuntimeKeyIsValid()) {
      auto download = GameConfig::Instance()->CheckAndDownloadPacks({info->garagePrefabRef.Key()});
      StepUntil([&] { return download.IsCompleted(); }, int(30.f / dt), dt);
    }
    progression->SetSelectedVehicleID(r.vehicleID);
    auto select = PlayerController::Instance()->SelectActualVehicle();
    StepUntil([&] { return select.IsCompleted(); }, int(30.f / dt), dt);
  }
  bool reset = false;
  auto task = manager->ResetGameplay([&] { reset = true; });
  if (!StepUntil([&] { return reset; }, int(60.f / dt), dt)) return r;
  engine::App::Frame(dt);
  // The same road and traffic for the same seed: seeded after the reset drew the level's look,
  // before the race lays anything more.
  if (auto* world = WorldGenerator::Instance()) world->random.Seed(seed);
  auto* traffic = ManagerTraffic::Instance();
  // A different seed from the road's keeps the two sequences apart: seed 1 gives 7936. Unsigned
  // arithmetic wraps for large seeds.
  if (traffic) traffic->random.Seed(seed * 7919u + 17u);

  // The race's own draws (the time of day among them) from the seed too, for this race only.
  auto rng = std::make_shared<std::mt19937>(seed);
  auto previousRandom = RaceServices::Get().randomRange;
  // The upper bound is exclusive, so (0, 4) draws 0 to 3. An empty range returns a, because the
  // distribution requires its minimum not to exceed its maximum. The shared pointer lets copies of
  // the lambda advance one generator.
  RaceServices::Get().randomRange = [rng](int a, int b) {
    return b <= a ? a : std::uniform_int_distribution<int>(a, b - 1)(*rng);
  };
  Autopilot pilot(skill);
  auto* rider = PlayerController::Instance();
  auto* bike = VehiclePhysics::Instance();
  manager->StartGameplay(true);
  GameplayInputController::Instance()->EnablePlayerInput();

  const size_t lanes = traffic ? traffic->Lanes().size() : 0;
  r.laneCars.assign(lanes, 0);
  r.laneExpected.assign(lanes, 0.f);
  std::vector<std::unordered_set<const TrafficVehicle*>> seen(lanes), now(lanes);
  std::vector<float> laneFront(lanes, 0.f);
  // Expected cars are counted only for road laid beyond these starting fronts.
  for (size_t i = 0; i < lanes; ++i) laneFront[i] = traffic->Lanes()[i]->CurrentDistance();
  // Cars ahead of the bike's rear, by the bike's box gap when passed.
  std::unordered_set<const TrafficVehicle*> ahead, aheadNow;
  std::unordered_map<const TrafficVehicle*, float> closest;

  int bestValue = 0;
  const int maxFrames = int(maxSeconds / dt);
  for (int frame = 0; frame < maxFrames; ++frame) {
    GameMode* mode = manager->CurrentGameMode();
    // Play is disabled both by the end of the race and by a crash, so win or lose is tested first
    // and anything else is resumed.
    if (!manager->GameplayEnabled()) {
      if (mode && (mode->Win() || mode->Lose())) {
        r.finished = true;
        r.won = mode->Win();
        break;
      }
      // The crash fade, then the race HUD resumes the race.
      for (int i = 0; i < int(1.f / dt); ++i) engine::App::Frame(dt);
      manager->StartGameplay(false);
      continue;
    }
    // The pilot acts before the frame so that the frame runs with its latest input.
    pilot.Step(dt);
    int crashesBefore = rider->crashCount;
    if (std::getenv("TUNING_DEBUG") && frame % int(1.f / dt) == 0)
      std::printf("t=%.1f x=%.2f z=%.1f v=%.1f target=%.2f stick=%.2f brake=%d thr=%d\n", manager->GameTime(),
                  bike->position.x, bike->position.z, bike->speed, pilot.TargetX(), pilot.Stick(), pilot.Braking(),
                  bike->throttle);
    if (std::getenv("TUNING_DEBUG") && frame % int(1.f / dt) == 0 && bike->speed < 20.f && manager->GameTime() > 10.f)
      for (auto& lane : traffic->Lanes())
        for (auto& ref : lane->SpawnedVehicles())
          if (auto* v = ref.get(); v && v->BoxCollider()) {
            engine::Aabb b = CurrentWorldBox(*v->BoxCollider());
            if (b.max.z > bike->position.z - 10.f && b.min.z < bike->position.z + 30.f)
              std::printf("   near x %.2f..%.2f z %.1f..%.1f v %.1f\n", b.min.x, b.max.x, b.min.z, b.max.z, v->Speed());
          }
    engine::App::Frame(dt);
    if (std::getenv("TUNING_DEBUG") && rider->crashCount != crashesBefore) {
      std::printf("crash t=%.1f x=%.2f z=%.1f v=%.1f target=%.2f stick=%.2f brake=%d\n", manager->GameTime(),
                  bike->position.x, bike->position.z, bike->speed, pilot.TargetX(), pilot.Stick(), pilot.Braking());
      for (auto& lane : traffic->Lanes())
        for (auto& ref : lane->SpawnedVehicles())
          if (auto* v = ref.get(); v && v->BoxCollider()) {
            engine::Aabb b = CurrentWorldBox(*v->BoxCollider());
            if (b.max.z > bike->position.z - 10.f && b.min.z < bike->position.z + 30.f)
              std::printf("   car x %.2f..%.2f z %.1f..%.1f v %.1f back %d chg %d\n", b.min.x, b.max.x, b.min.z,
                          b.max.z, v->Speed(), lane->Backwards(), v->ChangingLane());
          }
    }
    if (mode) bestValue = std::max(bestValue, mode->CurrentValue());
    // The per-lane vectors were sized at the start and are indexed by lane, so a changed lane
    // count skips the statistics for this frame.
    if (!traffic || traffic->Lanes().size() != lanes) continue;

    // Cars placed and expected per lane.
    for (size_t i = 0; i < lanes; ++i) {
      const TrafficLane& lane = *traffic->Lanes()[i];
      now[i].clear();
      for (auto& v : lane.SpawnedVehicles())
        if (v) {
          now[i].insert(v.get());
          // A car counts when it was not in this lane's list at the previous look, so one that
          // stays is counted once and one that leaves and returns is counted again.
          if (!seen[i].count(v.get())) ++r.laneCars[i];
        }
      std::swap(seen[i], now[i]);
      float front = lane.CurrentDistance();
      // Only a forward move counts, so no stretch is added twice. A front going from 100 to 110 at
      // density 0.05 adds 0.5 cars.
      if (std::isfinite(front) && front > laneFront[i]) {
        r.laneExpected[i] += (front - laneFront[i]) * lane.Density();
        laneFront[i] = front;
      }
    }

    // Near misses: the side gap to each car while the bike is beside it, counted when passed.
    engine::Aabb bikeBox{bike->position - glm::vec3(0.3f, 0.f, 1.f), bike->position + glm::vec3(0.3f, 1.f, 1.f)};
    if (auto* c = rider->PlayerCollider()) bikeBox = CurrentWorldBox(*c);
    aheadNow.clear();
    for (auto& lane : traffic->Lanes())
      for (auto& ref : lane->SpawnedVehicles()) {
        const TrafficVehicle* v = ref.get();
        if (!v || !v->BoxCollider()) continue;
        engine::Aabb box = CurrentWorldBox(*v->BoxCollider());
        // Wholly behind the bike. Such a car is not put into aheadNow, so its pass is judged in
        // one frame only. Without a recorded gap, meaning it was not beside the bike at the end of
        // any frame, it adds nothing.
        if (box.max.z < bikeBox.min.z) {
          if (ahead.count(v)) {
            auto it = closest.find(v);
            if (it != closest.end() && it->second < kNearMissGap) ++r.nearMisses;
          }
          continue;
        }
        aheadNow.insert(v);
        if (box.min.z < bikeBox.max.z) {
          // The larger difference is the gap on whichever side the car is: a car at 1.0..2.8 and a
          // bike at -0.3..0.3 give max(0.7, -3.1) = 0.7. Overlap in x gives a negative value.
          float gap = std::max(box.min.x - bikeBox.max.x, bikeBox.min.x - box.max.x);
          auto it = closest.find(v);
          if (it == closest.end())
            closest.emplace(v, gap);
          else
            it->second = std::min(it->second, gap);
        }
      }
    // Drops the gaps of cars that were passed or have left the lanes; otherwise a later car at the
    // same address would inherit an old gap. It has to follow the loop above, which still reads
    // them.
    for (auto* v : ahead)
      if (!aheadNow.count(v)) closest.erase(v);
    std::swap(ahead, aheadNow);
  }
  if (GameMode* mode = manager->CurrentGameMode()) {
    // A combo can fall back before the race ends, so its peak is reported: one that reached 12 and
    // ended at 3 gives 12.
    r.objectiveValue = r.objective == "comboChain" ? bestValue : mode->CurrentValue();
    // Catches a race decided by the last allowed frame, after which the loop does not look again.
    if (!r.finished && (mode->Win() || mode->Lose())) {
      r.finished = true;
      r.won = mode->Win();
    }
  }
  r.raceSeconds = manager->GameTime();
  r.distance = bike->position.z;
  r.crashes = rider->crashCount;
  r.overtakes = rider->overtakesDone;
  pilot.Release();
  GameplayInputController::Instance()->DisablePlayerInput();
  engine::App::Frame(dt);
  // Put back after the closing frame, so later draws no longer come from this ride's generator.
  RaceServices::Get().randomRange = previousRandom;
  return r;
}

// Holds the throttle for 60 simulated seconds; the top speed is the speed at the end of that run.
// An unknown ID returns with only the ID filled in.
TuningBikeResult MeasureBike(const std::string& vehicleID, float dt) {
  TuningBikeResult r;
  r.vehicleID = vehicleID;
  const VehicleInfo* info =
      GameConfig::Instance() ? GameConfig::Instance()->GetVehicleDatabase().TryGet(vehicleID) : nullptr;
  if (!info) return r;
  // The bike's physics alone, on an inactive object (so the race's bike stays the only instance):
  // no input source, the pedal held.
  engine::GameObject* go = engine::GameObject::Create("Tuning bike");
  go->SetActive(false);
  auto* physics = go->AddComponent<VehiclePhysics>();
  // Assigning through the base reference copies just the tuning part and leaves the rest of the
  // component as it was created.
  static_cast<VehicleTuning&>(*physics) = info->physicsData;
  physics->maxTorque = info->Torques().empty() ? physics->maxTorque : info->Torques().front();
  float t = 0.f;
  for (int i = 0; i < int(60.f / dt); ++i) {
    physics->throttle = true;
    physics->LongitudinalStep(dt);
    t += dt;
    // A negative time means not reached yet, so only the first crossing is stored: step 200 at a
    // dt of 0.02 gives 4 seconds. A bike that stays below 100 keeps the field's initial value.
    if (r.secondsTo100 < 0.f && physics->speedKmh >= 100.f) r.secondsTo100 = t;
  }
  // Read before the object is destroyed, since the component goes with it.
  r.topSpeedKmh = physics->speedKmh;
  engine::World::DestroyImmediate(go);
  return r;
}

}  // namespace game
