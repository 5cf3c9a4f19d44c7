// One traffic vehicle: the front check, the lane change and its indicators, the shade, the paint,
// the pool it belongs to.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "game/core/config/balance_records.h"
#include "game/world/manager_traffic.h"
#include "game/world/register_world_types.h"
#include "game/world/traffic_pool.h"
#include "game/world/world_links.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using testing_support::EngineFixture;

// Stands in for the player's bike physics.
struct FakeBike : engine::Component {};

class TrafficVehicleTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    RegisterWorldTypes();
    testing_support::AddWorldCatalog();
    engine::Physics::autoSyncTransforms = true;
    auto& links = WorldLinks::Get();
    links = {};
    links.playerVehicleOf = [](const engine::Collider& c) -> engine::GameObject* {
      auto* b = c.gameObject()->GetComponentInParent<FakeBike>();
      return b ? b->gameObject() : nullptr;
    };
    links.paintMesh = [this](engine::GameObject&, Color32 c) { painted_.push_back(c); };
    auto* go = engine::GameObject::Create("Traffic");
    data_ = std::make_shared<TrafficData>();
    data_->trafficVehicles = {{"traffic/sedan", ""}};
    traffic_ = go->AddComponent<ManagerTraffic>();
    traffic_->trafficData = data_;
    traffic_->generationDistance = 10.f;
    traffic_->playerMinOffset = 10.f;  // 3 vehicles
    ASSERT_TRUE(StepUntil([&] { return traffic_->PooledCount(0) == 3; }, 20));
  }
  void TearDown() override {
    engine::Physics::autoSyncTransforms = false;
    WorldLinks::Get() = {};
    EngineFixture::TearDown();
  }
  // A vehicle from the pool whose box has its rear at z, on x = 0, facing +z or turned.
  TrafficVehicle* Place(float rearZ, float speed, bool turned = false) {
    TrafficVehicle* v = traffic_->GetRandomTrafficVehicle();
    glm::quat r = turned ? glm::angleAxis(glm::radians(180.f), glm::vec3(0, 1, 0)) : glm::quat(1, 0, 0, 0);
    glm::vec3 e = v->HalfExtents();
    v->transform().SetRotation(r);
    v->transform().SetPosition(glm::vec3(0.f, e.y, rearZ + e.z) + r * v->BoundsRelativePosition());
    v->Init(speed);
    return v;
  }
  engine::GameObject* Bike(float rearZ, bool oncoming) {
    auto* go = engine::GameObject::Create("Bike");
    go->AddComponent<FakeBike>();
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->center = {0.f, 0.7f, 1.f};
    box->size = {0.8f, 1.4f, 2.f};
    go->transform().SetPosition({0.f, 0.f, rearZ + (oncoming ? 2.f : 0.f)});
    if (oncoming) go->transform().SetRotation(glm::angleAxis(glm::radians(180.f), glm::vec3(0, 1, 0)));
    return go;
  }

  std::shared_ptr<TrafficData> data_;
  ManagerTraffic* traffic_ = nullptr;
  std::vector<Color32> painted_;
};

// What a vehicle does about what lies within 2 m of its front, nearest first.
TEST_F(TrafficVehicleTest, FrontCheck) {
  struct Case {
    const char* name;
    float carGap;   // gap to a slower car ahead; < 0: none
    float bikeGap;  // gap to the bike ahead; < 0: none
    bool oncomingBike;
    bool returned;
    float speed;
  };
  const Case cases[] = {
      {"same-direction bike", -1.f, 0.5f, false, true, 20.f},
      {"oncoming bike", -1.f, 0.5f, true, false, 20.f},
      {"slower car", 0.5f, -1.f, false, false, 10.f},
      {"car nearer than the bike", 0.3f, 1.5f, false, false, 10.f},
      {"bike nearer than the car", 1.5f, 0.3f, false, true, 20.f},
      {"nothing within 2 m", 2.5f, -1.f, false, false, 20.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficVehicle* v = Place(0.f, 20.f);
    float front = 2.f * v->HalfExtents().z;
    TrafficVehicle* car = nullptr;
    engine::GameObject* bike = nullptr;
    if (c.carGap >= 0.f) car = Place(front + c.carGap, 10.f);
    if (c.bikeGap >= 0.f) bike = Bike(front + c.bikeGap, c.oncomingBike);
    v->UpdateVehicle(0.f);
    EXPECT_EQ(!v->inUse, c.returned);
    EXPECT_EQ(!v->gameObject()->activeSelf(), c.returned);
    EXPECT_FLOAT_EQ(v->Speed(), c.speed);
    if (c.carGap >= 0.f && c.carGap < 2.f && !c.returned) {
      traffic_->ReturnTrafficVehicle(car);
      car = nullptr;
      v->UpdateVehicle(0.f);
      EXPECT_FLOAT_EQ(v->Speed(), 10.f) << "the slower speed is kept";
    }
    if (v->inUse) traffic_->ReturnTrafficVehicle(v);
    if (car) traffic_->ReturnTrafficVehicle(car);
    if (bike) engine::World::DestroyImmediate(bike);
  }
}

// A 1.5 s change in 0.25 s steps: smoothstep x, the indicator on the first half of each second,
// then the snap with both indicators off; a 0 s change snaps at once; placing a vehicle again
// ends a change left over from its last trip.
TEST_F(TrafficVehicleTest, LaneChange) {
  TrafficVehicle* v = Place(0.f, 0.f);
  const float x0 = v->transform().position().x;
  v->ChangeLane(2.85f, 1.5f);
  // (timer at the start of the step, indicator on)
  const std::pair<float, bool> steps[] = {{0.f, true},    {0.25f, true}, {0.5f, true},
                                          {0.75f, false}, {1.f, true},   {1.25f, true}};
  for (auto [t, on] : steps) {
    SCOPED_TRACE(t);
    v->UpdateVehicle(0.25f);
    float s = t / 1.5f;
    EXPECT_NEAR(v->transform().position().x, x0 + 2.85f * s * s * (3.f - 2.f * s), 1e-4f);
    EXPECT_EQ(v->rightBlinker->activeSelf(), on);
    EXPECT_FALSE(v->leftBlinker->activeSelf());
    EXPECT_TRUE(v->ChangingLane());
  }
  v->UpdateVehicle(0.25f);
  EXPECT_NEAR(v->transform().position().x, x0 + 2.85f, 1e-5f);
  EXPECT_FALSE(v->ChangingLane());
  EXPECT_FALSE(v->rightBlinker->activeSelf());

  v->ChangeLane(-2.85f, 0.f);
  v->UpdateVehicle(0.1f);
  EXPECT_NEAR(v->transform().position().x, x0, 1e-5f);
  EXPECT_FALSE(v->ChangingLane());

  v->ChangeLane(2.85f, 1.5f);
  v->UpdateVehicle(0.25f);
  EXPECT_TRUE(v->rightBlinker->activeSelf());
  traffic_->ReturnTrafficVehicle(v);
  v = Place(0.f, 0.f);
  EXPECT_FALSE(v->ChangingLane());
  EXPECT_FALSE(v->rightBlinker->activeSelf());
  float x = v->transform().position().x;
  v->UpdateVehicle(0.25f);
  EXPECT_FLOAT_EQ(v->transform().position().x, x) << "no slide towards an old lane";
}

// Under an overpass the vehicle darkens over about its own length's travel time, and brightens
// again once out.
TEST_F(TrafficVehicleTest, ShadeEases) {
  WorldLinks::Get().sunForward = [] { return std::optional<glm::vec3>(glm::vec3(0.f, -1.f, 0.f)); };
  auto* roof = engine::GameObject::Create("Overpass");
  auto* box = roof->AddComponent<engine::BoxCollider>();
  box->center = {0.f, 10.f, 0.f};
  box->size = {20.f, 1.f, 40.f};
  TrafficVehicle* v = Place(-5.f, 0.f);
  v->Init(2.f * v->HalfExtents().z);  // shade time 1 s; it stays under the 40 m overpass
  EXPECT_FLOAT_EQ(v->TimeToShadow(), 1.f);
  float expected = 1.f;
  for (int i = 0; i < 3; ++i) {
    v->UpdateVehicle(0.25f);
    expected *= 0.75f;
    EXPECT_NEAR(v->LightExposure(), expected, 1e-5f);
  }
  engine::World::DestroyImmediate(roof);
  v->UpdateVehicle(0.25f);
  EXPECT_NEAR(v->LightExposure(), expected + (1.f - expected) * 0.25f, 1e-5f);
}

// Paint: an empty pool paints white once; drawing the colour already worn writes nothing.
TEST_F(TrafficVehicleTest, Paint) {
  TrafficVehicle* v = Place(0.f, 10.f);
  EXPECT_EQ(v->LastAssignedColor(), Color32::White());
  EXPECT_EQ(v->PaintCount(), 1);
  EXPECT_EQ(painted_.size(), v->meshesToPaint.size());
  v->Init(12.f);
  EXPECT_EQ(v->PaintCount(), 1);

  data_->trafficColorPool = {Color32{200, 10, 10, 255}};
  v->Init(12.f);
  v->Init(12.f);
  EXPECT_EQ(v->PaintCount(), 2);
  EXPECT_EQ(v->LastAssignedColor(), (Color32{200, 10, 10, 255}));
}

// A vehicle is handed its pool: it goes back to the pool that made it and wears that pool's
// colours, whatever other traffic there is, and no other pool takes it.
TEST_F(TrafficVehicleTest, AVehicleGoesBackToThePoolThatMadeItAndWearsItsColours) {
  const Color32 green{10, 200, 10, 255};
  auto otherData = std::make_shared<TrafficData>();
  otherData->trafficVehicles = data_->trafficVehicles;
  otherData->trafficColorPool = {green};
  auto* holder = engine::GameObject::Create("OtherTraffic");
  WorldRandom random(5);
  TrafficPool pool(random);
  pool.Build(otherData, &holder->transform(), 1);
  ASSERT_TRUE(StepUntil([&] { return pool.Ready(); }, 20));
  int toPool = 0, toManager = 0;
  auto poolSub = pool.VehicleReturned.Subscribe([&](TrafficVehicle*) { ++toPool; });
  auto managerSub = traffic_->TrafficVehicleReturned.Subscribe([&](TrafficVehicle*) { ++toManager; });

  TrafficVehicle* v = pool.Take();
  ASSERT_TRUE(v);
  ASSERT_EQ(v->pool, &pool);
  v->transform().SetPosition(glm::vec3(0.f, v->HalfExtents().y, v->HalfExtents().z) + v->BoundsRelativePosition());
  v->Init(20.f);
  EXPECT_EQ(v->LastAssignedColor(), green);
  auto* bike = Bike(2.f * v->HalfExtents().z + 0.5f, false);
  v->UpdateVehicle(0.f);
  EXPECT_FALSE(v->inUse);
  EXPECT_EQ(pool.PooledCount(0), 1);
  EXPECT_EQ(traffic_->PooledCount(0), 3);
  EXPECT_EQ(toPool, 1);
  EXPECT_EQ(toManager, 0);

  ASSERT_EQ(pool.Take(), v);
  traffic_->ReturnTrafficVehicle(v);
  EXPECT_TRUE(log_.Contains("Trying to return a traffic vehicle that is not registered in the pools!"));
  EXPECT_TRUE(v->inUse) << "another pool does not take it";
  EXPECT_EQ(traffic_->PooledCount(0), 3);

  pool.Release();
  EXPECT_EQ(v->pool, nullptr) << "a released pool is forgotten by its vehicles";
  engine::World::DestroyImmediate(bike);
}

// Wheels turn forwards on the left and mirrored on the right.
TEST_F(TrafficVehicleTest, WheelsSpin) {
  TrafficVehicle* v = Place(0.f, 5.f);
  ASSERT_EQ(v->wheels.size(), 4u);
  v->UpdateVehicle(0.1f);
  float degrees = 5.f * TrafficVehicle::kWheelDegreesPerMetre * 0.1f;
  for (auto& w : v->wheels) {
    float angle = glm::degrees(glm::angle(w->transform().localRotation));
    glm::vec3 axis = glm::axis(w->transform().localRotation);
    EXPECT_NEAR(angle, degrees, 1e-2f);
    float sign = w->transform().position().x > v->transform().position().x ? -1.f : 1.f;
    EXPECT_NEAR(axis.x, sign, 1e-4f) << w->name;
  }
}

// A lane puts a vehicle's body on its own centre line whatever the pools' parent object's
// placement: forward lanes facing +z, oncoming ones turned, never mirrored across the road.
TEST_F(TrafficVehicleTest, LanesPlaceVehiclesOnTheirCentreLine) {
  LevelData level;
  level.twoWays = true;
  DifficultyData difficulty;
  difficulty.traffic = true;
  difficulty.trafficDensity = {4000.f};  // one vehicle per lane and pass
  difficulty.trafficMinSpeed = difficulty.trafficMaxSpeed = 10.f;
  auto& links = WorldLinks::Get();
  links.currentLevelData = [&] { return &level; };
  links.currentDifficultyData = [&] { return &difficulty; };
  auto* rider = engine::GameObject::Create("Rider");
  rider->transform().SetPosition({40.f, 0.f, 95.f});  // well off the road
  traffic_->player = rider;
  traffic_->laneCount = 3;  // one vehicle each
  traffic_->generationDistance = 1.f;
  // The pooled vehicles are children of the manager's object: move and turn it.
  traffic_->transform().SetPosition({8.55f, 0.5f, -30.f});
  traffic_->transform().SetRotation(glm::angleAxis(glm::radians(180.f), glm::vec3(0, 1, 0)));
  traffic_->ResetTraffic();
  traffic_->EnableTraffic();
  traffic_->TrafficStep(1.f / 60.f);
  ASSERT_EQ(traffic_->Lanes().size(), 3u);
  for (auto& lane : traffic_->Lanes()) {
    SCOPED_TRACE(lane->XPosition());
    ASSERT_EQ(lane->VehicleCount(), 1);
    TrafficVehicle* v = lane->SpawnedVehicles()[0].get();
    ASSERT_TRUE(v->BoxCollider());
    engine::Aabb body = CurrentWorldBox(*v->BoxCollider());
    EXPECT_NEAR(body.center().x, lane->XPosition(), 1e-3f);
    EXPECT_NEAR(body.min.y, 0.f, 1e-3f) << "on the road";
    EXPECT_NEAR(v->BoxCenter().x, lane->XPosition(), 1e-3f);
    EXPECT_NEAR(v->transform().forward().z, lane->Backwards() ? -1.f : 1.f, 1e-4f);
  }
  EXPECT_TRUE(traffic_->Lanes()[0]->Backwards());
  EXPECT_FALSE(traffic_->Lanes()[2]->Backwards());
}

}  // namespace
