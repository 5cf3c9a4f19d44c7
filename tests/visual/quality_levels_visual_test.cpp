// Each graphics quality level on the same frame of a race, in the real window under Xvfb: the
// shipped Low and High levels applied through the quality manager to one paused scene, both
// screenshots kept (<build>/artifacts/visual/quality_<level>.png). Low draws the scene smaller and
// scales it up, so its picture is softer than High's but shows the same road, sky and bike.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_manager.h"
#include "engine/render/render_settings.h"
#include "game/core/manager_quality.h"
#include "game/core/manager_save.h"
#include "game/core/progression_data.h"
#include "game/race/manager_gameplay.h"
#include "tests/support/game_window_fixture.h"

using namespace game;

namespace {

class QualityLevelsVisual : public testsupport::GameInWindow {};

// Mean absolute difference between horizontally neighbouring pixels: the picture's sharpness.
double Sharpness(const engine::Image& im) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < im.height; y += 3)
    for (int x = 1; x < im.width; x += 3) {
      const uint8_t* a = &im.pixels[im.Offset(x - 1, y)];
      const uint8_t* b = &im.pixels[im.Offset(x, y)];
      sum += std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) + std::abs(int(a[2]) - int(b[2]));
      ++n;
    }
  return n ? sum / double(n) : 0.0;
}

TEST_F(QualityLevelsVisual, EachLevelOnTheSameFrame) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow(0));
  ASSERT_TRUE(StepUntil([] { return ManagerGameplay::Instance() && ManagerGameplay::Instance()->Started(); }, 60 * 60));
  ManagerQuality* quality = ManagerQuality::Instance();
  ASSERT_NE(quality, nullptr) << "the boot scene's quality manager outlives its scene";
  ASSERT_EQ(quality->qualitySetup.qualityLevels.size(), 2u);
  Step(30);
  // The same frame for both: the world stands still.
  engine::Time::setTimeScale(0.f);
  quality->ApplyQualityLevel(1);
  const engine::Image high = Shot("quality_high.png");
  quality->ApplyQualityLevel(0);
  EXPECT_FLOAT_EQ(engine::QualitySettings::renderScale, 0.6f);
  const engine::Image low = Shot("quality_low.png");
  engine::Time::setTimeScale(1.f);
  ASSERT_EQ(high.width, low.width);
  // Both show the world (not a flat screen), Low somewhat softer.
  EXPECT_GT(Sharpness(high), 2.0);
  EXPECT_GT(Sharpness(low), 2.0);
  EXPECT_LT(Sharpness(low), Sharpness(high)) << "the lower render scale is softer";
}

}  // namespace
