// The career's balance, over the shipped balance data and content: every career level, ridden
// headless from the real boot scene by the scripted riders of tools/autopilot with the level's own
// bike, is won by the careful rider and, from the fifth level on, lost by the poor one. The races
// are seeded, so each case rides the same race every time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/log.h"
#include "game/core/config/balance_records.h"
#include "tests/support/engine_fixture.h"
#include "tools/tuning/tuning_race.h"

using namespace game;

namespace {

constexpr int kMaxCareerLevels = 60;
constexpr uint32_t kSeed = 1;
// A fixed step of 1/30 s keeps the suite's time down; docs/balance-data.md has the table at 1/60 s
// and at this step alike (the outcomes are the same).
constexpr float kStep = 1.f / 30.f;

class CareerBalance : public testing_support::EngineFixture, public testing::WithParamInterface<int> {};

std::string Describe(const TuningRaceResult& r) {
  return r.levelID + " " + r.objective + " " + std::to_string(r.objectiveValue) + "/" +
         std::to_string(r.objectiveAmount) + ", " + std::to_string(r.crashes) + " crashes, " +
         std::to_string(r.overtakes) + " overtakes, " + std::to_string(r.raceSeconds) + " s";
}

TEST_P(CareerBalance, TheCarefulRiderWinsAndFromTheFifthLevelThePoorOneLoses) {
  data_.Write("prefs.json", kBaselinePrefsJson);  // the base balance data, not a drawn A/B variant
  StartEngine();
  engine::Log::SetStdoutLevel(engine::LogLevel::Error);
  ASSERT_TRUE(BootMainScene(kStep));
  const int level = GetParam();
  ASSERT_LE(int(CareerLevels().size()), kMaxCareerLevels) << "more career levels than this test rides";
  if (level >= int(CareerLevels().size())) GTEST_SKIP() << "no career level " << level + 1;

  TuningRaceResult careful = RideCareerLevel(level, Autopilot::Skill::Careful, kSeed, kStep);
  ASSERT_TRUE(careful.finished) << Describe(careful);
  EXPECT_TRUE(careful.won) << "the careful rider loses " << Describe(careful);
  if (level >= 4) {
    TuningRaceResult poor = RideCareerLevel(level, Autopilot::Skill::Poor, kSeed, kStep);
    ASSERT_TRUE(poor.finished) << Describe(poor);
    EXPECT_FALSE(poor.won) << "the poor rider wins " << Describe(poor);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCareerLevel, CareerBalance, testing::Range(0, kMaxCareerLevels),
                         [](const testing::TestParamInfo<int>& info) {
                           char name[32];
                           std::snprintf(name, sizeof name, "career_%02d", info.param + 1);
                           return std::string(name);
                         });

}  // namespace
