// The race's light on the shipped content: the lightmap cache across races, border crossings,
// the LUT chain with a booster, newest-look-wins for overlapping applications, the sun's
// direction for the traffic's shade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/content.h"
#include "engine/core/object.h"
#include "engine/render/components.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture.h"
#include "game/core/config/environment_config.h"
#include "game/world/manager_ambience.h"
#include "game/world/traffic_vehicle.h"
#include "game/world/world_links.h"
#include "game/world/world_render_links.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Settings of the shipped content: `time`'s sky and LUT, `lightmaps` of the city's lightmaps.
EnvironmentConfig::TimeSettings Settings(const std::string& time, const std::string& lut, int lightmaps) {
  EnvironmentConfig::TimeSettings t;
  t.timeOfDay = time;
  t.lightColor = engine::Color(1.f, 0.5f, 0.25f, 1.f);
  t.lightIntensity = 0.8f;
  // The keys are built from the time's name: "noon" gives sky/noon/dome, sky/noon/skybox and
  // sky/noon/cubemap.
  t.domeMaterialReference = {"sky/" + time + "/dome", ""};
  t.skyboxMaterialReference = {"sky/" + time + "/skybox", ""};
  t.reflectionCubemapReference = {"sky/" + time + "/cubemap", ""};
  t.ambientIntensity = 0.7f;
  // Without a name the reference stays unset, which gives a look with no LUT of its own.
  if (!lut.empty()) t.lutTexture = {lut, ""};
  for (int i = 0; i < lightmaps; ++i) {
    EnvironmentConfig::LightmapTextures l;
    // The names alternate between 0 and 1. Each entry refers to two textures, a lightmap and a
    // shadowmask, so every entry adds two to the load counts checked below.
    l.lightmap = {"env/city/" + time + "/lightmap_" + std::to_string(i % 2), ""};
    l.shadowmask = {"env/city/" + time + "/shadowmask_" + std::to_string(i % 2), ""};
    t.lightmapTextures.push_back(l);
  }
  return t;
}

EnvironmentConfig::EnvironmentElement Environment(const std::string& id,
                                                  std::vector<EnvironmentConfig::TimeSettings> times) {
  EnvironmentConfig::EnvironmentElement e;
  e.environmentId = id;
  e.environmentData.timeSettings = std::move(times);
  return e;
}

// Each test describes a road and a time in the members, which the manager reads through hooks, and
// then calls Reset to run ManagerAmbience's asynchronous reset to its end. Moving the player along
// z past a multiple of 1000 while gameplay_ is true crosses a border. Results are read from the
// global shader, render and lightmap settings and from content reference counts. Those and
// WorldLinks outlive a test, so TearDown clears the world first and the links after it.
class Ambience : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    // The environments differ in what they lack: "a" has two lightmaps at each time, "b" has one
    // and no LUT at night, "dark" has neither lightmaps nor a LUT and exists only at noon.
    config_.environments = {
        Environment("a", {Settings("noon", "lut/noon", 2), Settings("night", "lut/night", 2)}),
        Environment("b", {Settings("noon", "lut/sunset", 1), Settings("night", "", 1)}),
        Environment("dark", {Settings("noon", "", 0)}),
    };
    // Needed after each change to the list; PreparedAmbience calls it again for the environment it
    // adds.
    ASSERT_TRUE(config_.Rebuild());
    auto& links = WorldLinks::Get();
    links = {};
    links.environmentConfig = [this] { return &config_; };
    links.currentTimeOfDay = [this] { return time_; };
    links.gameplayEnabled = [this] { return gameplay_; };
    sun_ = engine::GameObject::Create("Sun")->AddComponent<engine::Light>();
    player_ = engine::GameObject::Create("Player");
    dome_ = engine::GameObject::Create("Dome")->AddComponent<engine::MeshRenderer>();
    ambience_ = engine::GameObject::Create("Ambience")->AddComponent<ManagerAmbience>();
    ambience_->mainLight = sun_;
    ambience_->player = player_;
    ambience_->domeRenderer = dome_;
    // Evaluated at each call, so Reset changes the road by assigning to road_.
    ambience_->roadSource = [this] { return road_; };
    Step();
  }
  void TearDown() override {
    // The world goes first, while the hooks and the members they read still exist: the manager
    // itself changes WorldLinks when it is destroyed.
    engine::World::Clear();
    WorldLinks::Get() = {};
    EngineFixture::TearDown();
  }

  void Reset(std::vector<std::string> environments, const std::string& time, int init = 0) {
    road_.environments = std::move(environments);
    road_.initEnvironmentIndex = init;
    // Puts the borders at z = 1000, 2000, 3000 and so on.
    road_.changeEnvironmentDistance = 1000.f;
    time_ = time;
    auto task = ambience_->ResetAmbience();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
  }
  void SettleLook() {
    ASSERT_TRUE(StepUntil([&] { return !ambience_->Applying(); }));
  }
  // The LUT on screen, which a booster can make differ from the manager's CurrentLut.
  std::shared_ptr<engine::Texture> Lut() const { return engine::Shader::GetGlobalTexture("_LUT"); }
  std::shared_ptr<engine::Texture> Load(const std::string& key) {
    return engine::Content::LoadNow<engine::Texture>(key);
  }
  void MoveTo(float z) { player_->transform().SetPosition({0.f, 0.f, z}); }

  EnvironmentConfig config_;
  AmbienceRoad road_;
  std::string time_ = "noon";
  bool gameplay_ = false;
  engine::Light* sun_ = nullptr;
  engine::GameObject* player_ = nullptr;
  engine::MeshRenderer* dome_ = nullptr;
  ManagerAmbience* ambience_ = nullptr;
};

TEST_F(Ambience, LightmapsAreCachedPerTimeOfDayAndTheTableFollowsTheRoad) {
  struct Case {
    std::vector<std::string> road;
    std::string time;
    int newLoads;   // textures loaded by this reset
    size_t table;   // lightmap entries
    size_t cached;  // environments in the cache
  };
  // The first case has 2 entries for a and 1 for b, so a table of 3 and 3 x 2 = 6 loads. Both name
  // the same lightmap_0, so loads are counted for each entry, not for each distinct texture. The
  // repeated a makes the table 2 + 1 + 2 = 5 without loading. Night drops the noon cache and loads
  // a's 2 x 2 = 4, and the last road loads only b's 2.
  const Case cases[] = {
      {{"a", "b"}, "noon", 6, 3, 2},
      {{"a", "b"}, "noon", 0, 3, 2},          // the same race again: all from the cache
      {{"b", "dark", "a"}, "noon", 0, 3, 2},  // no lightmaps in "dark": a's continue at 1
      {{"a", "b", "a"}, "noon", 0, 5, 2},     // a repeated environment appears again
      {{"a"}, "night", 4, 2, 1},              // a new time of day reloads
      {{"b"}, "night", 2, 1, 1},              // a left the race: released
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time + " " + std::to_string(c.road.size()));
    // The counter runs on across resets, so only the difference belongs to this one.
    const int before = ambience_->LightmapLoads();
    Reset(c.road, c.time);
    EXPECT_EQ(ambience_->LightmapLoads() - before, c.newLoads);
    EXPECT_EQ(engine::LightmapSettings::lightmaps.size(), c.table);
    EXPECT_EQ(ambience_->CachedEnvironments(), c.cached);
    EXPECT_EQ(ambience_->LastTimeOfDay(), c.time);
  }
  // The third case's table: b's one entry, then a's two.
  Reset({"b", "dark", "a"}, "noon");
  // b fills index 0, "dark" adds nothing, and a follows at 1 and 2.
  ASSERT_EQ(engine::LightmapSettings::lightmaps.size(), 3u);
  EXPECT_EQ(engine::LightmapSettings::lightmaps[1].lightmapColor,
            ambience_->GetLightmapDataFromIndex(1)->lightmapColor);
  // Indices outside the table, 0 to 2 here, give null instead of reading past its ends.
  EXPECT_EQ(ambience_->GetLightmapDataFromIndex(3), nullptr);
  EXPECT_EQ(ambience_->GetLightmapDataFromIndex(-1), nullptr);
  EXPECT_EQ(engine::Content::RefCount("env/city/night/lightmap_0"), 0) << "night's lightmaps were released";
}

TEST_F(Ambience, BordersApplyTheNextEnvironmentOncePerFrameOnlyWhileTheRaceRuns) {
  Reset({"a", "b", "dark"}, "noon");
  EXPECT_EQ(Lut(), Load("lut/noon"));
  MoveTo(1500.f);
  // 1500 is already past the first border, so only the stopped race holds the switch back.
  Step(5);
  EXPECT_EQ(ambience_->CurrentEnvironmentIndex(), 0) << "no border switch while the race is stopped";
  gameplay_ = true;
  // Past both 1000 and 2000, but a single frame may take only the first.
  MoveTo(2500.f);  // two borders behind the rider
  Step();
  EXPECT_EQ(ambience_->CurrentEnvironmentIndex(), 1) << "one border per frame";
  // SettleLook runs frames of its own, and with the race running they would cross the second
  // border too.
  gameplay_ = false;  // let b's look land before the next border
  SettleLook();
  EXPECT_EQ(Lut(), Load("lut/sunset")) << "b's LUT";
  gameplay_ = true;
  Step();
  SettleLook();
  EXPECT_EQ(ambience_->CurrentEnvironmentIndex(), 2);
  EXPECT_EQ(Lut(), Load("lut/sunset")) << "dark has none and keeps b's";
  // "dark" was built with noon's sky, so it does set a dome although it has no LUT.
  EXPECT_EQ(dome_->sharedMaterial(), engine::Content::LoadNow<engine::Material>("sky/noon/dome"));
  MoveTo(3100.f);  // past the list's end: back to a
  Step();
  SettleLook();
  // The index keeps counting instead of wrapping; the environment comes from the remainder, 3 % 3
  // = 0, which is a.
  EXPECT_EQ(ambience_->CurrentEnvironmentIndex(), 3);
  EXPECT_EQ(Lut(), Load("lut/noon"));
}

TEST_F(Ambience, ARoadThatStartsPastABorderStartsInItsStartLook) {
  // The list has two entries, so the start index becomes 3 % 2 = 1.
  Reset({"a", "b"}, "noon", 3);  // a start index past the list, reduced to b
  EXPECT_EQ(ambience_->InitEnvironmentIndex(), 1);
  EXPECT_EQ(Lut(), Load("lut/sunset"));
}

TEST_F(Ambience, ABoosterLutGivesWayToABorderAndRestoreShowsTheNewEnvironment) {
  Reset({"a", "b"}, "noon");
  auto nitro = Load("lut/booster_nitro");
  ambience_->SetTemporaryLut(nitro);
  EXPECT_EQ(Lut(), nitro);
  // A temporary LUT changes only what is shown; the environment's own is kept for RestoreLut.
  EXPECT_EQ(ambience_->CurrentLut(), Load("lut/noon")) << "the current LUT is untouched";
  ambience_->RestoreLut();
  EXPECT_EQ(Lut(), Load("lut/noon"));
  ambience_->SetTemporaryLut(nitro);
  gameplay_ = true;
  // Just past the first border, while the booster's LUT is still showing.
  MoveTo(1001.f);
  Step();
  SettleLook();
  EXPECT_EQ(Lut(), Load("lut/sunset")) << "the border's LUT replaces the booster's at once";
  ambience_->RestoreLut();  // the booster ends
  // Restoring shows the LUT of the environment reached meanwhile, not the noon LUT that was on
  // screen when the booster began.
  EXPECT_EQ(Lut(), Load("lut/sunset"));
  ambience_->SetTemporaryLut(nullptr);
  EXPECT_EQ(Lut(), Load("lut/sunset")) << "no LUT: nothing changes";
}

TEST_F(Ambience, TheNewestLookWinsAndTheOldLooksAssetsAreReleased) {
  Reset({"a"}, "noon");
  // Counted with one noon look applied, as the measure for the count after the second reset.
  const int baseline = engine::Content::RefCount("sky/noon/dome");
  // The garage's look, whose dome is slow, then the race's reset.
  engine::Content::SetTestDelay("sky/sunset/dome", 30);
  auto garage = Settings("sunset", "lut/sunset", 0);
  // Kept without waiting for it: the reset below starts later but finishes first, so the garage's
  // look arrives when it is already out of date.
  auto slow = ambience_->SetTimeOfDay(garage);
  Step();
  Reset({"a"}, "noon");
  // The late task has to end before the counts are read, since until then it may still hold what
  // it loaded.
  ASSERT_TRUE(StepUntil([&] { return slow.IsCompleted(); }, 120));
  engine::Content::ClearTestHooks();
  EXPECT_EQ(engine::Content::RefCount("sky/sunset/dome"), 0) << "the late garage dome was let go";
  // The second noon look took the place of the first one's handles; had it added its own, the
  // count would be higher.
  EXPECT_EQ(engine::Content::RefCount("sky/noon/dome"), baseline) << "one look's worth of handles";
  EXPECT_EQ(dome_->sharedMaterial(), engine::Content::LoadNow<engine::Material>("sky/noon/dome"));
  EXPECT_EQ(Lut(), Load("lut/noon"));
}

TEST_F(Ambience, TheSunTakesTheBakedDirectionAndTheTrafficReadsIt) {
  for (const char* time : {"noon", "night"}) {
    Reset({"a"}, time);
    const AmbienceBake bake = ambience_->BakeFor(time);
    const glm::vec3 forward = sun_->transform().forward();
    // The sun's forward is the baked rotation applied to +z. The length of the difference is near
    // zero only when both direction and length agree.
    EXPECT_NEAR(glm::length(forward - (engine::EulerDegrees(bake.sunRotation) * glm::vec3(0.f, 0.f, 1.f))), 0.f, 1e-4f);
    // SetUp emptied the links and did not set this one, so it comes from the manager.
    ASSERT_TRUE(WorldLinks::Get().sunForward);
    auto fromLinks = WorldLinks::Get().sunForward();
    ASSERT_TRUE(fromLinks.has_value());
    EXPECT_NEAR(glm::length(*fromLinks - forward), 0.f, 1e-5f);
    EXPECT_FLOAT_EQ(sun_->intensity, 0.8f);
    EXPECT_EQ(engine::RenderSettings::ambientLight, bake.ambientColor);
    EXPECT_FLOAT_EQ(engine::RenderSettings::fogEndDistance, bake.fogEndDistance);
  }
  // Noon and night must differ, or the loop above would also pass with one fixed direction.
  EXPECT_NE(ambience_->BakeFor("noon").sunRotation, ambience_->BakeFor("night").sunRotation);
  engine::World::Destroy(ambience_->gameObject());
  // The destruction takes effect with the frame, after which the link is empty again.
  Step();
  EXPECT_FALSE(WorldLinks::Get().sunForward) << "no ambience: no sun, everything lit";
}

// An environment at noon with the sunset sky and LUT and the city's night projector: its look
// differs from a's noon look in every asset.
class PreparedAmbience : public Ambience {
 protected:
  void SetUp() override {
    Ambience::SetUp();
    // Listed under noon so that a noon race picks it, although its assets belong to sunset and
    // night. No asset is then shared with a's look, and a part left unchanged is noticed.
    auto dusk = Settings("noon", "lut/sunset", 0);
    dusk.domeMaterialReference = {"sky/sunset/dome", ""};
    dusk.skyboxMaterialReference = {"sky/sunset/skybox", ""};
    dusk.reflectionCubemapReference = {"sky/sunset/cubemap", ""};
    dusk.projectorTexture = {"env/city/night/projector", ""};
    config_.environments.push_back(Environment("dusk", {dusk}));
    ASSERT_TRUE(config_.Rebuild());
  }
  // Crosses the first border of a race on a -> dusk and lets any loading at the border finish.
  void CrossIntoDusk() {
    gameplay_ = true;
    MoveTo(1001.f);
    // One frame crosses the border. The race is stopped before the look settles, so those frames
    // cannot cross another.
    Step();
    gameplay_ = false;
    SettleLook();
  }
  bool Projectors() const { return engine::Shader::IsKeywordEnabled("PROJECTORS"); }
};

TEST_F(PreparedAmbience, ABorderAppliesTheNextLookInTheFrameItIsCrossedWithoutLoading) {
  Reset({"a", "dusk"}, "noon");
  // One look for each environment on the road, both prepared by the reset.
  EXPECT_EQ(ambience_->PreparedLooks(), 2u);
  EXPECT_FALSE(Projectors());
  // Taken after the reset and compared after the border: equal counts show that the border used
  // the handles already held and took no new ones.
  const int lutRefs = engine::Content::RefCount("lut/sunset"), domeRefs = engine::Content::RefCount("sky/sunset/dome");
  EXPECT_GT(lutRefs, 0) << "dusk's LUT is held from the reset on";
  gameplay_ = true;
  MoveTo(1001.f);
  // A single frame without SettleLook, so a load begun at the border would still be pending in the
  // checks below.
  Step();
  EXPECT_EQ(ambience_->CurrentEnvironmentIndex(), 1);
  EXPECT_FALSE(ambience_->Applying()) << "nothing left to load";
  EXPECT_EQ(engine::Content::PendingCount(), 0u) << "the border started no load";
  EXPECT_EQ(engine::Content::RefCount("lut/sunset"), lutRefs);
  EXPECT_EQ(engine::Content::RefCount("sky/sunset/dome"), domeRefs);
  EXPECT_EQ(Lut(), Load("lut/sunset"));
  EXPECT_EQ(dome_->sharedMaterial(), engine::Content::LoadNow<engine::Material>("sky/sunset/dome"));
  EXPECT_EQ(engine::RenderSettings::skybox, engine::Content::LoadNow<engine::Material>("sky/sunset/skybox"));
  EXPECT_EQ(engine::RenderSettings::customReflection, engine::Content::LoadNow<engine::Cubemap>("sky/sunset/cubemap"));
  EXPECT_TRUE(Projectors());
  EXPECT_EQ(engine::Shader::GetGlobalTexture("_ProjTex"), Load("env/city/night/projector"));
  // The second border leads to index 2, and 2 % 2 = 0 is a again.
  MoveTo(2001.f);  // back to a: projectors off again, a's LUT
  Step();
  EXPECT_FALSE(ambience_->Applying());
  EXPECT_EQ(Lut(), Load("lut/noon"));
  EXPECT_FALSE(Projectors());
}

TEST_F(PreparedAmbience, ALookThatDidNotLoadLoadsAtTheBorderAndEachFailedAssetFallsBack) {
  struct Case {
    std::string failing;  // the address that fails to load; empty: none
    bool dome;            // dusk's dome is shown (else none)
    std::string lut;      // the LUT shown
    bool projectors;
  };
  // One asset fails in each turn and the rest of dusk's look must still appear. A failed dome
  // leaves the renderer without a material, a failed LUT leaves the previous one showing, and a
  // failed projector texture keeps the keyword off.
  const Case cases[] = {
      {"", true, "lut/sunset", true},
      {"sky/sunset/dome", false, "lut/sunset", true},
      {"lut/sunset", true, "lut/noon", true},  // a's LUT stays
      {"env/city/night/projector", true, "lut/sunset", false},
  };
  const std::string warning = "did not load at the reset";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // The turns share one manager, so the race is stopped and the player put back before the first
    // border ahead of each reset.
    gameplay_ = false;
    MoveTo(0.f);
    // Set before the reset and kept through the crossing, so the asset fails both when it is
    // prepared and when the border tries again.
    if (!c.failing.empty()) engine::Content::SetTestFailure(c.failing, true);
    // The log runs on through all turns, so only the increase is compared.
    const int warnings = log_.Count(warning);
    Reset({"a", "dusk"}, "noon");
    CrossIntoDusk();
    // Must come before the checks, because they fetch the expected assets through the same content
    // loader, the failing one included.
    engine::Content::ClearTestHooks();
    EXPECT_EQ(ambience_->CurrentEnvironmentIndex(), 1);
    EXPECT_EQ(log_.Count(warning) - warnings, c.failing.empty() ? 0 : 1);
    EXPECT_EQ(dome_->sharedMaterial(),
              c.dome ? engine::Content::LoadNow<engine::Material>("sky/sunset/dome") : nullptr);
    EXPECT_EQ(engine::RenderSettings::skybox, engine::Content::LoadNow<engine::Material>("sky/sunset/skybox"));
    EXPECT_EQ(Lut(), Load(c.lut));
    EXPECT_EQ(Projectors(), c.projectors);
  }
}

TEST_F(PreparedAmbience, OnlyTheCurrentRoadsLooksAreHeld) {
  Reset({"a", "dusk", "a"}, "noon");
  // Three stretches of road but two distinct environments, so a's look is shared by the first and
  // the third.
  EXPECT_EQ(ambience_->PreparedLooks(), 2u) << "a repeated environment has one look";
  // A reset overtaken while it loads keeps nothing of what it loaded.
  engine::Content::SetTestDelay("sky/sunset/cubemap", 20);
  road_.environments = {"dusk"};
  // Started without waiting; dusk's cubemap is delayed, so this reset is still loading when the
  // next one begins.
  auto overtaken = ambience_->ResetAmbience();
  Step(2);
  Reset({"b"}, "night");
  // The overtaken reset must run to its end first, as it may hold assets until then.
  ASSERT_TRUE(StepUntil([&] { return overtaken.IsCompleted(); }, 120));
  engine::Content::ClearTestHooks();
  EXPECT_EQ(ambience_->PreparedLooks(), 1u);
  // The keys cover a's look from the first road and dusk's from both, so neither the replaced
  // looks nor the overtaken one may keep a handle.
  for (const char* key :
       {"lut/noon", "lut/sunset", "sky/noon/dome", "sky/sunset/dome", "sky/sunset/cubemap", "env/city/night/projector"})
    EXPECT_EQ(engine::Content::RefCount(key), 0) << key << " is let go";
  EXPECT_EQ(engine::Content::RefCount("sky/night/dome"), 1) << "b's night look holds its dome";
  // The reference count and the texture on screen are separate: lut/noon has no handle left and is
  // still the global LUT.
  EXPECT_EQ(Lut(), Load("lut/noon")) << "b has no LUT at night and keeps the one shown: a's, not the overtaken dusk's";
}

}  // namespace

namespace {

TEST_F(Ambience, TrafficShadeReachesEveryRendererThroughOneReusedBlock) {
  // Provides applyLightExposure, which SetUp removed when it emptied the links.
  ConnectWorldToRenderer();
  auto* car = engine::GameObject::Create("Car");
  auto* vehicle = car->AddComponent<TrafficVehicle>();
  auto* body = car->AddComponent<engine::MeshRenderer>();
  // The wheel is a child object with its own renderer, so the exposure has to reach beyond the
  // car's own object.
  auto* wheel = engine::GameObject::Create("Wheel", &car->transform())->AddComponent<engine::MeshRenderer>();
  // The first call gives each renderer its block; the body's address is then remembered to show
  // that later calls reuse it.
  WorldLinks::Get().applyLightExposure(*vehicle, 0.25f);
  ASSERT_TRUE(body->propertyBlock() && wheel->propertyBlock());
  const engine::MaterialPropertyBlock* bodyBlock = body->propertyBlock();
  // The values go up and then down to zero, so a stale value would show. A block without the
  // property returns the default of -1, which cannot be mistaken for a written 0.
  for (float e : {0.25f, 0.75f, 0.f}) {
    WorldLinks::Get().applyLightExposure(*vehicle, e);
    EXPECT_FLOAT_EQ(body->propertyBlock()->GetFloat("_LightExposure", -1.f), e);
    EXPECT_FLOAT_EQ(wheel->propertyBlock()->GetFloat("_LightExposure", -1.f), e);
    EXPECT_EQ(body->propertyBlock(), bodyBlock) << "the renderer keeps its one block";
  }
}

}  // namespace
