// Physics queries: ray casts against box colliders (order, limits, masks, triggers, rotation,
// the spatial grid under movement) and trigger enters between moving boxes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/physics/physics.h"
#include "tests/support/engine_fixture.h"

using engine::BoxCollider;
using engine::Collider;
using engine::Component;
using engine::GameObject;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::RaycastHit;
using engine::Ref;

namespace {

// Records the colliders it was told about.
class EnterLog : public Component {
 public:
  std::vector<std::string> entered;
  std::function<void(EnterLog&, Collider&)> onEnter;
  void OnTriggerEnter(Collider& other) override {
    entered.push_back(other.gameObject()->name);
    if (onEnter) onEnter(*this, other);
  }
};

class PhysicsTest : public testing_support::EngineFixture {
 protected:
  void TearDown() override {
    Physics::queriesHitTriggers = true;
    Physics::SetCellSize(8.f);
    EngineFixture::TearDown();
  }

  BoxCollider* Box(const std::string& name, glm::vec3 pos, glm::vec3 size = glm::vec3(1.f), bool trigger = false,
                   int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->layer = layer;
    go->transform().localPosition = pos;
    auto* c = go->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }

  // One frame as the game runs it: Update, then the trigger step (part of the frame loop).
  void Frame() { Step(1); }

  std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.collider->gameObject()->name);
    return out;
  }

  std::vector<RaycastHit> hits_;
};

using Names_ = std::vector<std::string>;

TEST_F(PhysicsTest, RaycastAllSortsByDistanceAndHonoursLimitsMasksAndTriggers) {
  // Made out of order so grid and creation order cannot pass for distance order.
  Box("D", {0, 0, 20});
  Box("B", {0, 0, 10}, glm::vec3(1.f), /*trigger=*/true);
  Box("A", {0, 0, 5});
  Box("C", {0, 0, 15}, glm::vec3(1.f), false, /*layer=*/11);
  Box("Aside", {3, 0, 5});
  Frame();

  struct Case {
    const char* what;
    int maxHits;
    float maxDistance;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    bool globalTriggers;
    Names_ expected;
  };
  const uint32_t all = Physics::kAllLayers;
  const Case cases[] = {
      {"everything", 10, 100.f, all, QueryTriggerInteraction::Collide, true, {"A", "B", "C", "D"}},
      {"nearest two", 2, 100.f, all, QueryTriggerInteraction::Collide, true, {"A", "B"}},
      {"short ray", 10, 12.f, all, QueryTriggerInteraction::Collide, true, {"A", "B"}},
      {"triggers ignored", 10, 100.f, all, QueryTriggerInteraction::Ignore, true, {"A", "C", "D"}},
      {"global setting off", 10, 100.f, all, QueryTriggerInteraction::UseGlobal, false, {"A", "C", "D"}},
      {"global setting on", 3, 100.f, all, QueryTriggerInteraction::UseGlobal, true, {"A", "B", "C"}},
      {"layer 11 masked out", 10, 100.f, ~(1u << 11), QueryTriggerInteraction::Collide, true, {"A", "B", "D"}},
      {"only layer 11", 10, 100.f, 1u << 11, QueryTriggerInteraction::Collide, true, {"C"}},
      {"no hits asked", 0, 100.f, all, QueryTriggerInteraction::Collide, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Physics::queriesHitTriggers = c.globalTriggers;
    int n = Physics::RaycastAll({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask, c.triggers, hits_, c.maxHits);
    EXPECT_EQ(Names(hits_), c.expected);
    EXPECT_EQ(n, int(hits_.size()));
  }
  Physics::queriesHitTriggers = true;

  // Cast the other way: order follows distance, not position.
  Physics::RaycastAll({0, 0, 30}, {0, 0, -1}, 100.f, all, QueryTriggerInteraction::Collide, hits_, 10);
  EXPECT_EQ(Names(hits_), (Names_{"D", "C", "B", "A"}));

  auto hit = Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100.f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->gameObject()->name, "A");
  EXPECT_FLOAT_EQ(hit->distance, 4.5f);
  EXPECT_NEAR(hit->point.z, 4.5f, 1e-5f);
  EXPECT_NEAR(hit->normal.z, -1.f, 1e-5f);
}

TEST_F(PhysicsTest, RotatedAndScaledBoxesAreHitOnTheirRealFaces) {
  // A 2x2 box turned 45 degrees about y is a diamond reaching sqrt(2) along x and z.
  BoxCollider* diamond = Box("Diamond", {0, 0, 0}, {2, 1, 2});
  diamond->transform().localRotation = engine::EulerDegrees({0, 45, 0});
  Frame();

  auto h = Physics::Raycast({-5, 0, 1.2f}, {1, 0, 0}, 10.f);
  ASSERT_TRUE(h) << "an axis-aligned box of that size would be missed at z=1.2";
  EXPECT_NEAR(h->distance, 5.f - (std::sqrt(2.f) - 1.2f), 1e-4f);
  EXPECT_NEAR(h->normal.x, -std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(std::fabs(h->normal.z), std::sqrt(0.5f), 1e-4f);
  EXPECT_FALSE(Physics::Raycast({-5, 0, 1.5f}, {1, 0, 0}, 10.f));

  // A unit child under a rotated parent scaled by 2: half extent 1 along each axis.
  GameObject* parent = GameObject::Create("Parent");
  parent->transform().localPosition = {20, 0, 0};
  parent->transform().localRotation = engine::EulerDegrees({0, 90, 0});
  parent->transform().localScale = glm::vec3(2.f);
  GameObject* child = GameObject::Create("Child", &parent->transform());
  child->AddComponent<BoxCollider>()->center = {0, 0, 1};  // 1 local = 2 m along the parent's forward (+x)
  Frame();
  auto c = Physics::Raycast({10, 0, 0}, {1, 0, 0}, 30.f);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->collider->gameObject()->name, "Child");
  EXPECT_NEAR(c->distance, 11.f, 1e-4f);  // box centre at x=22, half extent 1
}

TEST_F(PhysicsTest, ARayStartingInsideABoxDoesNotHitThatBox) {
  Box("Own", {0, 0, 0}, {2, 2, 2});
  Box("Ahead", {0, 0, 6});
  Frame();
  Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 20.f, Physics::kAllLayers, QueryTriggerInteraction::Collide, hits_, 5);
  EXPECT_EQ(Names(hits_), (Names_{"Ahead"}));
  // Starting on the face and leaving does not hit it either; starting on it and entering does.
  Physics::RaycastAll({0, 0, 1}, {0, 0, 1}, 20.f, Physics::kAllLayers, QueryTriggerInteraction::Collide, hits_, 5);
  EXPECT_EQ(Names(hits_), (Names_{"Ahead"}));
  Physics::RaycastAll({0, 0, 1}, {0, 0, -1}, 20.f, Physics::kAllLayers, QueryTriggerInteraction::Collide, hits_, 5);
  EXPECT_EQ(Names(hits_), (Names_{"Own"}));
}

TEST_F(PhysicsTest, DisabledInactiveAndDestroyedCollidersAreNotHit) {
  BoxCollider* a = Box("A", {0, 0, 5});
  Frame();
  auto seen = [&] { return bool(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.f)); };
  ASSERT_TRUE(seen());

  a->SetEnabled(false);
  EXPECT_FALSE(seen());
  a->SetEnabled(true);
  EXPECT_TRUE(seen());

  a->gameObject()->SetActive(false);
  EXPECT_FALSE(seen());
  a->gameObject()->SetActive(true);
  EXPECT_TRUE(seen());

  engine::Destroy(a->gameObject());
  Frame();
  EXPECT_FALSE(seen());
  EXPECT_EQ(Physics::ColliderCount(), 0u);
}

TEST_F(PhysicsTest, MovingCollidersAreFoundWhereTheyAreNow) {
  BoxCollider* car = Box("Car", {0, 0, 0}, {2, 1.5f, 4});
  Frame();
  ASSERT_TRUE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, 20.f));

  // Across many cells in x and z, a frame at a time, as traffic moves.
  for (int i = 1; i <= 40; ++i) {
    car->transform().localPosition = {float(i) * 3.f, 0, float(i) * 11.f};
    Frame();
    glm::vec3 at = car->transform().localPosition;
    auto h = Physics::Raycast(at + glm::vec3(0, 0, -10), {0, 0, 1}, 20.f);
    ASSERT_TRUE(h) << "frame " << i;
    EXPECT_NEAR(h->distance, 8.f, 1e-4f);
  }
  EXPECT_FALSE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, 20.f)) << "still found where it was";

  // A move within the frame is seen once the transforms are read again.
  car->transform().localPosition = {-500, 0, -500};
  Physics::SyncTransforms();
  EXPECT_TRUE(Physics::Raycast({-500, 10, -500}, {0, -1, 0}, 20.f));

  // Changing the cell size keeps everything findable.
  Physics::SetCellSize(2.f);
  EXPECT_TRUE(Physics::Raycast({-500, 10, -500}, {0, -1, 0}, 20.f));
}

TEST_F(PhysicsTest, GridAnswersMatchAnExhaustiveSearch) {
  // Hundreds of boxes of all sizes and turns, a few huge; the same rays with one cell covering
  // everything (every box tested) and with small cells must give the same hits.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(-40.f, 40.f), sz(0.2f, 6.f), ang(0.f, 360.f), unit(-1.f, 1.f);
  for (int i = 0; i < 500; ++i) {
    BoxCollider* b = Box('B' + std::to_string(i), {pos(rng), pos(rng) * 0.05f, pos(rng)}, {sz(rng), sz(rng), sz(rng)},
                         i % 7 == 0, i % 3);
    b->transform().localRotation = engine::EulerDegrees({ang(rng), ang(rng), ang(rng)});
  }
  Box("Ground", {0, -8, 0}, {3000, 1, 3000});
  Frame();

  struct Ray {
    glm::vec3 o, d;
    float len;
  };
  std::vector<Ray> rays;
  for (int i = 0; i < 200; ++i)
    rays.push_back({{pos(rng), pos(rng) * 0.05f, pos(rng)},
                    {unit(rng), unit(rng) * 0.03f, unit(rng)},
                    i % 2 ? 150.f : Physics::kInfinity});
  rays.push_back({{0, 5, -100}, {0, 0, 1}, 300.f});
  rays.push_back({{3, 50, 3}, {0, -1, 0}, 200.f});

  auto castAll = [&](float cell) {
    Physics::SetCellSize(cell);
    std::vector<std::vector<std::pair<std::string, float>>> out;
    for (const Ray& r : rays) {
      if (glm::length(r.d) < 1e-3f) continue;
      Physics::RaycastAll(r.o, r.d, r.len, 0b011, QueryTriggerInteraction::Collide, hits_, 3);
      auto& row = out.emplace_back();
      for (auto& h : hits_) row.emplace_back(h.collider->gameObject()->name, h.distance);
    }
    return out;
  };
  auto exhaustive = castAll(1e6f);
  int rayHits = 0;
  for (auto& row : exhaustive) rayHits += int(row.size());
  ASSERT_GT(rayHits, 250) << "the scene should give the rays plenty to hit";
  for (float cell : {8.f, 2.5f, 31.f}) {
    SCOPED_TRACE(cell);
    auto grid = castAll(cell);
    ASSERT_EQ(grid.size(), exhaustive.size());
    for (size_t i = 0; i < grid.size(); ++i) {
      ASSERT_EQ(grid[i].size(), exhaustive[i].size()) << "ray " << i;
      for (size_t j = 0; j < grid[i].size(); ++j) {
        EXPECT_EQ(grid[i][j].first, exhaustive[i][j].first) << "ray " << i << " hit " << j;
        EXPECT_NEAR(grid[i][j].second, exhaustive[i][j].second, 1e-3f);
      }
    }
  }
}

TEST_F(PhysicsTest, BadRayInputIsLoggedAndHitsNothing) {
  Box("A", {0, 0, 5});
  Frame();
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, 10.f));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, std::nanf(""), 1}, 10.f));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, -1.f));
  EXPECT_TRUE(log_.Contains("ray direction is zero"));
  EXPECT_TRUE(log_.Contains("not finite"));
}

TEST_F(PhysicsTest, OverlapBoxFindsTurnedBoxesAndFiltersTriggers) {
  BoxCollider* diamond = Box("Diamond", {0, 0, 0}, {2, 1, 2});
  diamond->transform().localRotation = engine::EulerDegrees({0, 45, 0});
  Box("Trigger", {5, 0, 0}, glm::vec3(1.f), true);
  Frame();
  std::vector<Collider*> found;
  // Near the diamond's empty corner region: its bounding square overlaps, the diamond does not.
  EXPECT_EQ(Physics::OverlapBox({1.2f, 0, 1.2f}, glm::vec3(0.2f), glm::quat(1, 0, 0, 0), found), 0);
  EXPECT_EQ(Physics::OverlapBox({1.0f, 0, 0}, glm::vec3(0.2f), glm::quat(1, 0, 0, 0), found), 1);
  EXPECT_EQ(Physics::OverlapBox({2.5f, 0, 0}, {3, 1, 1}, glm::quat(1, 0, 0, 0), found), 2);
  EXPECT_EQ(Physics::OverlapBox({2.5f, 0, 0}, {3, 1, 1}, glm::quat(1, 0, 0, 0), found, Physics::kAllLayers,
                                QueryTriggerInteraction::Ignore),
            1);
}

TEST_F(PhysicsTest, ATriggerEntersOncePerOverlapAndAgainAfterLeaving) {
  BoxCollider* gate = Box("Gate", {0, 0, 0}, {4, 4, 1}, /*trigger=*/true);
  auto* gateLog = gate->gameObject()->AddComponent<EnterLog>();
  auto* mutedOnGate = gate->gameObject()->AddComponent<EnterLog>();
  mutedOnGate->SetEnabled(false);
  BoxCollider* bike = Box("Bike", {0, 0, -10});
  auto* bikeLog = bike->gameObject()->AddComponent<EnterLog>();
  Box("Wall", {2.4f, 0, 0});  // a solid box touching nothing but the gate: only the gate counts it
  Frame();
  EXPECT_EQ(gateLog->entered, (Names_{"Wall"}));
  gateLog->entered.clear();

  auto driveTo = [&](float z) {
    bike->transform().localPosition = {0, 0, z};
    Frame();
  };
  for (float z : {-5.f, -1.f, -0.2f, 0.f, 0.4f}) driveTo(z);  // enters at -1 (touching) and stays in
  EXPECT_EQ(gateLog->entered, (Names_{"Bike"}));
  EXPECT_EQ(bikeLog->entered, (Names_{"Gate"}));
  EXPECT_TRUE(mutedOnGate->entered.empty()) << "disabled components hear nothing";

  Frame();
  Frame();  // standing still inside: nothing new
  driveTo(5.f);
  driveTo(0.f);
  EXPECT_EQ(gateLog->entered, (Names_{"Bike", "Bike"}));
  EXPECT_EQ(bikeLog->entered, (Names_{"Gate", "Gate"}));

  // Switching the collider off and on while inside counts as leaving and entering.
  bike->SetEnabled(false);
  Frame();
  bike->SetEnabled(true);
  Frame();
  EXPECT_EQ(bikeLog->entered.size(), 3u);

  // Two solid boxes never report each other.
  bike->transform().localPosition = {3, 0, 0};
  Frame();
  EXPECT_EQ(bikeLog->entered.size(), 3u);
}

TEST_F(PhysicsTest, ObjectsDestroyedOrMadeInsideTriggerEnterDoNotBreakTheStep) {
  struct Case {
    const char* what;
    bool immediate;
  };
  for (Case c : {Case{"deferred destroy", false}, Case{"immediate destroy", true}}) {
    SCOPED_TRACE(c.what);
    // A coin picked up by two bikes in the same step; the coin destroys itself on the first.
    BoxCollider* coin = Box("Coin", {0, 0, 0}, glm::vec3(1.f), true);
    auto* coinLog = coin->gameObject()->AddComponent<EnterLog>();
    coinLog->onEnter = [&, immediate = c.immediate](EnterLog& self, Collider&) {
      if (immediate)
        engine::World::DestroyImmediate(self.gameObject());
      else
        engine::Destroy(self.gameObject());
    };
    Ref<GameObject> coinObject(coin->gameObject());
    std::vector<EnterLog*> bikes;
    for (float x : {-0.3f, 0.3f}) {
      BoxCollider* b = Box("Bike", {x, 0, -10});
      bikes.push_back(b->gameObject()->AddComponent<EnterLog>());
      // The first bike to touch anything drops a new trigger right where it is.
      bikes.back()->onEnter = [this](EnterLog& self, Collider&) {
        if (self.entered.size() == 1) Box("Dropped", self.transform().localPosition, glm::vec3(1.f), true);
      };
    }
    Frame();
    for (EnterLog* b : bikes) b->transform().localPosition.z = 0.f;
    Frame();

    int bikeEnters = int(bikes[0]->entered.size() + bikes[1]->entered.size());
    if (c.immediate) {
      EXPECT_FALSE(coinObject);
      EXPECT_LE(bikeEnters, 1) << "a coin gone at once tells no one else";
    } else {
      EXPECT_EQ(bikeEnters, 2) << "the coin still exists until the frame ends";
    }
    Frame();
    EXPECT_FALSE(coinObject);
    // The dropped triggers are entered on the next step by the bikes standing in them.
    if (!c.immediate) {
      for (EnterLog* b : bikes) EXPECT_NE(std::find(b->entered.begin(), b->entered.end(), "Dropped"), b->entered.end());
    }
    engine::World::Clear();
    Frame();
  }
}

TEST_F(PhysicsTest, BoxCollidersLoadTheirFieldsByName) {
  engine::RegisterPhysicsTypes();
  const engine::TypeInfo* t = engine::Reflect::Find("BoxCollider");
  ASSERT_TRUE(t && t->createComponent);
  auto component = t->createComponent();
  auto* box = dynamic_cast<BoxCollider*>(component.get());
  ASSERT_TRUE(box);
  engine::LoadContext ctx("test.json");
  engine::Reflect::ReadFields(
      *t, box, engine::Json::parse(R"({"isTrigger": true, "center": [0, 1, 2], "size": [2, 3, 4]})"), ctx);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_EQ(box->center, glm::vec3(0, 1, 2));
  EXPECT_EQ(box->size, glm::vec3(2, 3, 4));
  EXPECT_TRUE(t->IsA("Collider"));
}

}  // namespace
