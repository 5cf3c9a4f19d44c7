// Traffic: lane layout, density, the gap sampler, generation during the countdown, the hold on a
// rider far behind, and lane changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "game/core/config/balance_parse.h"
#include "game/core/config/balance_records.h"
#include "game/core/config/zanthar.h"
#include "game/world/manager_traffic.h"
#include "game/world/register_world_types.h"
#include "game/world/world_links.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using testing_support::AddWorldCatalog;
using testing_support::EngineFixture;

class TrafficTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    RegisterWorldTypes();
    AddWorldCatalog();
    difficulty_.traffic = true;
    difficulty_.trafficDensity = {0.04f};
    difficulty_.trafficMinSpeed = 10.f;
    difficulty_.trafficMaxSpeed = 20.f;
    auto& links = WorldLinks::Get();
    links = {};
    links.currentLevelData = [this] { return &level_; };
    links.currentDifficultyData = [this] { return &difficulty_; };
    links.playerInputEnabled = [this] { return input_; };
    rider_ = engine::GameObject::Create("Rider");
    auto* box = rider_->AddComponent<engine::BoxCollider>();
    box->center = {0.f, 0.7f, 0.f};
    box->size = {0.8f, 1.4f, 2.f};
    auto* go = engine::GameObject::Create("Traffic");
    auto data = std::make_shared<TrafficData>();
    data->trafficVehicles = {{"traffic/sedan", ""}, {"traffic/truck", ""}};
    traffic_ = go->AddComponent<ManagerTraffic>();
    traffic_->trafficData = data;
    traffic_->player = rider_;
    traffic_->random.Seed(11);
  }
  void TearDown() override {
    WorldLinks::Get() = {};
    EngineFixture::TearDown();
  }
  // Runs the first frames: the pools fill.
  void BuildPools() {
    ASSERT_TRUE(StepUntil(
        [&] {
          return traffic_->PooledCount(0) == traffic_->PoolSizePerModel() &&
                 traffic_->PooledCount(1) == traffic_->PoolSizePerModel();
        },
        20));
  }
  void Start() {
    traffic_->ResetTraffic();
    traffic_->EnableTraffic();
  }
  static float Rear(TrafficVehicle* v) { return v->BoxCenter().z - v->HalfExtents().z; }

  LevelData level_;
  DifficultyData difficulty_;
  bool input_ = false;
  engine::GameObject* rider_ = nullptr;
  ManagerTraffic* traffic_ = nullptr;
};

// Lane centres are laneWidth apart around x = 0; on two-way roads the left half is oncoming.
TEST_F(TrafficTest, LaneLayout) {
  struct Case {
    int lanes;
    bool twoWays;
    std::vector<float> x;
    std::vector<bool> backwards;
  };
  const Case cases[] = {
      {4, false, {-4.275f, -1.425f, 1.425f, 4.275f}, {false, false, false, false}},
      {4, true, {-4.275f, -1.425f, 1.425f, 4.275f}, {true, true, false, false}},
      {5, true, {-5.7f, -2.85f, 0.f, 2.85f, 5.7f}, {true, true, false, false, false}},
      {1, true, {0.f}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lanes) + (c.twoWays ? " two-way" : " one-way"));
    traffic_->laneCount = c.lanes;
    level_.twoWays = c.twoWays;
    traffic_->ResetTraffic();
    ASSERT_EQ(traffic_->Lanes().size(), size_t(c.lanes));
    for (int i = 0; i < c.lanes; ++i) {
      EXPECT_NEAR(traffic_->Lanes()[size_t(i)]->XPosition(), c.x[size_t(i)], 1e-4f);
      EXPECT_EQ(traffic_->Lanes()[size_t(i)]->Backwards(), c.backwards[size_t(i)]);
    }
    EXPECT_FALSE(traffic_->trafficEnabled);
  }
}

// One or three values: a fixed density; exactly two: a ramp over interpolationTime, which every
// reset starts again.
TEST_F(TrafficTest, DensityRamp) {
  struct Case {
    std::vector<float> density;
    float at;  // seconds of traffic time
    float expected;
  };
  const Case cases[] = {
      {{0.02f}, 5.f, 0.02f},         {{0.01f, 0.03f}, 0.f, 0.01f},        {{0.01f, 0.03f}, 5.f, 0.02f},
      {{0.01f, 0.03f}, 20.f, 0.03f}, {{0.01f, 0.02f, 0.03f}, 5.f, 0.01f},
  };
  difficulty_.interpolationTime = 10.f;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.density.size()) + " values at " + std::to_string(c.at));
    difficulty_.trafficDensity = c.density;
    Start();
    for (float t = 0.f; t < c.at - 1e-3f; t += 0.5f) traffic_->TrafficStep(0.5f);
    traffic_->TrafficStep(0.f);  // reads the density at c.at
    EXPECT_NEAR(traffic_->actualDensity, c.expected, 1e-5f);
    for (auto& lane : traffic_->Lanes()) EXPECT_NEAR(lane->Density(), c.expected / 4.f, 1e-5f);
  }
}

// Gaps are log-normal with mean 1 / density and median 0.923 / density at sigma 0.4; they are
// always finite for a positive density.
TEST_F(TrafficTest, GapSampler) {
  WorldRandom random(3);
  const float density = 0.05f;
  std::vector<float> gaps(200000);
  for (auto& g : gaps) {
    g = TrafficLane::SampleLognormalGap(density, 0.4f, random);
    ASSERT_TRUE(std::isfinite(g) && g > 0.f);
  }
  double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / double(gaps.size());
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  EXPECT_NEAR(mean * density, 1.0, 0.01);
  EXPECT_NEAR(gaps[gaps.size() / 2] * density, 0.923, 0.01);
  EXPECT_TRUE(std::isinf(TrafficLane::SampleLognormalGap(0.f, 0.4f, random)));
}

// During the countdown each lane fills from 100 m to 300 m without moving; vehicles never
// overlap each other, nor the rider's bike, and a refused slot still moves the lane on.
TEST_F(TrafficTest, CountdownFill) {
  BuildPools();
  difficulty_.trafficDensity = {0.3f};  // dense: gaps about as short as a car
  rider_->transform().SetPosition({-1.425f, 0.f, 130.f});
  Start();
  traffic_->TrafficStep(1.f / 60.f);
  std::vector<std::vector<float>> rears;
  for (auto& lane : traffic_->Lanes()) {
    const auto& list = lane->SpawnedVehicles();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(lane->FirstGenerate());
    std::vector<float> r;
    for (size_t i = 0; i < list.size(); ++i) {
      TrafficVehicle* v = list[i].get();
      r.push_back(Rear(v));
      EXPECT_NEAR(v->BoxCenter().x, lane->XPosition(), 1e-3f);
      EXPECT_NEAR(v->BoxCenter().y - v->HalfExtents().y, 0.f, 1e-3f) << "stands on the road";
      EXPECT_GT(Rear(v), 100.f);
      EXPECT_LT(Rear(v), 300.f);
      if (i) {
        EXPECT_GE(Rear(v) - Rear(list[i - 1].get()), 2.f * list[i - 1]->HalfExtents().z - 1e-3f);
      }
      glm::vec3 d = glm::abs(v->BoxCenter() - glm::vec3(-1.425f, 0.7f, 130.f));
      glm::vec3 room = v->HalfExtents() + glm::vec3(0.4f, 0.7f, 1.f);
      EXPECT_FALSE(d.x < room.x && d.y < room.y && d.z < room.z) << "a car on the rider";
    }
    EXPECT_GT(r.back(), 250.f) << "the lane went on past the rider";
    rears.push_back(r);
  }
  int placed = 0;
  for (auto& lane : traffic_->Lanes()) placed += lane->VehicleCount();
  EXPECT_EQ(placed + traffic_->PooledCount(0) + traffic_->PooledCount(1), 2 * traffic_->PoolSizePerModel())
      << "every vehicle is either on a lane or in its pool";
  for (int i = 0; i < 10; ++i) traffic_->TrafficStep(0.1f);
  for (size_t l = 0; l < rears.size(); ++l)
    EXPECT_FLOAT_EQ(Rear(traffic_->Lanes()[l]->SpawnedVehicles()[0].get()), rears[l][0]) << "moved without control";
}

// Forward traffic waits while the rider is more than 250 m behind all of it, and runs again once
// within reach; empty forward lanes do not keep it waiting.
TEST_F(TrafficTest, HoldAndResume) {
  BuildPools();
  input_ = true;
  difficulty_.trafficMinSpeed = difficulty_.trafficMaxSpeed = 10.f;
  Start();
  traffic_->TrafficStep(0.f);
  rider_->transform().SetPosition({0.f, 0.f, -400.f});
  auto rearZ = [&](size_t lane) { return traffic_->Lanes()[lane]->SpawnedVehicles()[0]->transform().position().z; };
  float before = rearZ(0);
  traffic_->TrafficStep(1.f);
  EXPECT_FLOAT_EQ(rearZ(0), before) << "held";
  rider_->transform().SetPosition({0.f, 0.f, before - 200.f});
  traffic_->TrafficStep(1.f);
  EXPECT_NEAR(rearZ(0), before + 10.f, 1e-3f) << "runs again";

  // Two-way road: the forward lanes run dry while the oncoming ones keep vehicles.
  level_.twoWays = true;
  rider_->transform().SetPosition({0.f, 0.f, 0.f});
  Start();
  traffic_->TrafficStep(0.f);
  for (size_t l = 2; l < 4; ++l) {
    auto& lane = *traffic_->Lanes()[l];
    while (lane.VehicleCount() > 0) traffic_->ReturnTrafficVehicle(lane.SpawnedVehicles()[0].get());
    EXPECT_TRUE(lane.FirstGenerate());
  }
  rider_->transform().SetPosition({0.f, 0.f, 200.f});
  traffic_->TrafficStep(0.f);
  EXPECT_GT(traffic_->Lanes()[2]->VehicleCount(), 0) << "an empty forward lane refills";
  EXPECT_GT(traffic_->Lanes()[3]->VehicleCount(), 0);
}

// The lane-change search: which vehicle, whether the side is free, where it goes in.
TEST_F(TrafficTest, LaneChanges) {
  BuildPools();
  difficulty_.trafficDensity = {0.f};
  difficulty_.changeLaneEnabled = true;
  difficulty_.changeLaneMinDistance = 20.f;
  difficulty_.changeLaneMaxDistance = 100.f;
  difficulty_.timeToChangeLane = 1.5f;
  difficulty_.changeLaneCooldown = 1.f;
  traffic_->laneCount = 3;
  struct Car {
    int lane;
    float z;
  };
  struct Case {
    const char* name;
    std::vector<Car> cars;  // the first is the candidate (lane 1); each lane's list in z order
    float riderX;
    int toLane;  // -1: stays
    int atIndex;
  };
  const float w = 2.85f;
  const Case cases[] = {
      {"free left, rider left", {{1, 50.f}, {1, 200.f}}, -w, 0, 0},
      {"free right, rider right", {{1, 50.f}, {1, 200.f}}, w, 2, 0},
      {"rider straight behind", {{1, 50.f}, {1, 200.f}}, 0.f, -1, 0},
      {"left blocked", {{1, 50.f}, {1, 200.f}, {0, 54.f}}, -w, -1, 0},
      {"insertion after the cars behind", {{1, 50.f}, {1, 200.f}, {0, 5.f}, {0, 12.f}, {0, 150.f}}, -w, 0, 2},
      {"frontmost never changes", {{1, 50.f}}, -w, -1, 0},
      {"too far ahead", {{1, 150.f}, {1, 200.f}}, -w, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    std::vector<TrafficVehicle*> cars;
    for (auto& car : c.cars) {
      TrafficVehicle* v = traffic_->GetRandomTrafficVehicle();
      ASSERT_TRUE(v);
      v->Init(15.f);
      auto& lane = *traffic_->Lanes()[size_t(car.lane)];
      v->transform().SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
      v->transform().SetPosition(glm::vec3(lane.XPosition(), 0.f, car.z) + v->BoundsRelativePosition());
      lane.AddVehicle(v, lane.VehicleCount());
      cars.push_back(v);
    }
    rider_->transform().SetPosition({c.riderX, 0.f, 0.f});
    traffic_->LaneChangeCheck(*rider_);
    TrafficVehicle* v = cars[0];
    if (c.toLane < 0) {
      EXPECT_FALSE(v->ChangingLane());
      EXPECT_EQ(traffic_->Lanes()[1]->SpawnedVehicles()[0].get(), v);
    } else {
      EXPECT_TRUE(v->ChangingLane());
      const auto& list = traffic_->Lanes()[size_t(c.toLane)]->SpawnedVehicles();
      ASSERT_GT(list.size(), size_t(c.atIndex));
      EXPECT_EQ(list[size_t(c.atIndex)].get(), v);
      EXPECT_NE(traffic_->Lanes()[1]->SpawnedVehicles()[0].get(), v);
    }
  }

  // Two-way roads never change lanes, whatever the timer.
  level_.twoWays = true;
  difficulty_.trafficDensity = {0.1f};
  input_ = true;
  rider_->transform().SetPosition({-w, 0.f, 0.f});
  Start();
  for (int i = 0; i < 30; ++i) traffic_->TrafficStep(0.5f);
  for (auto& lane : traffic_->Lanes())
    for (auto& v : lane->SpawnedVehicles()) EXPECT_FALSE(v->ChangingLane());
}

// A model whose pool is empty is never drawn, and with every pool empty nothing is placed.
TEST_F(TrafficTest, EmptyPools) {
  Start();
  EXPECT_EQ(traffic_->GetRandomTrafficVehicle(), nullptr);  // not built yet
  traffic_->TrafficStep(0.f);
  for (auto& lane : traffic_->Lanes()) EXPECT_EQ(lane->VehicleCount(), 0);
  traffic_->DisableTraffic();
  BuildPools();
  std::vector<TrafficVehicle*> taken;
  while (TrafficVehicle* v = traffic_->GetRandomTrafficVehicle()) taken.push_back(v);
  EXPECT_EQ(int(taken.size()), 2 * traffic_->PoolSizePerModel());
  traffic_->ReturnTrafficVehicle(taken[0]);
  traffic_->ReturnTrafficVehicle(taken[0]);
  EXPECT_TRUE(log_.Contains("Trying to return a traffic vehicle that is not registered in the pools!"));
  EXPECT_EQ(traffic_->GetRandomTrafficVehicle(), taken[0]);
}

// A lane with no vehicle to place stays where it is, whether the pools are still being built or
// every vehicle is in use, and fills that stretch as soon as vehicles are there: it never skips
// ahead over empty road.
TEST_F(TrafficTest, NoVehicleNoSkip) {
  const float init = traffic_->initDistance;
  auto expectWaiting = [&](const char* why) {
    SCOPED_TRACE(why);
    for (auto& lane : traffic_->Lanes()) {
      EXPECT_EQ(lane->VehicleCount(), 0);
      EXPECT_FLOAT_EQ(lane->CurrentDistance(), init);
      EXPECT_FALSE(lane->FirstGenerate());
    }
  };
  auto expectFilledFromTheStart = [&] {
    for (auto& lane : traffic_->Lanes()) {
      ASSERT_GT(lane->VehicleCount(), 0);
      EXPECT_LT(Rear(lane->SpawnedVehicles()[0].get()), init + traffic_->generationDistance);
    }
  };
  difficulty_.trafficDensity = {0.2f};  // a vehicle every 20 m of a lane
  // The pools are still loading: the trucks arrive some frames after the sedans. The manager's
  // own frame runs the traffic.
  engine::Content::SetTestDelay("traffic/truck", 5);
  Start();
  Step(3);
  ASSERT_GT(traffic_->PooledCount(0), 0);
  ASSERT_EQ(traffic_->PooledCount(1), 0);
  EXPECT_FALSE(traffic_->PoolsReady());
  expectWaiting("pools loading");
  ASSERT_TRUE(StepUntil([&] { return traffic_->PoolsReady(); }, 20));
  Step();
  expectFilledFromTheStart();

  // Every vehicle in use.
  Start();
  std::vector<TrafficVehicle*> taken;
  while (TrafficVehicle* v = traffic_->GetRandomTrafficVehicle()) taken.push_back(v);
  Step(10);
  expectWaiting("every vehicle in use");
  for (auto* v : taken) traffic_->ReturnTrafficVehicle(v);
  Step();
  expectFilledFromTheStart();
}

// A ride at every difficulty of the shipped balance data, at its density (the ramp's end where it
// ramps), the rider at 40 m/s for 2.5 km: every lane gets at least a third of the cars its density
// asks for over the road it laid, sparse lanes too (a lane whose first gap is longer than one
// generation pass still places that car instead of drawing again).
TEST_F(TrafficTest, EveryLaneFillsAtItsDensity) {
  auto data = LoadAsset<Zanthar>("baseline");
  ASSERT_TRUE(data);
  BuildPools();
  input_ = true;
  // Every difficulty with traffic, and the old easy density (a car per 333 m of a lane, more than
  // one generation pass), which left lanes empty.
  std::vector<DifficultyData> rides;
  for (size_t row = 0; row < data->difficulty_export.size(); ++row) {
    DifficultyData d = BalanceParse::ToDifficultyData(
        data->difficulty_export[row], {"baseline", "difficulty_export", BalanceParse::SheetRow(row), ""});
    if (d.traffic && !d.trafficDensity.empty() && d.trafficDensity.back() > 0.f) rides.push_back(d);
  }
  EXPECT_GE(rides.size(), 5u) << "every difficulty with traffic is ridden";
  DifficultyData sparse = difficulty_;
  sparse.difficultyID = "sparse";
  sparse.trafficDensity = {0.012f};
  rides.push_back(sparse);
  for (const DifficultyData& d : rides) {
    SCOPED_TRACE(d.difficultyID);
    difficulty_ = d;
    difficulty_.trafficDensity = {d.trafficDensity.back()};
    difficulty_.changeLaneEnabled = false;
    rider_->transform().SetPosition({0.f, 0.f, 0.f});
    Start();
    const size_t lanes = traffic_->Lanes().size();
    std::vector<std::vector<TrafficVehicle*>> seen(lanes);
    std::vector<int> placed(lanes, 0);
    const float start = traffic_->initDistance;
    for (float z = 0.f; z < 2500.f; z += 40.f / 30.f) {
      rider_->transform().SetPosition({0.f, 0.f, z});
      traffic_->TrafficStep(1.f / 30.f);
      for (size_t i = 0; i < lanes; ++i) {
        std::vector<TrafficVehicle*> now;
        for (auto& v : traffic_->Lanes()[i]->SpawnedVehicles())
          if (v) {
            now.push_back(v.get());
            if (std::find(seen[i].begin(), seen[i].end(), v.get()) == seen[i].end()) ++placed[i];
          }
        seen[i] = std::move(now);
      }
    }
    for (size_t i = 0; i < lanes; ++i) {
      const TrafficLane& lane = *traffic_->Lanes()[i];
      const float expected = (lane.CurrentDistance() - start) * lane.Density();
      EXPECT_GT(expected, 6.f) << "lane " << i;
      EXPECT_GE(float(placed[i]), expected / 3.f) << "lane " << i << " placed " << placed[i];
    }
  }
}

}  // namespace
