/*
 * Computes the payouts, prices and next screens at the end of a race from the arguments alone,
 * with no stored state. Amounts are worked out in float or 64 bits and then clamped to int, and
 * the routing functions test their conditions in order of priority, so the order of the ifs is
 * part of the rule.
 */
#include "game/screens/end_of_race_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace game {

namespace {
// Rounds half to even and saturates at the int range (NaN counts as too large).
int RoundToIntSaturated(float v) {
  // 2147483648 is 2^31, which a float holds exactly, while INT_MAX is not representable. The range
  // is tested before the cast because converting an out-of-range float to int is undefined. In the
  // default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(v) || v >= 2147483648.f) return INT_MAX;
  if (v <= -2147483648.f) return INT_MIN;
  return int(std::nearbyint(v));
}
int Clamp64(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
}  // namespace

// Base 100, multiplier 2 and count 3 give 100 x 8 = 800. A negative count is treated as 0 and
// costs the base.
int ContinueCost(int baseCost, int costMultiplier, int continueCount) {
  const float p = std::pow(float(costMultiplier), float(std::max(0, continueCount)));
  const float c = float(baseCost) * p;
  return std::max(baseCost, RoundToIntSaturated(c));
}

int SaturatingAdd(int a, int b) { return Clamp64(int64_t(a) + int64_t(b)); }
int SaturatingMul(int a, int b) { return Clamp64(int64_t(a) * int64_t(b)); }

int RewardTerms::TotalWin() const {
  return SaturatingAdd(
      SaturatingAdd(SaturatingAdd(levelCompleted, overtakes), SaturatingAdd(distance, boosterActivation)), bonus);
}
int RewardTerms::TotalDefeat() const { return SaturatingAdd(SaturatingAdd(overtakes, distance), boosterActivation); }

RewardTerms ComputeRewards(const RewardInputs& in) {
  RewardTerms t;
  t.levelCompleted = in.levelReward;
  t.overtakes = SaturatingMul(in.bonusOvertake, in.overtakes);
  // A step of 0 metres would divide by zero: such data pays nothing for distance.
  if (in.bonusDistanceAmount > 0) {
    // 250 m at 100 m per step is 2 whole steps, so a currency of 5 pays 10. A negative distance
    // counts as 0.
    const float steps = std::floor(std::max(0.f, in.distance) / float(in.bonusDistanceAmount));
    t.distance = SaturatingMul(in.bonusDistanceCurrency, RoundToIntSaturated(steps));
  }
  t.boosterActivation = SaturatingMul(in.bonusPowerUpsUsed, in.boosterActivations);
  t.bonus = in.bonusCategory ? in.bonusCoins : 0;
  return t;
}

// A total of 100 with multiplier 3 credits 100 + 200 = 300 after the video.
int ResultsCredit(int totalSc, int coinMultiplier, bool videoWatched) {
  if (!videoWatched) return totalSc;
  return SaturatingAdd(totalSc, SaturatingMul(totalSc, coinMultiplier - 1));
}

// The test for 0 stands before the % so that it guards the division. The check on totalPlays is
// needed because 0 is a multiple of everything. With levelsBeforeItt 3 the ad is due at 3, 6 and 9
// plays.
bool MustShowInterstitial(const InterstitialInputs& in) {
  return in.interstitialEnabled && in.saveManagerExists && in.levelsBeforeItt != 0 &&
         in.totalPlays % in.levelsBeforeItt == 0 && !in.videoWatched && in.totalPlays > 0;
}

const char* EndScreenName(EndScreen s) {
  switch (s) {
    case EndScreen::None:
      return "none";
    case EndScreen::NextMotorbike:
      return "UINextMotorbike";
    case EndScreen::NextMap:
      return "UINextMap";
    case EndScreen::ResultsWin:
      return "UIResultsWin";
    case EndScreen::UnlockMotorbike:
      return "UIUnlockMotorbike";
    case EndScreen::UnlockMap:
      return "UIUnlockMap";
    case EndScreen::RateUs:
      return "UIRateUs";
    case EndScreen::MainMenu:
      return "UIMainMenu";
    case EndScreen::Garage:
      return "UIGarage";
  }
  return "?";
}

// The vehicle popup wins over the map popup when both apply; -1 means no further vehicle to
// unlock.
EndScreen RouteAfterWinSplash(const WinSplashInputs& in) {
  if (!in.career || in.justCompletedTutorial) return EndScreen::ResultsWin;
  if (in.nextUnlockableMotoLevel != -1 && in.nextBikeFeature) return EndScreen::NextMotorbike;
  // With a last map unlock at level 12, index 12 still qualifies and 13 does not.
  if (in.hasEnvironmentRows && in.lastEnvironmentLevelUnlock >= in.levelIndex && in.nextMapFeature)
    return EndScreen::NextMap;
  return EndScreen::ResultsWin;
}

// When a vehicle and a map unlock at the same level, the vehicle popup is returned and the map one
// is not.
EndScreen RouteResultsWinUnlock(const ResultsWinInputs& in) {
  if (!in.career || in.levelIndex == 0) return EndScreen::None;
  const bool vehicle = in.nextBikeFeature && in.hasVehicles && in.vehicleUnlocksAtLevel;
  const bool map = in.nextMapFeature && in.environmentUnlocksAtLevel;
  if (vehicle) return EndScreen::UnlockMotorbike;
  if (map) return EndScreen::UnlockMap;
  return EndScreen::None;
}

bool RateUsFirst(bool gamesServicesExist, int levelIndex, bool capturedCareer) {
  return gamesServicesExist && levelIndex == 5 && capturedCareer;
}

// The unlock levels are tested before the balance, so an affordable upgrade does not draw the
// player away from the main menu, where GameCategoryTab can play the unlock animation at that same
// level. A balance equal to the cost is enough for the garage.
EndScreen UpgradeRule(const UpgradeRuleInputs& in) {
  if (in.career &&
      (in.justCompletedTutorial || in.levelIndex == in.eliteUnlockLevel || in.levelIndex == in.leagueUnlockLevel))
    return EndScreen::MainMenu;
  if (in.upgradesEnabled && in.vehicleKnown && !in.vehicleMaxed && in.balance >= in.upgradeCost)
    return EndScreen::Garage;
  return EndScreen::MainMenu;
}

EndScreen RouteResultsDefeat(int vehicleCount) { return vehicleCount < 2 ? EndScreen::MainMenu : EndScreen::Garage; }

}  // namespace game
