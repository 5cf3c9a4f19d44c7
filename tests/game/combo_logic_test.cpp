// The overtake combo window as a timeline of race events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/race/combo_logic.h"
#include "tests/support/race_fakes.h"

using namespace game;

namespace {

using testing_support::FakeRace;
using testing_support::FakeRider;

// Drives ComboLogic through a fake rider and a fake race and checks the multiplier and the share
// of the chain window left after each event. A timeline is a list of rows, each a step with the
// values expected once it has run; the loop raises the matching fake event or calls Update, then
// compares. Overtakes, crashes, continues and resets arrive as events, while time passes only
// through Update. The second test covers a window of zero length and the release of the
// subscriptions.
enum class Step { Left, Right, Time, Crash, Continue, Reset };

struct Row {
  Step step;
  float dt;  // for Time
  int multiplier;
  // Share of the window still left: with the 5 second window used below, a 4 second step leaves (5
  // - 4) / 5 = 0.2.
  float percentage;
};

TEST(ComboLogic, Timeline) {
  struct Timeline {
    std::string name;
    std::vector<Row> rows;
  };
  const std::vector<Timeline> timelines = {
      {"three overtakes within the window",
       {{Step::Left, 0, 1, 1.f},
        {Step::Time, 4.f, 1, 0.2f},
        {Step::Right, 0, 2, 1.f},
        {Step::Time, 4.9f, 2, 0.02f},
        {Step::Left, 0, 3, 1.f}}},
      {"a gap over the window breaks the chain",
       {{Step::Left, 0, 1, 1.f}, {Step::Right, 0, 2, 1.f}, {Step::Time, 5.01f, 0, 0.f}, {Step::Left, 0, 1, 1.f}}},
      {"a window emptied exactly keeps the chain for that frame",
       {{Step::Left, 0, 1, 1.f},
        {Step::Time, 2.5f, 1, 0.5f},
        {Step::Time, 2.5f, 1, 0.f},
        {Step::Time, 0.001f, 0, 0.f}}},
      {"a crash breaks it at once", {{Step::Left, 0, 1, 1.f}, {Step::Right, 0, 2, 1.f}, {Step::Crash, 0, 0, 0.f}}},
      {"a race reset breaks it", {{Step::Left, 0, 1, 1.f}, {Step::Reset, 0, 0, 0.f}}},
      {"a continue keeps the multiplier and refills the window",
       {{Step::Left, 0, 1, 1.f},
        {Step::Right, 0, 2, 1.f},
        {Step::Time, 4.f, 2, 0.2f},
        {Step::Continue, 0, 2, 1.f},
        {Step::Time, 4.f, 2, 0.2f},
        {Step::Right, 0, 3, 1.f}}},
      {"a continue with no chain starts none", {{Step::Continue, 0, 0, 1.f}, {Step::Time, 5.5f, 0, 0.f}}},
  };
  for (const auto& t : timelines) {
    SCOPED_TRACE(t.name);
    FakeRace race;
    FakeRider rider;
    // Declared after the fakes, so it is destroyed before them and its handlers can leave events
    // that still exist.
    ComboLogic combo(&rider, 5.f, &race);
    EXPECT_EQ(combo.Multiplier(), 0);
    EXPECT_EQ(combo.ChainTimerPercentage(), 0.f);
    for (size_t i = 0; i < t.rows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i));
      const Row& r = t.rows[i];
      switch (r.step) {
        case Step::Left:
          rider.left.Raise();
          break;
        case Step::Right:
          rider.right.Raise();
          break;
        case Step::Time:
          combo.Update(r.dt);
          break;
        case Step::Crash:
          rider.crash.Raise();
          break;
        case Step::Continue:
          race.playerResurrect.Raise();
          break;
        case Step::Reset:
          race.gameReset.Raise();
          break;
      }
      EXPECT_EQ(combo.Multiplier(), r.multiplier);
      EXPECT_NEAR(combo.ChainTimerPercentage(), r.percentage, 1e-5f);
      // These bounds hold after an overshoot too: the 5.01 step runs past the 5 second window, yet
      // the timer stops at 0.
      EXPECT_GE(combo.chainTimer(), 0.f);
      EXPECT_LE(combo.chainTimer(), combo.chainMaxTime());
    }
  }
}

TEST(ComboLogic, AZeroWindowReportsNoFillAndReleasesItsHandlers) {
  FakeRace race;
  FakeRider rider;
  {
    // The inner scope ends this object before the fakes, which lets their subscriber counts be
    // read afterwards.
    ComboLogic combo(&rider, 0.f, &race);
    rider.left.Raise();
    EXPECT_EQ(combo.Multiplier(), 1);
    EXPECT_EQ(combo.ChainTimerPercentage(), 0.f) << "no 0/0";
    combo.Update(0.016f);
    EXPECT_EQ(combo.Multiplier(), 0);
    EXPECT_EQ(rider.left.SubscriberCount(), 1u);
  }
  EXPECT_EQ(rider.left.SubscriberCount(), 0u);
  EXPECT_EQ(rider.crash.SubscriberCount(), 0u);
  EXPECT_EQ(race.gameReset.SubscriberCount(), 0u);
}

}  // namespace
