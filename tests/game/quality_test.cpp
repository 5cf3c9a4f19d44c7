// Graphics quality: the level table and what a level does to the renderer's knobs, the scaled
// resolution, the scalers' formulas, the warm-up's choice and the adaptive-performance figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "game/core/manager_quality.h"
#include "sdk/adaptive_performance.h"
#include "tests/support/engine_fixture.h"

using namespace game;

namespace {

// Low has index 0 and High index 1, which is also the default; the tests rely on that order. High
// sets only three fields and leaves the others at the defaults of QualityLevelProperties.
QualitySetup TwoLevels() {
  QualitySetup s;
  s.defaultLevel = 1;
  QualityLevelProperties low;
  low.name = "Low";
  low.targetFrameRate = 30;
  low.antialiasing = 0;
  low.globalMipmapLimit = 1;
  low.shadowQuality = engine::ShadowQuality::HardOnly;
  low.lodBias = 0.6f;
  low.globalShaderLOD = 150;
  low.screenScale = 0.75f;
  QualityLevelProperties high;
  high.name = "High";
  // No frame cap of its own.
  high.targetFrameRate = -1;
  high.antialiasing = 4;
  s.qualityLevels = {low, high};
  return s;
}

class QualityTest : public testing_support::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    StartEngine();
    // The size is fixed because the expected render scales are worked out from it: 0.75 of 1080
    // lines gives 810.
    engine::RenderSystem::SetScreenSize(1920, 1080);
  }
  // These settings are statics shared by the whole process, so they are put back before the next
  // test. INT_MAX leaves the shader level of detail unlimited.
  void TearDown() override {
    engine::QualitySettings::Reset();
    engine::Shader::globalMaximumLOD = INT_MAX;
    EngineFixture::TearDown();
  }
  // The object is inactive while the component is added, so that the manager does not start up
  // before its qualitySetup is filled in.
  ManagerQuality* Make() {
    auto* go = engine::GameObject::Create("Quality");
    go->SetActive(false);
    auto* q = go->AddComponent<ManagerQuality>();
    q->qualitySetup = TwoLevels();
    go->SetActive(true);
    Step();  // its first frame applies the stored (here: the default) level
    return q;
  }
};

TEST_F(QualityTest, LevelsApplyToTheRendererAndBadOrRepeatedLevelsChangeNothing) {
  ManagerQuality* q = Make();
  EXPECT_EQ(q->ActualQualityLevel(), 1);
  EXPECT_EQ(engine::QualitySettings::antiAliasing, 4);
  int changes = 0;
  // Subscribed after Make, so the level applied on the first frame is not counted.
  auto sub = q->QualityLevelChanged.Subscribe([&] { ++changes; });

  struct Case {
    int level;
    int expectLevel;
    int expectChanges;
    const char* log;
  } cases[] = {
      {1, 1, 0, nullptr},  // the level already applied
      {2, 1, 0, "[QUALITY] Invalid quality level index: 2"},
      {-1, 1, 0, "[QUALITY] Invalid quality level index: -1"},
      {0, 0, 1, nullptr},
  };
  // The rows run in order on one manager, and each expectation includes what the rows before it
  // did. An index out of range is logged and leaves both the level and the change count alone.
  for (const Case& c : cases) {
    q->ApplyQualityLevel(c.level);
    EXPECT_EQ(q->ActualQualityLevel(), c.expectLevel) << c.level;
    EXPECT_EQ(changes, c.expectChanges) << c.level;
    if (c.log) {
      EXPECT_TRUE(log_.Contains(c.log)) << c.level;
    }
  }
  EXPECT_EQ(q->ActualQualityLevelName(), "Low");
  EXPECT_EQ(engine::QualitySettings::targetFrameRate, 30);
  EXPECT_EQ(engine::QualitySettings::antiAliasing, 0);
  EXPECT_EQ(engine::QualitySettings::globalTextureMipmapLimit, 1);
  EXPECT_EQ(engine::QualitySettings::shadows, engine::ShadowQuality::HardOnly);
  EXPECT_FLOAT_EQ(engine::QualitySettings::lodBias, 0.6f);
  EXPECT_EQ(engine::Shader::globalMaximumLOD, 150);
  EXPECT_FLOAT_EQ(engine::QualitySettings::renderScale, 810.f / 1080.f);
  // Back up and down again: the scale comes from the start size every time.
  q->ApplyQualityLevel(1);
  q->ApplyQualityLevel(0);
  // Scaling from the already scaled size would give 0.75 of 810 here, about 607 lines, instead of
  // 810 again.
  EXPECT_FLOAT_EQ(engine::QualitySettings::renderScale, 810.f / 1080.f);
  // One change from the table's last row and two from the switches up and down.
  EXPECT_EQ(changes, 3);
}

// The scalers follow the service: frames slower than the level's target lower the shader level
// of detail and raise the mipmap limit; switching levels gives back what they lowered and
// starts from the new level; never more detail than the level sets.
TEST_F(QualityTest, ScalersLowerDetailWhileTheFramesMissTheTarget) {
  ManagerQuality* q = Make();  // High: no frame cap (judged against 30), shader LOD unlimited
  ASSERT_NE(q->ap(), nullptr);
  ASSERT_TRUE(q->ScalersEnabled());
  // Feeds one whole window of equal frames. The service judges once per window, so each call moves
  // the scale by one step at most; half of the frame time is reported as CPU time.
  auto feed = [&](double seconds) {
    for (size_t i = 0; i < sdk::AdaptivePerformance::kWindow; ++i) q->ap()->ReportFrame(seconds, seconds / 2);
  };
  struct Step {
    double frame;
    int lod, mipLimit;
  } high[] = {
      {0.050, 262, 1},  // 20 fps: one level down (scale 0.75)
      {0.031, 262, 1},  // near the target: stays
      {0.050, 225, 1},  // scale 0.5
      {0.020, 262, 1},  // room to spare: one up
      {0.020, 300, 0},  // the top: every shader in full
  };
  // At 30 fps a frame may take about 33 ms. One window at 50 ms lowers the scale to 0.75, and the
  // shader level of detail becomes 150 + 0.75 * 150 = 262.5, cut to 262; at 0.5 it is 225. The 31
  // ms row meets the target too narrowly to go back up.
  for (const Step& s : high) {
    feed(s.frame);
    EXPECT_EQ(engine::Shader::globalMaximumLOD, s.lod) << s.frame;
    EXPECT_EQ(engine::QualitySettings::globalTextureMipmapLimit, s.mipLimit) << s.frame;
  }
  // Pushes the detail down once more, so that the level switch has something to give back.
  feed(0.050);
  q->ApplyQualityLevel(0);  // Low: shader LOD 150, mipmap limit 1, capped at 30
  EXPECT_EQ(engine::Shader::globalMaximumLOD, 150);
  EXPECT_EQ(engine::QualitySettings::globalTextureMipmapLimit, 1);
  // Four slow windows walk the scale from 0.75 down to 0. The first two ask for no more than the
  // limit of 1 that Low already has, so the mipmap limit rises only from the third.
  for (int mipLimit : {1, 1, 2, 2}) {
    feed(0.050);
    EXPECT_EQ(engine::Shader::globalMaximumLOD, 150) << "never above the level's own";
    EXPECT_EQ(engine::QualitySettings::globalTextureMipmapLimit, mipLimit);
  }
  q->SetScalersEnabled(false);
  EXPECT_EQ(engine::QualitySettings::globalTextureMipmapLimit, 1) << "given back";
  feed(0.050);
  EXPECT_EQ(engine::QualitySettings::globalTextureMipmapLimit, 1) << "stands still";
}

// The service's level from a fed sequence of frame times, and its events to the scalers.
TEST(AdaptivePerformance, LevelAndScalerEventsFromFrameTimes) {
  // Records the scale at each level event that really changed it, and counts how often it was
  // switched on and off.
  struct Recorder : sdk::AdaptivePerformanceScaler {
    std::vector<float> changes;
    int enabled = 0, disabled = 0;
    void OnLevel() override {
      if (ScaleChanged()) changes.push_back(Scale());
    }
    void OnEnabled() override { ++enabled; }
    void OnDisabled() override { ++disabled; }
  } on, off;
  // The folder does not exist, so no temperature is found and the frame times alone decide. The
  // scalers are registered by pointer and declared before the service, which makes them outlive
  // it.
  sdk::AdaptivePerformance ap(true, "/nonexistent");
  ap.AddScaler(&on);
  ap.AddScaler(&off);
  on.SetEnabled(true);
  ap.SetTargetFrameRate(30);
  const size_t w = sdk::AdaptivePerformance::kWindow;
  // One frame short of a window; the frame after the next check completes it.
  for (size_t i = 0; i + 1 < w; ++i) ap.ReportFrame(0.1, 0.01);
  EXPECT_EQ(ap.Level(), sdk::AdaptivePerformance::kLevels) << "no judgement before a whole window";
  ap.ReportFrame(0.1, 0.01);
  EXPECT_EQ(ap.Level(), 3);
  // Three of these windows take the level from 3 to 0. The fourth finds it at the bottom already
  // and adds no entry to the recorded changes.
  for (size_t i = 0; i < 4 * w; ++i) ap.ReportFrame(0.1, 0.01);
  EXPECT_EQ(ap.Level(), 0) << "and no lower";
  for (size_t i = 0; i < w; ++i) ap.ReportFrame(0.01, 0.005);
  EXPECT_EQ(ap.Level(), 1);
  // Each level is a quarter of the scale: 3, 2, 1 and 0 on the way down, then back to 1 after the
  // fast window.
  EXPECT_EQ(on.changes, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.f, 0.25f}));
  EXPECT_TRUE(off.changes.empty()) << "a disabled scaler hears nothing";
  EXPECT_EQ(off.enabled, 0);
  on.SetEnabled(false);
  EXPECT_EQ(on.disabled, 1);
  // A scaler that is switched off goes back to full scale, whatever level the service is at.
  EXPECT_FLOAT_EQ(on.Scale(), 1.f);

  sdk::AdaptivePerformance inactive(false, "/nonexistent");
  inactive.AddScaler(&off);
  // The scaler is enabled this time, so its empty list can only come from the inactive service.
  off.SetEnabled(true);
  for (size_t i = 0; i < 2 * w; ++i) inactive.ReportFrame(0.1, 0.01);
  EXPECT_EQ(inactive.Level(), sdk::AdaptivePerformance::kLevels) << "an inactive service never scales";
  EXPECT_TRUE(off.changes.empty());
}

TEST(QualityRules, ResolutionScalersAndWarmUp) {
  // Each side is scaled and rounded separately, and a half goes to the even neighbour, as the two
  // odd widths below show.
  EXPECT_EQ(ManagerQuality::ScaledResolution({1920, 1080}, 0.75f), glm::ivec2(1440, 810));
  EXPECT_EQ(ManagerQuality::ScaledResolution({1917, 1080}, 0.5f), glm::ivec2(958, 540)) << "958.5 to even";
  EXPECT_EQ(ManagerQuality::ScaledResolution({1919, 1080}, 0.5f), glm::ivec2(960, 540)) << "959.5 to even";
  EXPECT_EQ(ManagerQuality::ShaderLodFor(100.f, 300.f, 0.5f), 200);
  // The lower bound is cut to 100 and the share of the range, 199.3 * 0.25 = 49.825, to 49. Adding
  // first and cutting once would give 150.
  EXPECT_EQ(ManagerQuality::ShaderLodFor(100.7f, 300.f, 0.25f), 149) << "each part truncated";
  EXPECT_EQ(ManagerQuality::MipmapLimitFor(3.f, 0.f), 3);
  // Half of the limit is 1.5, which becomes 2. The limit runs opposite to the scale: full scale
  // drops no mipmaps.
  EXPECT_EQ(ManagerQuality::MipmapLimitFor(3.f, 0.5f), 2);
  EXPECT_EQ(ManagerQuality::MipmapLimitFor(3.f, 1.f), 0);

  const QualitySetup setup = TwoLevels();
  // The choice falls to Low under 30 fps, and exactly 30.0 still keeps High.
  for (auto [fps, level] : {std::pair{17.0, 0}, {29.9, 0}, {30.0, 1}, {144.0, 1}})
    EXPECT_EQ(ManagerQuality::WarmUpChoice(setup, 1, fps), level) << fps;
}

// The shipped levels, as the boot scene sets them: low first, high by default, each applying.
TEST(QualityRules, TheShippedLevels) {
  // Reads the real boot scene from the repository, so changing the shipped levels can mean
  // changing the figures here.
  auto levels = ManagerQuality::LevelsInScene(testing_support::RepoContentDir() + "/scenes/boot.json");
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].name, "Low");
  EXPECT_EQ(levels[1].name, "High");
  EXPECT_LT(levels[0].screenScale, levels[1].screenScale);
  ManagerQuality::ApplyToRenderer(levels[0], {1280, 720});
  EXPECT_FLOAT_EQ(engine::QualitySettings::renderScale, 432.f / 720.f);
  EXPECT_EQ(engine::QualitySettings::shadows, engine::ShadowQuality::Disable);
  EXPECT_EQ(engine::Shader::globalMaximumLOD, 150) << "the lit shaders' simple form";
  // This test has no fixture to clean up after it, so it restores the shared renderer settings
  // itself.
  engine::Shader::globalMaximumLOD = INT_MAX;
  engine::QualitySettings::Reset();
}

TEST(AdaptivePerformance, FiguresFromFramesAndTheThermalZones) {
  testing_support::TempDir sys;
  std::filesystem::create_directories(sys.Join("thermal_zone0"));
  std::filesystem::create_directories(sys.Join("thermal_zone1"));
  // Linux reports zone temperatures in thousandths of a degree, so 85000 is 85 degrees. Each
  // stream is a temporary that closes at the end of its line, so the files are complete before the
  // service reads them.
  std::ofstream(sys.Join("thermal_zone0/temp")) << "45000\n";
  std::ofstream(sys.Join("thermal_zone1/temp")) << "85000\n";
  sdk::AdaptivePerformance ap(true, sys.path());
  EXPECT_DOUBLE_EQ(ap.TemperatureCelsius(), 85.0) << "the hottest zone";
  EXPECT_FLOAT_EQ(ap.TemperatureLevel(), 0.9f);
  EXPECT_EQ(ap.WarningLevel(), sdk::AdaptivePerformance::ThrottlingImminent);
  EXPECT_EQ(sdk::AdaptivePerformance::WarningOf(95.0), sdk::AdaptivePerformance::Throttling);
  EXPECT_EQ(sdk::AdaptivePerformance::WarningOf(50.0), sdk::AdaptivePerformance::NoWarning);

  EXPECT_EQ(ap.PerformanceBottleneck(30), sdk::AdaptivePerformance::Unknown) << "no frames yet";
  for (int i = 0; i < 10; ++i) ap.ReportFrame(0.050, 0.010);  // 20 fps, the CPU idles
  EXPECT_NEAR(ap.AverageFrameTime(), 0.050, 1e-9);
  // The GPU's share is the frame time less the CPU time: 50 - 10 = 40 ms.
  EXPECT_NEAR(ap.AverageGpuFrameTime(), 0.040, 1e-9);
  EXPECT_EQ(ap.PerformanceBottleneck(30), sdk::AdaptivePerformance::GPU);
  // A whole window is fed so that the earlier GPU-bound frames no longer count in the averages.
  for (size_t i = 0; i < sdk::AdaptivePerformance::kWindow; ++i) ap.ReportFrame(0.050, 0.048);
  EXPECT_EQ(ap.PerformanceBottleneck(30), sdk::AdaptivePerformance::CPU);
  for (size_t i = 0; i < sdk::AdaptivePerformance::kWindow; ++i) ap.ReportFrame(0.030, 0.010);
  // At 30 ms the frames keep within the 33.3 ms of a 30 fps target, so the target itself is what
  // holds the rate.
  EXPECT_EQ(ap.PerformanceBottleneck(30), sdk::AdaptivePerformance::TargetFrameRate);

  sdk::AdaptivePerformance none(true, sys.Join("missing"));
  // A negative temperature means there was no reading, and that must not raise a warning.
  EXPECT_LT(none.TemperatureCelsius(), 0.0);
  EXPECT_EQ(none.WarningLevel(), sdk::AdaptivePerformance::NoWarning);
}

}  // namespace
