// The weighted picker and the loop pool.
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "game/core/loop_pool.h"
#include "game/core/weight_system.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Checks a weighted random picker and a pool that hands out its copies in rotation. The picker
// tests swap the random source for a lambda, so a chosen draw leads to a known entry. The pool
// tests build real engine objects through a factory that numbers them in creation order, and their
// fixture clears the world afterwards so that no object carries over into the next test.
TEST(ConfigWeightSystem, DrawWalksTheRunningSum) {
  WeightSystem<std::string> picker({{"a", 1.f}, {"b", 3.f}});
  ASSERT_FLOAT_EQ(picker.TotalWeight(), 4.f);
  float r = 0.f;
  // The source reads r by reference, so the loop below steers the next draw just by assigning r.
  picker.SetRandom([&](float lo, float hi) {
    EXPECT_EQ(lo, 0.f);
    EXPECT_EQ(hi, 4.f);
    return r;
  });
  // The running sums are 1 and 4. A draw of 0.99 is below 1 and gives "a"; exactly 1 is not, so it
  // moves on to "b". At 4 no sum exceeds the draw, and the last entry answers.
  struct Case {
    float r;
    const char* value;
  } cases[] = {{0.f, "a"}, {0.99f, "a"}, {1.f, "b"}, {3.9f, "b"}, {4.f, "b"}};
  for (auto& c : cases) {
    r = c.r;
    EXPECT_EQ(picker.Get(), c.value) << c.r;
  }

  // A seeded run gives about a quarter of "a".
  WeightSystem<std::string> seeded({{"a", 1.f}, {"b", 3.f}});
  // The fixed seed keeps the run repeatable. The expected share is 1 / (1 + 3) = 0.25, and over
  // 4000 draws the standard deviation is about 0.007, well inside the 0.03 allowed.
  std::mt19937 rng(1234);
  seeded.SetRandom([&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); });
  int as = 0;
  for (int i = 0; i < 4000; ++i) as += seeded.Get() == "a";
  EXPECT_NEAR(as / 4000.0, 0.25, 0.03);
}

TEST(ConfigWeightSystem, ZeroWeightsSingleEntriesAndRemoval) {
  WeightSystem<int> picker({{1, 0.f}, {2, 2.f}, {3, 0.f}});
  picker.SetRandom([](float, float) { return 0.f; });
  EXPECT_EQ(picker.Get(), 2);  // weight 0 first: never chosen
  picker.SetRandom([](float, float hi) { return hi; });
  EXPECT_EQ(picker.Get(), 3);  // the last entry is reached at r = total

  // No random source is set and the total is 0, yet a lone entry must still come back.
  WeightSystem<int> single({{7, 0.f}});
  EXPECT_EQ(single.Get(), 7);

  // Remove takes out both entries with the value 5, which leaves only the weight 0.2.
  WeightSystem<int> dup({{5, 0.1f}, {6, 0.2f}, {5, 0.3f}});
  dup.Remove(5);
  ASSERT_EQ(dup.size(), 1u);
  EXPECT_FLOAT_EQ(dup.TotalWeight(), 0.2f);
  for (int i = 0; i < 1000; ++i) {
    dup.Add({9, 0.1f});
    dup.Remove(9);
  }
  // Compared exactly on purpose: adding and subtracting 0.1f a thousand times on a running total
  // could leave a rounding error.
  EXPECT_EQ(dup.TotalWeight(), 0.2f);  // no drift
  dup.Remove(6);
  EXPECT_THROW(dup.Get(), std::logic_error);

  testing_support::LogCapture log;
  // The capture above has to exist first, because the weights are judged in the constructor. Both
  // bad weights count as 0 and log one line each.
  WeightSystem<int> bad({{1, -2.f}, {2, std::nanf("")}});
  EXPECT_EQ(bad.TotalWeight(), 0.f);
  EXPECT_EQ(log.Count("not a usable weight"), 2);
}

struct PoolItem : engine::Component {
  int index = -1;
};

class ConfigLoopPool : public ::testing::Test {
 protected:
  void TearDown() override { engine::World::Clear(); }
  // The returned function keeps a pointer to the fixture, so a pool must not call it after the
  // test ends.
  std::function<PoolItem*()> Factory() {
    return [this] {
      auto* go = engine::GameObject::Create("copy");
      auto* item = go->AddComponent<PoolItem>();
      item->index = made_++;
      return item;
    };
  }
  int made_ = 0;
};

TEST_F(ConfigLoopPool, CyclesFromTheSecondCopyAndDeactivatesThem) {
  std::vector<int> seen;
  LoopPool<PoolItem> pool(Factory(), 3, [&](PoolItem* c) { seen.push_back(c->index); });
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) {
    PoolItem* c = pool.Get();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->gameObject()->activeSelf());
    order.push_back(c->index);
  }
  // Get advances before it returns, so copy 0 comes third and the cycle then starts over.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 1}));
  int count = 0;
  pool.Each([&](PoolItem*) { ++count; });
  EXPECT_EQ(count, 3);
}

TEST_F(ConfigLoopPool, OneCopyAtLeast) {
  // Zero and negative amounts are raised to one copy, so Get has something to return and keeps
  // returning it.
  for (int amount : {1, 0, -3}) {
    made_ = 0;
    LoopPool<PoolItem> pool(Factory(), amount);
    EXPECT_EQ(pool.AmountOfCopies(), 1) << amount;
    EXPECT_EQ(made_, 1) << amount;
    PoolItem* first = pool.Get();
    EXPECT_EQ(pool.Get(), first);
    EXPECT_NE(first, nullptr);
  }
  // A copy destroyed elsewhere reads as null, never dangling.
  LoopPool<PoolItem> pool(Factory(), 2);
  // With two copies this is index 1. The next Get returns index 0, and the one after lands on the
  // destroyed copy's place.
  PoolItem* next = pool.Get();
  engine::World::DestroyImmediate(next->gameObject());
  pool.Get();
  EXPECT_EQ(pool.Get(), nullptr);
}

}  // namespace
