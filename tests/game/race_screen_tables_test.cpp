// The race screens' rules that are numbers and texts: the HUD's speed display and last-seconds
// timer, and the pause screen's booster block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/screens/race_screen_tables.h"

namespace {

using game::PauseBoosterTable;
using game::SpeedDisplayValue;

TEST(HudSpeedDisplay, RoundsHalfToEvenAndClampsToThreeDigits) {
  struct Case {
    float kmh;
    bool kmhUnit;
    int shown;
  };
  const Case cases[] = {
      {2.5f, true, 2},    {3.5f, true, 4},     {99.5f, true, 100},
      {98.5f, true, 98},  {999.4f, true, 999}, {1000.f, true, 999},
      {1e30f, true, 999}, {-3.f, true, 0},     {std::numeric_limits<float>::quiet_NaN(), true, 0},
      {100.f, false, 62}, {0.f, false, 0},     {std::numeric_limits<float>::infinity(), true, 999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SpeedDisplayValue(c.kmh, c.kmhUnit), c.shown) << c.kmh << (c.kmhUnit ? " km/h" : " mph");
}

TEST(HudTimer, TicksOncePerWholeSecondBelowFiveSeconds) {
  // Remaining time frame by frame, and whether the tick sounds on that frame.
  struct Frame {
    float remaining;
    bool tick;
  };
  const std::vector<Frame> frames = {
      {6.2f, false}, {5.6f, false}, {5.0f, false},  // exactly 5 s: no tick
      {4.98f, true}, {4.5f, false}, {4.01f, false},
      {3.99f, true}, {3.2f, false}, {1.0f, true},  // two seconds crossed in one frame: still one tick
      {0.5f, true},  {0.2f, false}, {-0.1f, true},
  };
  game::TimerTick timer;
  timer.Advance(7.f);
  for (const Frame& f : frames) EXPECT_EQ(timer.Advance(f.remaining), f.tick) << "at " << f.remaining << " s";
}

TEST(HudTimer, PulsesBetweenOneAndOnePointThreeEverySixTenths) {
  EXPECT_FLOAT_EQ(game::TimerPulseScale(0.f), 1.f);
  EXPECT_FLOAT_EQ(game::TimerPulseScale(0.3f), 1.3f);
  EXPECT_NEAR(game::TimerPulseScale(0.45f), 1.15f, 1e-5f);
  EXPECT_NEAR(game::TimerPulseScale(0.6f), 1.f, 1e-5f);
  EXPECT_NEAR(game::TimerPulseScale(12.15f), 1.15f, 1e-4f);
}

TEST(PauseBooster, TheTableOfChargeFillButtonAndGlows) {
  struct Case {
    bool hasBooster;
    float fill;
    bool active;
    bool ads;
    const char* percentage;
    bool fillShown, fillInteractable, glows;
  };
  const Case cases[] = {
      {true, 0.996f, false, true, "99%", true, true, false},
      {true, 1.0f, false, true, "100%", true, false, true},
      {true, 0.9999995f, false, true, "99%", true, false, true},  // approximately full
      {true, 0.5f, true, true, "50%", true, false, false},        // active: nothing to fill
      {true, 0.5f, false, false, "50%", false, false, false},     // ads off: no offer at all
      {true, 0.f, false, true, "0%", true, true, false},
      {false, 0.7f, false, true, "0%", true, false, false},  // no booster installed
  };
  for (const Case& c : cases) {
    auto v = PauseBoosterTable(c.hasBooster, c.fill, c.active, c.ads);
    SCOPED_TRACE(testing::Message() << "fill " << c.fill << (c.active ? " active" : "") << (c.ads ? " ads" : " no ads")
                                    << (c.hasBooster ? "" : " no booster"));
    EXPECT_EQ(v.percentage, c.percentage);
    EXPECT_EQ(v.boxShown, c.ads);
    EXPECT_EQ(v.fillShown, c.fillShown);
    EXPECT_EQ(v.fillInteractable, c.fillInteractable);
    EXPECT_EQ(v.glowsShown, c.glows);
  }
}

TEST(PauseObjective, WithoutAModeTheFinishLineAndNoTimer) {
  auto v = game::PauseObjectiveTable(nullptr);
  EXPECT_EQ(v.objective, "Reach the finish line before time runs out");
  EXPECT_FALSE(v.timeShown);
  EXPECT_EQ(game::HudObjectiveText(nullptr), "Reach the finish line before time runs out");
}

}  // namespace
