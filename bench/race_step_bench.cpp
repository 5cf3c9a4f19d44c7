// The race's per-frame cost on the rider's side: one physics step of the bike, one read of the
// rider's controls and one step of each game mode.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "game/race/combo_logic.h"
#include "game/race/game_modes.h"
#include "game/race/vehicle_physics.h"

using namespace game;

namespace {

// Controls that change every frame, the way a player's do.
struct SweepInput : VehicleInputSource {
  // Only Accelerate advances the counter, so a reader has to call it once per frame for the other
  // two controls to change. Throttle is off on every 64th read, brake is on at every 128th (read
  // 128 gives no throttle and full brake), and the steering changes side every 256.
  mutable int frame = 0;
  bool Accelerate() const override { return (++frame & 63) != 0; }
  bool Brake() const override { return (frame & 127) == 0; }
  float LateralMovement() const override { return (frame & 256) ? 0.7f : -0.7f; }
};

struct Race : RaceEvents {
  engine::Event<> reset, resurrect;
  engine::Event<bool> status;
  engine::Event<>& GameReset() override { return reset; }
  engine::Event<>& PlayerResurrect() override { return resurrect; }
  engine::Event<bool>& GameplayStatusChange() override { return status; }
};

struct Rider : RiderEvents {
  engine::Event<> left, right, checkpoint, crash, booster;
  float z = 0.f;
  engine::Event<>& OvertakeLeft() override { return left; }
  engine::Event<>& OvertakeRight() override { return right; }
  engine::Event<>& OnCheckpointReached() override { return checkpoint; }
  engine::Event<>& VehicleCrash() override { return crash; }
  glm::vec3 Position() const override { return glm::vec3(0.f, 0.f, z); }
  engine::Event<>* BoosterOnActivate() override { return &booster; }
};

// The bike gets a pointer to the caller's input, so that input must outlive the bike's ticks.
// Curve and rpm values are set before the world update, so they are in place when Start runs.
VehiclePhysics* MakeBike(const VehicleInputSource* input) {
  auto* go = engine::GameObject::Create("Rig");
  auto* bike = go->AddComponent<VehiclePhysics>();
  bike->SetInputSource(input);
  bike->torqueCurve =
      engine::AnimationCurve({{0.f, 0.35f, 0.f, 1.6f}, {0.7f, 1.f, 0.f, 0.f}, {1.f, 0.11f, -3.9f, 0.f}});
  bike->rpmAtMaxPower = 6300.f;
  bike->rpmAtMaxTorque = 3900.f;
  engine::World::Update();  // Start
  bike->EnableVehicle(false);
  return bike;
}

void BM_PhysicsStep(benchmark::State& state) {
  SweepInput input;
  VehiclePhysics* bike = MakeBike(&input);
  for (auto _ : state) {
    // Tick takes no time step, so the frame length is set through the engine's clock first.
    engine::Time::BeginFrame(1.f / 60.f, 0.0);
    bike->Tick();
    benchmark::DoNotOptimize(bike->position);
  }
  // The benchmark library may call this function several times while it settles on an iteration
  // count; clearing the world stops bikes from piling up between calls.
  engine::World::Clear();
}
BENCHMARK(BM_PhysicsStep);

void BM_InputRead(benchmark::State& state) {
  SweepInput input;
  // Reading through the base pointer keeps the calls on the interface the bike uses.
  const VehicleInputSource* source = &input;
  for (auto _ : state) {
    bool a = source->Accelerate(), b = source->Brake();
    float l = source->LateralMovement();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_InputRead);

LevelData Level(const char* objective, int length, int goal) {
  LevelData l;
  l.levelID = objective;
  l.levelObjective = objective;
  l.levelLength = length;
  l.objectiveAmount = goal;
  l.timeToComplete = 1e9f;
  return l;
}

// Mode 0..5: TimeTrial, Checkpoint, Overtakes, ComboChain, Bonus, League; the rider rides at
// 300 km/h (1.39 m per frame) and overtakes every 30 frames.
void BM_ModeStep(benchmark::State& state) {
  // Declared before the links, combo and mode that point to them, so they are destroyed last.
  Race race;
  Rider rider;
  GameModeLinks links;
  links.race = &race;
  links.rider = &rider;
  links.league.bonusDistanceCurrency = 10;
  links.league.bonusDistanceAmount = 500;
  DifficultyData difficulty;
  TemplateSpawner trigger = [] { return engine::GameObject::Create("Trigger"); };
  TemplateSpawner coin = [] {
    auto* go = engine::GameObject::Create("Coin");
    go->AddComponent<BonusCoin>();
    return go;
  };
  auto combo = std::make_shared<ComboLogic>(&rider, 5.f, &race);
  std::unique_ptr<GameMode> mode;
  switch (state.range(0)) {
    case 0:
      mode = std::make_unique<TimeTrial>(Level("timeTrial", 1 << 30, 0), difficulty, trigger, links);
      break;
    case 1:
      mode = std::make_unique<Checkpoint>(Level("checkpoints", 1 << 30, 6), difficulty, trigger, trigger, links);
      break;
    case 2:
      // At one overtake per 30 frames, a goal of 1 << 30 would take some 32 billion frames, so the
      // goal is not met during a run.
      mode = std::make_unique<Overtakes>(Level("overtaking", 1 << 30, 1 << 30), difficulty, links);
      break;
    case 3:
      mode = std::make_unique<ComboChain>(Level("comboChain", 1 << 30, 1 << 30), difficulty, combo, links);
      break;
    case 4: {
      BonusLevelData bonus;
      // Assigns the LevelData part alone; the coin fields belong to BonusLevelData and are set
      // separately.
      static_cast<LevelData&>(bonus) = Level("bonus", 999999, 0);
      bonus.coinDensity = 0.1f;
      bonus.coinValue = 1;
      mode = std::make_unique<Bonus>(bonus, difficulty, coin, 5.f, links);
      break;
    }
    default:
      mode = std::make_unique<League>(Level("league", 999999, 0), links);
      break;
  }
  state.SetLabel(mode->ClassName());
  int frame = 0;
  for (auto _ : state) {
    rider.z += 1.39f;
    if (++frame % 30 == 0) rider.right.Raise();
    // Stepped for every mode, so each figure includes the combo's cost, not just ComboChain's. The
    // rider's move and overtake come first, so both updates see this frame's state.
    combo->Update(1.f / 60.f);
    mode->UpdateGameMode(1.f / 60.f);
    benchmark::DoNotOptimize(mode->CurrentValue());
    if (rider.z > 900000.f) rider.z = 0.f;  // stay inside the bonus road
  }
  // The mode is torn down while the world's objects and the race and rider events still exist.
  mode->Destroy();
  engine::World::Clear();
}
BENCHMARK(BM_ModeStep)->DenseRange(0, 5);

}  // namespace

BENCHMARK_MAIN();
