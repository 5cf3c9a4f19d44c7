// The lock table shared by the category tabs, the main menu and the garage.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/race/game_category.h"
#include "game/screens/lock_rules.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace game;

// Checks the lock rules as plain functions of four numbers, one table row per test. Each row feeds
// the same inputs to the direct elite and league checks, to the general check by category and to
// the stage a player is sent to, so the three views cannot drift apart. Smaller tests cover
// vehicle unlock levels and the mapping from a mode object to its category.
struct LockCase {
  std::string name;
  int level, elite, eliteUnlock, leagueUnlock;
  bool eliteLocked, leagueLocked;
  int eliteStage, leagueStage;  // stage to finish (0 when open)
};

class LockTable : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockTable, LocksAndStageToFinish) {
  const LockCase& c = GetParam();
  // The fields are filled by position and all four are ints, so reordering LockInputs would still
  // compile and silently swap the values.
  const LockInputs in{c.level, c.elite, c.eliteUnlock, c.leagueUnlock};
  EXPECT_EQ(EliteLocked(in), c.eliteLocked);
  EXPECT_EQ(LeagueLocked(in), c.leagueLocked);
  EXPECT_EQ(CategoryLocked(CategoryKind::Elite, in), c.eliteLocked);
  EXPECT_EQ(CategoryLocked(CategoryKind::League, in), c.leagueLocked);
  // Career and Bonus must stay open for every row, whatever the levels are.
  EXPECT_FALSE(CategoryLocked(CategoryKind::Career, in));
  EXPECT_FALSE(CategoryLocked(CategoryKind::Bonus, in));
  EXPECT_EQ(StageToFinish(CategoryKind::Elite, in), c.eliteStage);
  EXPECT_EQ(StageToFinish(CategoryKind::League, in), c.leagueStage);
  EXPECT_EQ(StageToFinish(CategoryKind::Career, in), 0);
}

// Elite at level 5 with unlock 2 is open while its own ladder is below 4: 3 plays, 4 is locked and
// asks for stage 6. On a first run 0 is not below -1, so elite is locked and asks for stage 1.
// League only compares the level with its unlock level.
INSTANTIATE_TEST_SUITE_P(Cases, LockTable,
                         ::testing::Values(
                             // Before the unlock level: elite asks for the unlock stage itself.
                             LockCase{"below_elite_unlock", 3, 0, 4, 6, true, true, 4, 6},
                             // At the unlock level the elite ladder (0) is still too close to the career ladder (1).
                             LockCase{"elite_unlock_1_at_level_1", 1, 0, 1, 0, true, false, 2, 0},
                             LockCase{"elite_unlock_1_at_level_2", 2, 0, 1, 0, false, false, 0, 0},
                             // L >= U: playable while E < L - 1; E = L - 2 plays, E = L - 1 asks for stage L + 1.
                             LockCase{"elite_two_behind", 5, 3, 2, 2, false, false, 0, 0},
                             LockCase{"elite_one_behind", 5, 4, 2, 2, true, false, 6, 0},
                             LockCase{"elite_caught_up", 5, 5, 2, 2, true, false, 6, 0},
                             LockCase{"at_unlock_levels", 4, 0, 4, 4, false, false, 0, 0},
                             LockCase{"league_one_below", 3, 0, 0, 4, false, true, 0, 4},
                             LockCase{"first_run", 0, 0, 0, 0, true, false, 1, 0}),
                         testing_support::CaseName());

struct VehicleCase {
  std::string name;
  int level, unlock;
  bool locked;
};
class VehicleLockTable : public ::testing::TestWithParam<VehicleCase> {};
// Reaching the unlock level is enough: 2 of 3 is locked, 3 of 3 is open.
TEST_P(VehicleLockTable, LockedBelowItsUnlockLevel) {
  EXPECT_EQ(VehicleLevelLocked(GetParam().level, GetParam().unlock), GetParam().locked);
}
INSTANTIATE_TEST_SUITE_P(Cases, VehicleLockTable,
                         ::testing::Values(VehicleCase{"below", 2, 3, true}, VehicleCase{"at", 3, 3, false},
                                           VehicleCase{"above", 4, 3, false}, VehicleCase{"free_start", 0, 0, false}),
                         testing_support::CaseName());

TEST(LockRules, KindOfEachCategory) {
  // No mode at all counts as Career, so callers can pass a null pointer.
  EXPECT_EQ(KindOf(nullptr), CategoryKind::Career);
  // The temporary mode lives until the end of the full expression, so the raw pointer is valid
  // during the call.
  EXPECT_EQ(KindOf(std::make_unique<CareerMode>().get()), CategoryKind::Career);
  EXPECT_EQ(KindOf(std::make_unique<EliteMode>().get()), CategoryKind::Elite);
  EXPECT_EQ(KindOf(std::make_unique<LeagueMode>().get()), CategoryKind::League);
  EXPECT_EQ(KindOf(std::make_unique<BonusMode>().get()), CategoryKind::Bonus);
}

}  // namespace
