// The endless road: environment choice and borders, the piece draw, pool reuse across resets,
// lightmap offsets, and resets that cannot build a road.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "game/core/config/balance_records.h"
#include "game/core/config/environment_config.h"
#include "game/world/environment_borders.h"
#include "game/world/register_world_types.h"
#include "game/world/world_generator.h"
#include "game/world/world_links.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

using testing_support::AddWorldCatalog;
using testing_support::EngineFixture;

// An environment built from one of the shipped environments' pieces, with `lightmaps` lightmaps
// at noon.
EnvironmentConfig::EnvironmentElement Environment(const std::string& id, const std::string& pieces, int lightmaps,
                                                  bool transitions = true, int standards = 3) {
  EnvironmentConfig::EnvironmentElement e;
  e.environmentId = id;
  e.environmentData.startingTracks = {{"env/" + pieces + "/start", ""}};
  for (int i = 1; i <= standards; ++i)
    e.environmentData.standardTracks.push_back({"env/" + pieces + "/standard_" + std::to_string(i), ""});
  if (transitions) e.environmentData.transitionTracks = {{"env/" + pieces + "/transition", ""}};
  EnvironmentConfig::TimeSettings noon;
  noon.timeOfDay = "noon";
  noon.lightmapTextures.resize(size_t(lightmaps));
  e.environmentData.timeSettings = {noon};
  return e;
}

struct Piece {
  float start, end;
  std::string environment;
  Track::PoolKind kind;
  int queue;
};

class WorldRoadTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    RegisterWorldTypes();
    AddWorldCatalog();
    config_.environments = {Environment("a", "city", 2), Environment("b", "suburbs", 3), Environment("c", "coast", 0),
                            Environment("still", "desert", 1, false), Environment("solo", "mountain", 0, true, 1)};
    ASSERT_TRUE(config_.Rebuild());
    auto& links = WorldLinks::Get();
    links = {};
    links.currentLevelData = [this] { return &level_; };
    links.environmentConfig = [this] { return &config_; };
    links.currentTimeOfDay = [] { return std::string("noon"); };
    links.gameplayEnabled = [this] { return gameplay_; };
    links.currentGameCategoryName = [this] { return category_; };
    links.checkAndDownloadPacks = [this](const std::vector<std::string>& ids) {
      packChecks_.push_back(ids);
      return engine::Task<bool>::FromResult(packsAvailable_);
    };
    links.setupCategoryEnablers = [this](engine::GameObject& piece, const std::string* c) {
      categories_[&piece] = c ? *c : "<none>";
    };
    rider_ = engine::GameObject::Create("Rider");
    auto* go = engine::GameObject::Create("World");
    gen_ = go->AddComponent<WorldGenerator>();
    gen_->target = rider_;
    gen_->random.Seed(7);
  }
  void TearDown() override {
    WorldLinks::Get() = {};
    EngineFixture::TearDown();
  }

  bool Await(engine::Task<bool> t) {
    EXPECT_TRUE(StepUntil([&] { return t.IsCompleted(); }, 600));
    return t.IsCompleted() && t.Result();
  }
  bool Reset(std::vector<std::string> environments, int length = 3000) {
    level_.environments = std::move(environments);
    level_.levelLength = length;
    return Await(first_ ? gen_->Init() : gen_->ResetWorldGenerator());
  }
  void Record() {
    for (auto& t : gen_->ActiveTracks())
      road_[int(t->GetStartPoint().z * 10)] = {t->GetStartPoint().z, t->GetEndPoint().z, t->poolEnvironment,
                                               t->poolKind, t->poolQueue};
  }
  // Rides to `toZ` at 10 m per frame, recording every piece that was on the road.
  void Ride(float toZ, bool keepsAhead = true) {
    gameplay_ = true;
    Record();
    for (float z = rider_->transform().position().z; z < toZ; z += 10.f) {
      rider_->transform().SetPosition({0.f, 0.f, z});
      Step();
      Record();
      // Always 550 m ahead (a frame's spawn keeps up with 10 m per frame) and one chain, and
      // always 30 m behind: the chase camera never sees the road's rear end.
      if (keepsAhead) {
        ASSERT_GE(gen_->ActiveTracks().back()->GetEndPoint().z - z, WorldGenerator::kRoadAhead - 10.f - 250.f);
      }
      ASSERT_LE(gen_->ActiveTracks().front()->GetStartPoint().z, z - WorldGenerator::kRoadBehind) << "at " << z;
    }
    std::optional<float> lastEnd;
    for (auto& [k, p] : road_) {
      if (lastEnd) {
        ASSERT_NEAR(p.start, *lastEnd, 1e-3f) << "gap or overlap in the road";
      }
      lastEnd = p.end;
    }
  }

  EnvironmentConfig config_;
  LevelData level_;
  bool gameplay_ = false;
  bool packsAvailable_ = true;
  bool first_ = true;
  std::optional<std::string> category_ = std::string("career");
  std::vector<std::vector<std::string>> packChecks_;
  std::map<engine::GameObject*, std::string> categories_;
  engine::GameObject* rider_ = nullptr;
  WorldGenerator* gen_ = nullptr;
  std::map<int, Piece> road_;
};

// The environment list and level length decide where borders lie and in which order the road
// passes the environments; each border gets a transition piece of the environment being left,
// lying across the border.
TEST_F(WorldRoadTest, EnvironmentsAndBorders) {
  struct Case {
    std::vector<std::string> list;
    int length;
    float border;
    bool leaves;
  };
  const Case cases[] = {
      {{"all", "a", "b", "c"}, 0, 1000.f, true},
      {{"a", "b"}, 3000, 1500.f, true},
      {{"a"}, 2000, 2000.f, true},
      {{"still", "a"}, 2000, 1000.f, false},
  };
  int seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.front() + " / " + std::to_string(c.list.size()));
    gen_->random.Seed(uint32_t(seed++));
    road_.clear();
    rider_->transform().SetPosition({0.f, 0.f, 0.f});
    gameplay_ = false;
    ASSERT_TRUE(Reset(c.list, c.length));
    first_ = false;
    EXPECT_FLOAT_EQ(gen_->ChangeEnvironmentDistance(), c.border);
    const auto& envs = gen_->LevelEnvironments();
    int index = gen_->InitEnvironmentIndex();
    EXPECT_EQ(gen_->CurrentEnvironment(), envs[size_t(index)]);
    Ride(5200.f);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(road_.count(0)) << "no piece starts at the origin";
    EXPECT_EQ(road_.at(0).kind, Track::PoolKind::Starting);
    EXPECT_LE(road_.begin()->second.start, -WorldGenerator::kRoadBehind) << "the run-up behind the start";
    int transitions = 0;
    for (auto& [k, p] : road_) {
      EXPECT_EQ(p.environment, EnvironmentBorders::EnvironmentAt(envs, index)) << "piece at " << p.start;
      if (p.kind == Track::PoolKind::Transition) {
        float border = EnvironmentBorders::NextBorderZ(c.border, index, gen_->InitEnvironmentIndex());
        // The transition lies across its border (it is as long as the longest standard piece).
        EXPECT_GT(p.end, border);
        EXPECT_LE(p.start, border);
        ++index;
        ++transitions;
      }
    }
    if (c.leaves) {
      EXPECT_GE(transitions, int(5000.f / c.border) - 1);
    } else {
      EXPECT_EQ(transitions, 0);
      EXPECT_EQ(gen_->CurrentEnvironmentIndex(), gen_->InitEnvironmentIndex());
    }
  }
}

// Standard draws never repeat a queue index back to back, also across environments, and the
// very first one is never queue 0. A lone queue that runs dry only shortens the road.
TEST_F(WorldRoadTest, StandardDraw) {
  ASSERT_TRUE(Reset({"a", "b", "c"}, 1500));
  Ride(4000.f);
  std::vector<int> queues;
  for (auto& [k, p] : road_)
    if (p.kind == Track::PoolKind::Standard) queues.push_back(p.queue);
  ASSERT_GT(queues.size(), 10u);
  EXPECT_NE(queues.front(), 0);
  for (size_t i = 1; i < queues.size(); ++i) EXPECT_NE(queues[i], queues[i - 1]) << "draw " << i;

  first_ = false;
  road_.clear();
  rider_->transform().SetPosition({0.f, 0.f, 0.f});
  gameplay_ = false;
  ASSERT_TRUE(Reset({"solo"}, 100000));
  EXPECT_TRUE(log_.Contains("The initial road stopped"));
  Ride(1500.f, false);  // must neither crash nor leave a gap
  EXPECT_LT(log_.Count("No tracks available in pool for environment solo"), 40)
      << "reported once per dry spell, not per frame";
}

// A reset that lists the same environments loads nothing and only re-initialises the pieces;
// one that drops an environment gives its templates back.
TEST_F(WorldRoadTest, ResetReusesAndReleasesPools) {
  ASSERT_TRUE(Reset({"a", "b"}));
  first_ = false;
  EXPECT_EQ(engine::Content::RefCount("env/city/standard_1"), 1);
  EXPECT_EQ(engine::Content::RefCount("env/suburbs/start"), 1);
  std::vector<Track*> before = engine::World::FindObjectsOfType<Track>(true);
  size_t checks = packChecks_.size();

  category_ = std::string("league");
  categories_.clear();
  ASSERT_TRUE(Reset({"a", "b"}));
  EXPECT_EQ(packChecks_.size(), checks) << "a kept environment is not downloaded again";
  EXPECT_EQ(engine::Content::RefCount("env/city/standard_1"), 1);
  EXPECT_EQ(engine::World::FindObjectsOfType<Track>(true), before);
  ASSERT_FALSE(categories_.empty());
  for (auto& [piece, c] : categories_) {
    bool starting = piece->GetComponent<Track>()->poolKind == Track::PoolKind::Starting;
    EXPECT_EQ(c, starting ? "league" : "<none>") << piece->name;
  }

  ASSERT_TRUE(Reset({"b", "c"}));
  EXPECT_FALSE(gen_->IsEnvironmentLoaded("a"));
  EXPECT_EQ(engine::Content::RefCount("env/city/standard_1"), 0);
  EXPECT_EQ(engine::Content::RefCount("env/city/start"), 0);
  EXPECT_EQ(engine::Content::RefCount("env/suburbs/start"), 1);
  Step();  // destroyed pieces go at the end of the frame
  for (auto* t : engine::World::FindObjectsOfType<Track>(true)) EXPECT_NE(t->poolEnvironment, "a");
}

// Every start (the first, a retry of the same level, a next level, another environment) lays a
// run-up of the start's environment behind the origin; the road is reported empty while a reset
// rebuilds it and laid once it is done.
TEST_F(WorldRoadTest, EveryStartHasRoadBehindTheRider) {
  std::vector<bool> ready;
  auto subscription = gen_->RoadReadyChanged.Subscribe([&](bool r) {
    ready.push_back(r);
    EXPECT_EQ(r, gen_->RoadReady());
  });
  const std::vector<std::vector<std::string>> starts = {{"a"}, {"a"}, {"a", "b"}, {"c"}, {"still", "a"}};
  for (const auto& list : starts) {
    SCOPED_TRACE(list.front() + " / " + std::to_string(list.size()));
    rider_->transform().SetPosition({0.f, 0.f, 0.f});
    gameplay_ = false;
    ready.clear();
    road_.clear();
    ASSERT_TRUE(Reset(list));
    EXPECT_EQ(ready, first_ ? std::vector<bool>{true} : (std::vector<bool>{false, true}));
    first_ = false;
    const auto& tracks = gen_->ActiveTracks();
    auto origin = std::find_if(tracks.begin(), tracks.end(), [](auto& t) { return t->GetStartPoint().z == 0.f; });
    ASSERT_NE(origin, tracks.end());
    EXPECT_EQ((*origin)->poolKind, Track::PoolKind::Starting);
    ASSERT_NE(origin, tracks.begin()) << "nothing behind the start";
    for (auto t = tracks.begin(); t != origin; ++t) {
      EXPECT_EQ((*t)->poolKind, Track::PoolKind::Standard);
      EXPECT_EQ((*t)->poolEnvironment, gen_->CurrentEnvironment());
      EXPECT_TRUE((*t)->gameObject()->activeSelf());
      EXPECT_NEAR((*t)->GetEndPoint().z, (*std::next(t))->GetStartPoint().z, 1e-3f);
    }
    EXPECT_LE(tracks.front()->GetStartPoint().z, -WorldGenerator::kRoadBehind);
    // Riding on: the run-up goes back to its pool only once it is 30 m behind the rider.
    Ride(400.f);
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(tracks.front()->GetStartPoint().z, 0.f) << "the run-up went back";
  }
  ready.clear();
  EXPECT_FALSE(Reset({"nowhere"}));
  EXPECT_EQ(ready, std::vector<bool>{false}) << "a failed reset leaves no road";
  EXPECT_FALSE(gen_->RoadReady());
}

// Two-way levels show the two-way markings on the pieces put on the road.
TEST_F(WorldRoadTest, RoadMarkingsFollowTheLevel) {
  level_.twoWays = true;
  ASSERT_TRUE(Reset({"a"}));
  for (auto& t : gen_->ActiveTracks()) {
    EXPECT_TRUE(t->twoWayDecals->activeSelf());
    EXPECT_FALSE(t->forwardDecals->activeSelf());
  }
}

// Every piece's lightmap indices are shifted by its environment's offset in the race's table,
// which the lighting computes with the same helper.
TEST_F(WorldRoadTest, LightmapOffsets) {
  struct Case {
    std::vector<std::string> list;
    std::string time;
    std::map<std::string, int> offset;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, "noon", {{"a", 0}, {"b", 2}, {"c", 5}}},
      {{"b", "a"}, "noon", {{"b", 0}, {"a", 3}}},
      {{"a", "b", "a"}, "noon", {{"a", 5}, {"b", 2}}},  // a repeated environment keeps its last offset
      {{"a", "b", "c"}, "midnight", {{"a", 0}, {"b", 0}, {"c", 0}}},
  };
  std::string time;
  WorldLinks::Get().currentTimeOfDay = [&time] { return time; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.size());
    time = c.time;
    ASSERT_TRUE(Reset(c.list));
    first_ = false;
    auto offsets = EnvironmentBorders::LightmapOffsets(&config_, c.list, c.time);
    for (size_t i = 0; i < c.list.size(); ++i)
      if (std::count(c.list.begin(), c.list.end(), c.list[i]) == 1) {
        EXPECT_EQ(offsets[i], c.offset.at(c.list[i]));
      }
    int checked = 0;
    for (auto* d : engine::World::FindObjectsOfType<LightmappingData>(true)) {
      auto* t = d->gameObject()->GetComponentInParent<Track>();
      if (!gen_->IsEnvironmentLoaded(t->poolEnvironment)) continue;
      EXPECT_EQ(d->rendererLightmapIndex, d->lightmapIndex + c.offset.at(t->poolEnvironment));
      ++checked;
    }
    EXPECT_GT(checked, 0);
  }
}

// Resets that cannot give a road fail (and leave no road), and can be retried.
TEST_F(WorldRoadTest, NoSuccessWithoutARoad) {
  const std::vector<std::vector<std::string>> bad = {{}, {""}, {"all"}, {"nowhere"}, {"a", "nowhere"}};
  for (const auto& list : bad) {
    SCOPED_TRACE(list.empty() ? "<empty>" : list.back());
    EXPECT_FALSE(Reset(list));
    first_ = false;
    EXPECT_TRUE(gen_->ActiveTracks().empty());
    EXPECT_FALSE(gen_->Resetting());
  }

  packsAvailable_ = false;
  EXPECT_FALSE(Reset({"b"}));
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Failed to download required asset packs for environment: b"));
  EXPECT_TRUE(log_.Contains("[ASSET PACK] Failed to create pools for new environments"));
  EXPECT_TRUE(gen_->ActiveTracks().empty());
  packsAvailable_ = true;
  EXPECT_TRUE(Reset({"b"}));
  EXPECT_FALSE(gen_->ActiveTracks().empty());
}

// A template that failed to load is loaded again by the next reset that lists its environment.
TEST_F(WorldRoadTest, FailedTemplateIsRetried) {
  engine::Content::SetTestFailure("env/city/standard_2", true);
  ASSERT_TRUE(Reset({"a"}));
  first_ = false;
  EXPECT_TRUE(log_.Contains("Failed to load track reference: env/city/standard_2"));
  EXPECT_EQ(gen_->PooledCount("a") + int(gen_->ActiveTracks().size()), 2 * 2 + 1 + 1);
  engine::Content::SetTestFailure("env/city/standard_2", false);
  ASSERT_TRUE(Reset({"a"}));
  EXPECT_EQ(gen_->PooledCount("a") + int(gen_->ActiveTracks().size()), 3 * 2 + 1 + 1);
}

// The shipped configuration names only pieces that exist, and each builds a usable piece.
TEST_F(WorldRoadTest, ShippedPiecesBuild) {
  auto shipped = engine::Content::LoadNow<EnvironmentConfig>("config/environments");
  ASSERT_TRUE(shipped);
  for (auto& e : shipped->environments) {
    auto& d = e.environmentData;
    EXPECT_GE(d.standardTracks.size(), 2u) << e.environmentId;
    for (auto* list : {&d.startingTracks, &d.standardTracks, &d.transitionTracks})
      for (auto& r : *list) {
        auto* go = engine::Content::InstantiateNow(r.Key());
        auto* t = go->GetComponent<Track>();
        ASSERT_TRUE(t) << r.Key();
        EXPECT_GT(t->GetForwardSize(), 50.f) << r.Key();
        EXPECT_FLOAT_EQ(t->GetEndPoint().x, 0.f) << r.Key();
        engine::World::DestroyImmediate(go);
      }
  }
}

}  // namespace
