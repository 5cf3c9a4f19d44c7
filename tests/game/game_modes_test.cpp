// The race modes' win and lose rules, driven by a fake race manager and rider.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "game/race/combo_logic.h"
#include "game/core/torvel.h"
#include "game/race/game_modes.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/race_fakes.h"

namespace {

using testing_support::FakeRace;
using testing_support::FakeRider;

// Drives each race mode by hand: a test moves the fake rider, raises the events a race would
// raise, steps the mode with UpdateGameMode and then reads its value, remaining time, Win and
// Lose. The fixture owns the fakes and hands out links that point at them, and Record gathers the
// objective updates of a mode into one shared list. Several results change only in the step after
// an event, so the order of raise and step is part of what is tested. Spawned objects live in the
// engine's World, which is emptied after each test.
class GameModes : public ::testing::Test {
 protected:
  void TearDown() override { engine::World::Clear(); }

  // The links hold pointers to the fixture's own fakes. League starts at one point per metre;
  // LeagueScoreTable overrides that rate on its copy.
  GameModeLinks Links() {
    GameModeLinks l;
    l.race = &race;
    l.rider = &rider;
    l.continueExtraTime = 10;
    l.league.overtakePoints = 50;
    l.league.boosterPoints = 250;
    l.league.bonusDistanceCurrency = 1;
    l.league.bonusDistanceAmount = 1;
    // The midpoint replaces chance, so a coin's sideways position is predictable: the middle of
    // [-2.5, 2.5] is 0.
    l.random = [](float a, float b) { return (a + b) * 0.5f; };
    return l;
  }
  static LevelData Level(const std::string& objective, int length, int goal, float time) {
    LevelData l;
    l.levelID = "test_" + objective;
    l.levelObjective = objective;
    l.levelLength = length;
    l.objectiveAmount = goal;
    l.timeToComplete = time;
    return l;
  }
  TemplateSpawner Spawner(const std::string& name) {
    // Captures the name by value because the spawner is called after this function has returned,
    // when a reference could dangle.
    return [name] { return engine::GameObject::Create(name); };
  }
  // Records every objective update of a mode.
  std::vector<int>& Record(GameMode& mode) {
    subs.push_back(mode.OnUpdateObjective.Subscribe([this](int v) { raised.push_back(v); }));
    return raised;
  }

  // Modes are locals of the test body and die before these members, so the pointers given out by
  // Links stay valid for a mode's whole life.
  FakeRace race;
  FakeRider rider;
  DifficultyData difficulty;
  std::vector<int> raised;
  // Declared after raised, so the subscriptions are gone before the vector their handlers write
  // to.
  std::vector<engine::Subscription> subs;
};

// 3000 m, 3 checkpoints, 60 s: 25 s at the start, +17.5 s at 1000 m and 2000 m, nothing at the
// finish, won at the step after the finish.
TEST_F(GameModes, CheckpointWorkedExampleAsATimeTable) {
  Checkpoint mode(Level("checkpoints", 3000, 3, 60.f), difficulty, Spawner("Checkpoint"), Spawner("Finish"), Links());
  Record(mode);
  // 3000 m / 3 checkpoints = 1000 m. The time adds up to the level's budget: 25 + 2 * 17.5 = 60.
  EXPECT_EQ(mode.distanceStep, 1000.f);
  EXPECT_EQ(mode.initialTime, 25.f);
  EXPECT_EQ(mode.GetTimeStep(), 17.5f);
  // Two objects serve the whole race: distanceTrigger moves from checkpoint to checkpoint, and
  // trStartAndEndGoal marks the finish.
  ASSERT_TRUE(mode.distanceTrigger && mode.trStartAndEndGoal);
  EXPECT_FALSE(mode.distanceTrigger->activeSelf());
  EXPECT_FALSE(mode.trStartAndEndGoal->activeSelf());
  EXPECT_EQ(mode.distanceTrigger->transform().position().z, 1000.f);

  struct Row {
    float dt;       // race time passed before this row
    float z;        // rider position
    bool reach;     // the rider enters the trigger at z
    float remaining;
    int value;
    bool checkpointShown, finishShown, win;
  };
  // Remaining time, row by row: 25 - 10 = 15, 15 - 1 = 14, 14 - 4 + 17.5 = 27.5, 27.5 - 10 + 17.5
  // = 35, 35 - 15 = 20. The 300 m rule delays the first checkpoint only; once one is reached, the
  // next trigger shows at once, as the finish does from 1000 m away.
  const std::vector<Row> rows = {
      {0.f, 0.f, false, 25.f, 0, false, false, false},
      {10.f, 700.f, false, 15.f, 0, false, false, false},  // exactly 300 m before: not yet
      {1.f, 701.f, false, 14.f, 0, true, false, false},
      {4.f, 1000.f, true, 10.f + 17.5f, 1, true, false, false},
      {10.f, 2000.f, true, 17.5f + 17.5f, 2, false, true, false},
      {15.f, 3000.f, true, 20.f, 3, false, false, false},  // the finish adds nothing
      {0.f, 3000.f, false, 20.f, 3, false, false, true},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    rider.position.z = r.z;
    // The step comes before the trigger, so the row's time is spent first and the bonus is added
    // on top. It also means a win from reaching the finish cannot show until the next row's step,
    // which is why the last row has a dt of 0.
    mode.UpdateGameMode(r.dt);
    if (r.reach) rider.checkpoint.Raise();
    EXPECT_FLOAT_EQ(mode.GetRemainingTime(), r.remaining);
    EXPECT_EQ(mode.CurrentValue(), r.value);
    EXPECT_EQ(mode.distanceTrigger->activeSelf(), r.checkpointShown);
    EXPECT_EQ(mode.trStartAndEndGoal->activeSelf(), r.finishShown);
    EXPECT_EQ(mode.Win(), r.win);
    EXPECT_FALSE(mode.Lose());
    if (r.value == 1) { EXPECT_EQ(mode.distanceTrigger->transform().position().z, 2000.f); }
    if (r.value == 2) {
      EXPECT_EQ(mode.trStartAndEndGoal->transform().position().z, 3000.f);
      EXPECT_EQ(mode.GetDistanceToGoal(), 1000);
    }
  }
  EXPECT_EQ(raised, (std::vector<int>{1, 2, 3}));
  // The whole budget is 60 s: 40 s spent, 20 s left.
  EXPECT_FLOAT_EQ(mode.time() + mode.GetRemainingTime(), 60.f);

  mode.Destroy();
  // The objects are looked up after the end of the frame, when those given up by Destroy must be
  // gone.
  engine::World::EndOfFrame();
  EXPECT_EQ(engine::World::Find("Checkpoint"), nullptr);
  EXPECT_EQ(engine::World::Find("Finish"), nullptr);
  rider.checkpoint.Raise();
  EXPECT_EQ(mode.CurrentValue(), 3) << "no handler left after Destroy";
}

// With a goal of 0 or 1 nothing lies between start and finish, so the whole 60 s is given at once
// and the finish is visible from the start. Dividing the length or the time by the goal would fail
// at 0, so Goal() reports 1.
TEST_F(GameModes, CheckpointWithTooFewCheckpointsIsAPlainRun) {
  testing_support::LogCapture log;
  for (int goal : {0, 1}) {
    SCOPED_TRACE(goal);
    Checkpoint mode(Level("checkpoints", 3000, goal, 60.f), difficulty, Spawner("Checkpoint"), Spawner("Finish"), Links());
    EXPECT_EQ(mode.Goal(), 1);
    EXPECT_FLOAT_EQ(mode.GetRemainingTime(), 60.f);
    EXPECT_TRUE(mode.trStartAndEndGoal->activeSelf());
    EXPECT_EQ(mode.trStartAndEndGoal->transform().position().z, 3000.f);
    mode.UpdateGameMode(1.f);
    EXPECT_FALSE(mode.Win());
    rider.checkpoint.Raise();
    mode.UpdateGameMode(1.f);
    EXPECT_TRUE(mode.Win());
    // Two steps of 1 s from 60 s; reaching the finish added nothing.
    EXPECT_FLOAT_EQ(mode.GetRemainingTime(), 58.f);
    mode.Destroy();
  }
  // The log spans both passes, so a count of 1 shows that a goal of 1 is accepted silently.
  EXPECT_EQ(log.Count("has 0 checkpoints"), 1);
}

TEST_F(GameModes, TimeTrialPercentageFinishAndWin) {
  TimeTrial mode(Level("timeTrial", 3000, 0, 100.f), difficulty, Spawner("Finish"), Links());
  Record(mode);
  ASSERT_TRUE(mode.distanceTrigger);
  EXPECT_FALSE(mode.distanceTrigger->activeSelf());
  struct Row {
    float z;
    int value;
    bool finishShown, win;
  };
  // The value is the percentage rounded with halves going to the even number: 75 / 3000 = 2.5 %
  // gives 2, where rounding halves up would give 3. Win goes by the position and not by this
  // value, as the rows at 2999.9 and 3000 show.
  const std::vector<Row> rows = {
      {0.f, 0, false, false},     {75.f, 2, false, false},      // 2.5 % rounds to 2
      {75.f, 2, false, false},    {105.f, 4, false, false},     // 3.5 % rounds to 4
      {2700.f, 90, false, false},                               // exactly 300 m left: not yet
      {2700.5f, 90, true, false}, {2999.9f, 100, true, false},  // 99.997 % shows 100, not won
      {3000.f, 100, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.z);
    rider.position.z = r.z;
    mode.UpdateGameMode(0.1f);
    EXPECT_EQ(mode.CurrentValue(), r.value);
    EXPECT_EQ(mode.distanceTrigger->activeSelf(), r.finishShown);
    EXPECT_EQ(mode.Win(), r.win);
  }
  EXPECT_EQ(mode.distanceTrigger->transform().position().z, 3000.f);
  // Eight steps give four updates: the first row equals the starting value 0, and repeated values
  // stay silent.
  EXPECT_EQ(raised, (std::vector<int>{2, 4, 90, 100})) << "raised only on change";
  // Past the finish the distance turns negative, 3000 - 3010 = -10, while the normalized value is
  // capped at 1.
  rider.position.z = 3010.f;
  EXPECT_EQ(mode.GetDistanceToGoal(), -10);
  EXPECT_EQ(mode.NormalizedDistanceToGoal(), 1.f);
}

TEST_F(GameModes, RemainingTimeExactlyZeroLosesAndAContinueClearsIt) {
  TimeTrial mode(Level("timeTrial", 3000, 0, 8.f), difficulty, Spawner("Finish"), Links());
  // 2.5 and 0.5 are exact in binary, so 8 - 3 * 2.5 - 0.5 is exactly 0 and the boundary can be
  // compared without a tolerance.
  for (int i = 0; i < 3; ++i) {
    mode.UpdateGameMode(2.5f);
    EXPECT_FALSE(mode.Lose());
  }
  mode.UpdateGameMode(0.5f);  // 8 - 8 = 0
  EXPECT_EQ(mode.GetRemainingTime(), 0.f);
  EXPECT_TRUE(mode.Lose());
  EXPECT_EQ(mode.GetRemainigTimeStr(), Torvel::TimeUtils::FormatTime(0.f));
  // The continue adds continueExtraTime to what is left, 0 + 10 = 10. The step of length 0 lets
  // the mode judge Lose again without spending any of it.
  race.playerResurrect.Raise();
  mode.UpdateGameMode(0.f);
  EXPECT_FALSE(mode.Lose());
  EXPECT_EQ(mode.GetRemainingTime(), 10.f);
  mode.UpdateGameMode(11.f);
  EXPECT_TRUE(mode.Lose());
  EXPECT_EQ(mode.GetRemainigTimeStr(), Torvel::TimeUtils::FormatTime(0.f)) << "never shown negative";
}

TEST_F(GameModes, OvertakesCountBothSidesAndGoalZeroWinsAtOnce) {
  // 0 overtakes already meet a goal of 0, so the first step wins.
  Overtakes zero(Level("overtaking", 6000, 0, 60.f), difficulty, Links());
  zero.UpdateGameMode(0.016f);
  EXPECT_TRUE(zero.Win());

  Overtakes mode(Level("overtaking", 6000, 3, 60.f), difficulty, Links());
  Record(mode);
  rider.left.Raise();
  rider.right.Raise();
  mode.UpdateGameMode(1.f);
  EXPECT_FALSE(mode.Win());
  rider.left.Raise();
  mode.UpdateGameMode(1.f);
  EXPECT_TRUE(mode.Win());
  EXPECT_EQ(raised, (std::vector<int>{1, 2, 3}));
  mode.Destroy();
  rider.left.Raise();
  EXPECT_EQ(mode.CurrentValue(), 3);
}

TEST_F(GameModes, ComboChainFollowsTheMultiplierAndRaisesOnlyOnGrowth) {
  // The modes take a weak pointer to a const ComboLogic: they read the multiplier but neither keep
  // the object alive nor advance it. Time in the combo window therefore passes only through
  // combo->Update, not through the mode's steps below.
  auto combo = std::make_shared<ComboLogic>(&rider, 5.f, &race);
  ComboChain zero(Level("comboChain", 6000, 0, 60.f), difficulty, combo, Links());
  zero.UpdateGameMode(0.016f);
  EXPECT_TRUE(zero.Win());

  ComboChain mode(Level("comboChain", 6000, 4, 60.f), difficulty, combo, Links());
  Record(mode);
  for (int i = 0; i < 3; ++i) {
    rider.right.Raise();
    mode.UpdateGameMode(1.f);
  }
  EXPECT_EQ(mode.CurrentValue(), 3);
  // 6 s is longer than the 5 s window given above. The value follows the multiplier down to 0, but
  // that drop raises no update.
  combo->Update(6.f);  // the window runs out
  mode.UpdateGameMode(1.f);
  EXPECT_EQ(mode.CurrentValue(), 0);
  EXPECT_FALSE(mode.Win());
  EXPECT_EQ(raised, (std::vector<int>{1, 2, 3})) << "a broken chain is silent";

  // Without the rider's combo logic the mode logs once and never wins.
  testing_support::LogCapture log;
  ComboChain orphan(Level("comboChain", 6000, 2, 60.f), difficulty, std::weak_ptr<const ComboLogic>(), Links());
  // Two steps, so that a message logged on each step would be counted twice.
  orphan.UpdateGameMode(1.f);
  orphan.UpdateGameMode(1.f);
  EXPECT_FALSE(orphan.Win());
  EXPECT_EQ(log.Count("without the rider's combo logic"), 1);
}

TEST_F(GameModes, LeagueScoreTable) {
  struct Row {
    int currency, amount;
    float z;
    int overtakes, boosters;
    int score;
  };
  // Distance points are metres * currency / amount, rounded down at the end: 1234 * 10 / 500 =
  // 24.68 gives 24. Dividing the rate first in integers would give 10 / 500 = 0 and lose the
  // score. Overtakes add 50 each and boosters 250 each.
  const std::vector<Row> rows = {
      {1, 1, 1234.9f, 0, 0, 1234},
      {10, 500, 1234.f, 0, 0, 24},    // a rate below one point per metre still scores
      {10, 500, 500.f, 2, 1, 10 + 100 + 250},
      {0, 0, 99.5f, 1, 0, 99 + 50},   // amount 0: one point per metre, logged
      {1, 1, 0.f, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.currency) + "/" + std::to_string(r.amount) + " at " + std::to_string(r.z));
    testing_support::LogCapture log;
    // Installed before the mode is built, so that the mode finds a booster to subscribe to; each
    // row gets a fresh one.
    rider.booster = std::make_unique<engine::Event<>>();
    GameModeLinks links = Links();
    links.league.bonusDistanceCurrency = r.currency;
    links.league.bonusDistanceAmount = r.amount;
    League mode(Level("league", 99999, 0, 0.f), links);
    raised.clear();
    Record(mode);
    for (int i = 0; i < r.overtakes; ++i) rider.left.Raise();
    for (int i = 0; i < r.boosters; ++i) rider.booster->Raise();
    rider.position.z = r.z;
    mode.UpdateGameMode(0.016f);
    // The second step changes nothing in the race and still raises the same score, unlike the
    // other modes, which report changes.
    mode.UpdateGameMode(0.016f);
    EXPECT_EQ(mode.CurrentValue(), r.score);
    EXPECT_EQ(raised, (std::vector<int>{r.score, r.score})) << "raised every frame";
    EXPECT_EQ(log.Contains("League distance amount is 0"), r.amount == 0);
    EXPECT_FALSE(mode.Win());
    subs.clear();
  }
}

TEST_F(GameModes, LeagueCrashLosesAContinueClearsIt) {
  League mode(Level("league", 99999, 0, 0.f), Links());
  rider.crash.Raise();
  // The crash counts as soon as it is raised, with no step in between.
  EXPECT_TRUE(mode.Lose());
  mode.UpdateGameMode(0.016f);
  EXPECT_TRUE(mode.Lose()) << "the step does not clear it";
  race.playerResurrect.Raise();
  EXPECT_FALSE(mode.Lose());
  rider.right.Raise();
  rider.crash.Raise();
  mode.UpdateGameMode(0.016f);
  EXPECT_EQ(mode.CurrentValue(), 50) << "points stay across a crash";
  mode.Destroy();
  // After Destroy a continue no longer reaches the mode, so the crash from before stays in force.
  race.playerResurrect.Raise();
  EXPECT_TRUE(mode.Lose());
}

TEST_F(GameModes, LeagueFollowsTheRidersCurrentBooster) {
  // No booster yet (the vehicle is not loaded at the first level choice).
  League mode(Level("league", 99999, 0, 0.f), Links());
  rider.booster = std::make_unique<engine::Event<>>();
  // The start of a race is the mode's cue to look up the rider's booster, since there was none to
  // subscribe to at construction.
  race.statusChange.Raise(true);
  rider.booster->Raise();
  mode.UpdateGameMode(0.f);
  EXPECT_EQ(mode.CurrentValue(), 250);

  // A vehicle change installs another booster; the old one stays around.
  auto old = std::move(rider.booster);
  rider.booster = std::make_unique<engine::Event<>>();
  race.statusChange.Raise(false);
  race.statusChange.Raise(true);
  // A second start without a stop must not subscribe twice; otherwise one activation would score
  // 500 instead of 250.
  race.statusChange.Raise(true);
  old->Raise();
  rider.booster->Raise();
  mode.UpdateGameMode(0.f);
  EXPECT_EQ(mode.CurrentValue(), 500) << "the new booster scores once, the old one no more";
  EXPECT_EQ(old->SubscriberCount(), 0u);
  EXPECT_EQ(rider.booster->SubscriberCount(), 1u);
  mode.Destroy();
  EXPECT_EQ(rider.booster->SubscriberCount(), 0u);
}

class BonusMode : public GameModes {
 protected:
  BonusLevelData BonusLevel(float density) {
    BonusLevelData l;
    // Assigns just the LevelData part of the bonus level; the coin fields are set after it.
    static_cast<LevelData&>(l) = Level("bonus", 999999, 0, 30.f);
    l.coinDensity = density;
    l.coinValue = 7;
    return l;
  }
  TemplateSpawner CoinSpawner() {
    return [] {
      auto* go = engine::GameObject::Create("Coin");
      go->AddComponent<BonusCoin>();
      return go;
    };
  }
};

TEST_F(BonusMode, CoinsAreCollectedOnceRecycledAndNeverRunOut) {
  Bonus mode(BonusLevel(0.0625f), difficulty, CoinSpawner(), 5.f, Links());
  // 16 m apart from 66 m, 200 m of them.
  ASSERT_EQ(mode.activeCoins().size(), 13u);
  EXPECT_EQ(mode.activeCoins().front()->transform().position().z, 66.f);
  EXPECT_EQ(mode.activeCoins().back()->transform().position().z, 258.f);
  EXPECT_EQ(mode.activeCoins().front()->transform().position().x, 0.f) << "the middle of [-2.5, 2.5]";
  EXPECT_EQ(mode.activeCoins().front()->transform().position().y, 0.5f);
  EXPECT_EQ(mode.activeCoins().front()->coinValue, 7);

  BonusCoin* first = mode.activeCoins().front().get();
  // Collecting moves the coin to the pool and switches it off without destroying it, so the
  // pointer is still good for the second report, which must pay nothing: 7, not 14.
  BonusCoin::CoinCollected.Raise(first, first->coinValue);
  BonusCoin::CoinCollected.Raise(first, first->coinValue);  // the rig's second collider
  EXPECT_EQ(mode.CurrentValue(), 7);
  EXPECT_FALSE(first->gameObject()->activeSelf());
  EXPECT_EQ(mode.coinsPool().size(), 1u);

  // Ride 15 km at 1.5 m per frame (324 km/h at 60 frames per second): coins keep coming ahead,
  // the pool feeds them.
  int madeAfterWarmUp = 0;
  for (int frame = 1; frame <= 10000; ++frame) {
    rider.position.z = 1.5f * float(frame);
    mode.UpdateGameMode(1.f / 60.f);
    ASSERT_FALSE(mode.activeCoins().empty());
    ASSERT_GT(mode.activeCoins().back()->transform().position().z - rider.position.z, 0.f);
    // By this frame the pool has to hold enough coins for the rest of the ride; the count is
    // compared again after 9000 more frames.
    if (frame == 1000) madeAfterWarmUp = mode.coinsMade();
  }
  EXPECT_EQ(mode.coinsMade(), madeAfterWarmUp) << "no new coin objects after the first batches";
  EXPECT_LT(mode.coinsMade(), 40);
  EXPECT_FALSE(mode.Win());
  EXPECT_TRUE(mode.Lose()) << "166 s on a 30 s budget: a bonus race ends by time";

  mode.Destroy();
  engine::World::EndOfFrame();
  EXPECT_EQ(engine::World::Find("Coin"), nullptr);
  // The event is static, so a handler left behind would still be called in later tests.
  EXPECT_EQ(BonusCoin::CoinCollected.SubscriberCount(), 0u);
}

TEST_F(BonusMode, NoCoinDensityMeansNoCoinsAndNoCrash) {
  // The spacing is 1 / density: 0 would divide by zero and a negative density would place coins
  // backwards, so both mean no coins. The step at 100 m checks that riding on does not spawn any
  // either.
  for (float density : {0.f, -1.f}) {
    testing_support::LogCapture log;
    Bonus mode(BonusLevel(density), difficulty, CoinSpawner(), 5.f, Links());
    EXPECT_TRUE(mode.activeCoins().empty());
    rider.position.z = 100.f;
    mode.UpdateGameMode(1.f);
    EXPECT_TRUE(mode.activeCoins().empty());
    EXPECT_TRUE(log.Contains("it has no coins"));
    mode.Destroy();
  }
}

TEST_F(BonusMode, ACoinReportsOnlyThePlayer) {
  auto* coinObject = engine::GameObject::Create("Coin");
  auto* coin = coinObject->AddComponent<BonusCoin>();
  coin->Init(3);
  std::vector<int> values;
  auto sub = BonusCoin::CoinCollected.Subscribe([&](BonusCoin* c, int v) {
    EXPECT_EQ(c, coin);
    values.push_back(v);
  });
  auto* player = engine::GameObject::Create("Rig");
  player->tag = "Player";
  auto* playerBox = player->AddComponent<engine::BoxCollider>();
  auto* car = engine::GameObject::Create("Car");
  auto* carBox = car->AddComponent<engine::BoxCollider>();
  // The car has the same kind of collider but no "Player" tag, so just the second contact reports
  // a value.
  coin->OnTriggerEnter(*carBox);
  coin->OnTriggerEnter(*playerBox);
  EXPECT_EQ(values, (std::vector<int>{3}));
  // One second turns the coin by 90 degrees.
  coin->UpdateCoin(1.f);
  EXPECT_NEAR(coinObject->transform().localEulerAngles().y, 90.f, 1e-3f);
}

}  // namespace
