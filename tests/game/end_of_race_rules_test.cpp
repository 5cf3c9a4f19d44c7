// The end-of-race rules as tables: continue cost, results credit, interstitial rhythm, routing.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "game/screens/end_of_race_rules.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace game;

// Feeds hand-worked inputs to the free functions that settle what follows a race: the price of a
// continue, the credited reward, whether an interstitial shows and which screen comes next. Each
// table pairs a case struct with a parameterized suite, which copies the row into the rule's input
// struct and compares one result. The cases share no state and start no engine, so they can run in
// any order. Only the interstitial test carries a counter from one race to the next.
struct CostCase {
  std::string name;
  int base, mult, count, cost;
};
class ContinueCostTable : public ::testing::TestWithParam<CostCase> {};
TEST_P(ContinueCostTable, Cost) {
  const CostCase& c = GetParam();
  EXPECT_EQ(ContinueCost(c.base, c.mult, c.count), c.cost);
}
// The cost is base * mult^count: 100 * 3^2 = 900 for the third continue. A multiplier of 0 or
// below leaves the base as it is, so such data neither makes a continue free nor turns its price
// negative. 100 * 3^40 does not fit an int and must stop at INT_MAX instead of overflowing.
INSTANTIATE_TEST_SUITE_P(Cases, ContinueCostTable,
                         ::testing::Values(CostCase{"x3_first", 100, 3, 0, 100}, CostCase{"x3_second", 100, 3, 1, 300},
                                           CostCase{"x3_third", 100, 3, 2, 900}, CostCase{"x2_third", 100, 2, 2, 400},
                                           CostCase{"mult0", 100, 0, 3, 100}, CostCase{"mult1", 100, 1, 7, 100},
                                           CostCase{"baseline_data", 150, 2, 1, 300},
                                           CostCase{"huge_count_saturates", 100, 3, 40, INT_MAX},
                                           CostCase{"huge_base_saturates", INT_MAX, 2, 1, INT_MAX},
                                           CostCase{"negative_mult_keeps_base", 100, -2, 1, 100}),
                         testing_support::CaseName());

struct CreditCase {
  std::string name;
  bool win;
  // Counts only when watched is true: the "win" row carries a 2 and still credits the plain 295.
  int multiplier;
  bool watched;
  int credit;
};
// Level reward 100, 7 overtakes x 5, 1234 m at 10 per 100 m, 2 boosters x 20, bonus coins 0.
class ResultsCreditTable : public ::testing::TestWithParam<CreditCase> {};
TEST_P(ResultsCreditTable, FullAndEarlyPressPayTheWholeReward) {
  const CreditCase& c = GetParam();
  RewardInputs in;
  in.levelReward = 100;
  in.bonusOvertake = 5;
  in.overtakes = 7;
  in.bonusDistanceCurrency = 10;
  in.bonusDistanceAmount = 100;
  // Distance pays for whole steps only: 1234 m holds 12 full steps of 100 m, so 12 * 10 = 120, not
  // the proportional 123.
  in.distance = 1234.f;
  in.bonusPowerUpsUsed = 20;
  in.boosterActivations = 2;
  const RewardTerms t = ComputeRewards(in);
  EXPECT_EQ(t.overtakes, 35);
  EXPECT_EQ(t.distance, 120);
  EXPECT_EQ(t.boosterActivation, 40);
  // A win sums 100 + 35 + 120 + 40 = 295. A defeat leaves out the level reward and keeps the rest,
  // 195.
  const int total = c.win ? t.TotalWin() : t.TotalDefeat();
  // What the press credits does not depend on how far the count-up has come: a press after the
  // clip and a press before its first event pay the same.
  EXPECT_EQ(ResultsCredit(total, c.multiplier, c.watched), c.credit);
}
INSTANTIATE_TEST_SUITE_P(Cases, ResultsCreditTable,
                         ::testing::Values(CreditCase{"win", true, 2, false, 295},
                                           CreditCase{"defeat", false, 2, false, 195},
                                           CreditCase{"win_doubled", true, 2, true, 590},
                                           CreditCase{"defeat_tripled", false, 3, true, 585}),
                         testing_support::CaseName());

TEST(ResultsRewards, BonusCoinsCountOnlyInTheBonusCategoryAndAZeroStepPaysNoDistance) {
  RewardInputs in;
  in.bonusCoins = 40;
  in.bonusDistanceCurrency = 10;
  // The step is a divisor, so 0 has to be caught before the division; the 5000 m then pay nothing.
  in.bonusDistanceAmount = 0;
  in.distance = 5000.f;
  EXPECT_EQ(ComputeRewards(in).bonus, 0);
  EXPECT_EQ(ComputeRewards(in).distance, 0);
  in.bonusCategory = true;
  EXPECT_EQ(ComputeRewards(in).bonus, 40);
  EXPECT_EQ(ComputeRewards(in).TotalDefeat(), 0) << "a defeat pays no bonus";
  // The 40 bonus coins are still set, so the true sum lies above INT_MAX and the total has to
  // clamp.
  in.levelReward = INT_MAX;
  EXPECT_EQ(ComputeRewards(in).TotalWin(), INT_MAX) << "sums saturate";
}

// Results entries add 1 and every reset 1 more: from 0, the results see 1, 3, 5, 7, 9.
TEST(InterstitialRhythm, EveryThirdPlayOverScriptedRaces) {
  InterstitialInputs in;
  in.interstitialEnabled = true;
  in.saveManagerExists = true;
  in.levelsBeforeItt = 3;
  std::vector<int> shownAfterRace;
  int plays = 0;
  for (int race = 1; race <= 5; ++race) {
    plays += 1;  // results entry
    in.totalPlays = plays;
    if (MustShowInterstitial(in)) shownAfterRace.push_back(race);
    plays += 1;  // the reset
  }
  // Race 2 sees 3 plays and race 5 sees 9, the multiples of 3 among the odd counts. Counting the
  // reset as well is what puts the first one after race 2 rather than race 3.
  EXPECT_EQ(shownAfterRace, (std::vector<int>{2, 5}));
  // 3 plays did show one after race 2, so each refusal below comes from the single input changed
  // before it.
  in.totalPlays = 3;
  in.videoWatched = true;
  EXPECT_FALSE(MustShowInterstitial(in)) << "not after a watched multiply video";
  in.videoWatched = false;
  in.levelsBeforeItt = 0;
  EXPECT_FALSE(MustShowInterstitial(in)) << "0 never shows one";
  in.levelsBeforeItt = 3;
  // 0 is a multiple of 3 too, so the divisibility test alone would let this through.
  in.totalPlays = 0;
  EXPECT_FALSE(MustShowInterstitial(in)) << "not before the first play";
  in.totalPlays = 3;
  in.saveManagerExists = false;
  EXPECT_FALSE(MustShowInterstitial(in));
}

// ------------------------------------------------------------------ routing

struct SplashCase {
  std::string name;
  WinSplashInputs in;
  EndScreen next;
};
class WinSplashRouting : public ::testing::TestWithParam<SplashCase> {};
TEST_P(WinSplashRouting, Next) {
  // Comparing names instead of enum values makes a failure print the two screens.
  EXPECT_STREQ(EndScreenName(RouteAfterWinSplash(GetParam().in)), EndScreenName(GetParam().next));
}
// A negative lastEnv stands for a table without environment rows. Both feature switches are on, so
// the rows differ only in progress and category.
WinSplashInputs Splash(bool career, bool tutorial, int nextMoto, int lastEnv, int level) {
  WinSplashInputs in;
  in.career = career;
  in.justCompletedTutorial = tutorial;
  in.nextBikeFeature = true;
  in.nextUnlockableMotoLevel = nextMoto;
  in.nextMapFeature = true;
  in.hasEnvironmentRows = lastEnv >= 0;
  in.lastEnvironmentLevelUnlock = lastEnv;
  in.levelIndex = level;
  return in;
}
// The vehicle is asked first: with a next unlock at level 3 it hides the map, and -1 means no
// vehicle is left. The map then shows while the level is short of the last unlock, 4 against 11,
// and no longer at 12. The tutorial and non-career rows have both unlocks ahead and still go
// straight to the results.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinSplashRouting,
    ::testing::Values(SplashCase{"vehicle_progress", Splash(true, false, 3, 11, 1), EndScreen::NextMotorbike},
                      SplashCase{"map_progress", Splash(true, false, -1, 11, 4), EndScreen::NextMap},
                      SplashCase{"past_the_last_map", Splash(true, false, -1, 11, 12), EndScreen::ResultsWin},
                      SplashCase{"no_map_rows", Splash(true, false, -1, -1, 4), EndScreen::ResultsWin},
                      SplashCase{"tutorial", Splash(true, true, 3, 11, 0), EndScreen::ResultsWin},
                      SplashCase{"elite_or_league", Splash(false, false, 3, 11, 1), EndScreen::ResultsWin}),
    testing_support::CaseName());

struct UnlockCase {
  std::string name;
  bool career;
  int level;
  bool vehicle, map;
  EndScreen next;
};
class ResultsWinUnlockRouting : public ::testing::TestWithParam<UnlockCase> {};
TEST_P(ResultsWinUnlockRouting, Next) {
  const UnlockCase& c = GetParam();
  ResultsWinInputs in;
  in.career = c.career;
  in.levelIndex = c.level;
  in.nextBikeFeature = true;
  in.hasVehicles = true;
  in.vehicleUnlocksAtLevel = c.vehicle;
  in.nextMapFeature = true;
  in.environmentUnlocksAtLevel = c.map;
  EXPECT_STREQ(EndScreenName(RouteResultsWinUnlock(in)), EndScreenName(c.next));
}
// When level 4 unlocks both, the vehicle is shown and not the map. Level 0 and a race outside the
// career return None although both unlock flags are set.
INSTANTIATE_TEST_SUITE_P(Cases, ResultsWinUnlockRouting,
                         ::testing::Values(UnlockCase{"vehicle", true, 3, true, false, EndScreen::UnlockMotorbike},
                                           UnlockCase{"vehicle_before_map", true, 4, true, true,
                                                      EndScreen::UnlockMotorbike},
                                           UnlockCase{"map", true, 4, false, true, EndScreen::UnlockMap},
                                           UnlockCase{"nothing", true, 2, false, false, EndScreen::None},
                                           UnlockCase{"level_zero", true, 0, true, true, EndScreen::None},
                                           UnlockCase{"not_career", false, 3, true, true, EndScreen::None}),
                         testing_support::CaseName());

// Each refusal changes one argument of the accepted call.
TEST(ResultsRouting, RateUsOnlyAtCareerFiveWithGamesServices) {
  EXPECT_TRUE(RateUsFirst(true, 5, true));
  EXPECT_FALSE(RateUsFirst(false, 5, true));
  EXPECT_FALSE(RateUsFirst(true, 4, true));
  EXPECT_FALSE(RateUsFirst(true, 5, false));
}

struct UpgradeCase {
  std::string name;
  bool career, tutorial;
  int level;
  bool upgrades, maxed;
  int cost, balance;
  EndScreen next;
};
class UpgradeRuleTable : public ::testing::TestWithParam<UpgradeCase> {};
TEST_P(UpgradeRuleTable, Next) {
  const UpgradeCase& c = GetParam();
  UpgradeRuleInputs in;
  in.career = c.career;
  in.justCompletedTutorial = c.tutorial;
  in.levelIndex = c.level;
  // The rows at level 10 and 20 hit these two values exactly.
  in.eliteUnlockLevel = 20;
  in.leagueUnlockLevel = 10;
  in.upgradesEnabled = c.upgrades;
  in.vehicleKnown = true;
  in.vehicleMaxed = c.maxed;
  in.upgradeCost = c.cost;
  in.balance = c.balance;
  EXPECT_STREQ(EndScreenName(UpgradeRule(in)), EndScreenName(c.next));
}
// Most rows that end in the menu could pay for the upgrade, so the menu comes from the rule in the
// row's name. A balance equal to the cost is enough: 300 for 300 opens the garage, 301 does not.
// The last row is at the league level outside the career, where that level does not force the
// menu.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeRuleTable,
    ::testing::Values(UpgradeCase{"tutorial_goes_to_menu", true, true, 0, true, false, 10, 999, EndScreen::MainMenu},
                      UpgradeCase{"league_unlock_level", true, false, 10, true, false, 10, 999, EndScreen::MainMenu},
                      UpgradeCase{"elite_unlock_level", true, false, 20, true, false, 10, 999, EndScreen::MainMenu},
                      UpgradeCase{"affordable_upgrade", true, false, 3, true, false, 300, 300, EndScreen::Garage},
                      UpgradeCase{"too_expensive", true, false, 3, true, false, 301, 300, EndScreen::MainMenu},
                      UpgradeCase{"maxed", true, false, 3, true, true, 0, 999, EndScreen::MainMenu},
                      UpgradeCase{"upgrades_off", true, false, 3, false, false, 10, 999, EndScreen::MainMenu},
                      UpgradeCase{"elite_category_at_ten", false, false, 10, true, false, 10, 999, EndScreen::Garage}),
    testing_support::CaseName());

// One vehicle still leads to the menu; the garage starts at two.
TEST(ResultsRouting, DefeatGoesToTheGarageWithTwoOrMoreVehicles) {
  EXPECT_EQ(RouteResultsDefeat(0), EndScreen::MainMenu);
  EXPECT_EQ(RouteResultsDefeat(1), EndScreen::MainMenu);
  EXPECT_EQ(RouteResultsDefeat(2), EndScreen::Garage);
}

}  // namespace
