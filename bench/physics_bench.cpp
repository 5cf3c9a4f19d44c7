// Physics queries at race load: a few hundred traffic boxes on four lanes, road pieces under
// them, every vehicle moving each frame and casting its front ray (2 m) and its shade ray
// (750 m towards the sun), plus the rider's two side rays.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"

namespace {

using engine::BoxCollider;
using engine::GameObject;
using engine::Physics;
using engine::QueryTriggerInteraction;

struct Scene {
  std::vector<GameObject*> cars;
  explicit Scene(int carCount) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(0.f, 1500.f);
    for (int i = 0; i < carCount; ++i) {
      GameObject* go = GameObject::Create("Car");
      go->transform().localPosition = {(float(i % 4) - 1.5f) * 2.85f, 0.75f, along(rng)};
      auto* c = go->AddComponent<BoxCollider>();
      c->size = {1.9f, 1.5f, 4.3f};
      c->isTrigger = (i % 2) == 0;
      cars.push_back(go);
    }
    for (int i = 0; i < 30; ++i) {  // road pieces, 50 m each
      GameObject* go = GameObject::Create("Road");
      go->transform().localPosition = {0.f, -0.5f, 25.f + 50.f * float(i)};
      go->AddComponent<BoxCollider>()->size = {14.f, 1.f, 50.f};
    }
    Physics::Step();
  }
  ~Scene() { engine::World::Clear(); }
};

const glm::vec3 kToSun = glm::normalize(glm::vec3(0.3f, 0.8f, -0.5f));

void CastFrame(Scene& s, std::vector<engine::RaycastHit>& hits, int64_t& casts) {
  for (GameObject* car : s.cars) {
    glm::vec3 p = car->transform().localPosition;
    Physics::RaycastAll(p + glm::vec3(0, 0.25f, 2.16f), {0, 0, 1}, 2.f, Physics::kAllLayers,
                        QueryTriggerInteraction::Collide, hits, 5);
    benchmark::DoNotOptimize(hits.data());
    Physics::RaycastAll(p, kToSun, 750.f, Physics::kAllLayers, QueryTriggerInteraction::UseGlobal, hits, 5);
    benchmark::DoNotOptimize(hits.data());
    casts += 2;
  }
  for (float side : {-1.f, 1.f}) {
    Physics::RaycastAll({0, 1.f, 700.f}, {side, 0, 0}, 15.f, Physics::kAllLayers, QueryTriggerInteraction::Collide,
                        hits, 6);
    ++casts;
  }
}

// Casts only: nothing moves.
void BM_CastsStatic(benchmark::State& state) {
  Scene s(int(state.range(0)));
  std::vector<engine::RaycastHit> hits;
  hits.reserve(8);
  int64_t casts = 0;
  for (auto _ : state) CastFrame(s, hits, casts);
  state.SetItemsProcessed(casts);
  state.counters["casts/frame"] = double(casts) / double(state.iterations());
}
BENCHMARK(BM_CastsStatic)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

// A whole frame: every car moves, the trigger step runs, then every car casts.
void BM_MovingFrame(benchmark::State& state) {
  Scene s(int(state.range(0)));
  std::vector<engine::RaycastHit> hits;
  hits.reserve(8);
  int64_t casts = 0;
  float dz = 0.4f;
  for (auto _ : state) {
    for (GameObject* car : s.cars) {
      auto& t = car->transform().localPosition;
      t.z += dz;
      if (t.z > 1500.f) t.z -= 1500.f;
    }
    Physics::Step();
    CastFrame(s, hits, casts);
  }
  state.SetItemsProcessed(casts);
}
BENCHMARK(BM_MovingFrame)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

// The trigger step alone with everything moving.
void BM_TriggerStep(benchmark::State& state) {
  Scene s(int(state.range(0)));
  for (auto _ : state) {
    for (GameObject* car : s.cars) car->transform().localPosition.z += 0.4f;
    Physics::Step();
  }
}
BENCHMARK(BM_TriggerStep)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
