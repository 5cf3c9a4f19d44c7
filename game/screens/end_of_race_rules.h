#pragma once
// The end-of-race rules: what a continue costs, what a results screen pays, when an interstitial
// is due and which screen comes next. Pure functions over plain inputs, so the screens stay thin
// and every rule is testable as a table.
//
// Continue cost: p = multiplier ^ continueCount (single precision), c = base x p rounded half to
// even, cost = max(base, c). A product past the int range saturates at INT_MAX (a huge count
// never wraps into a cheap continue); a multiplier of 0 or 1 keeps the base.
//
// Results: the win pays the level reward, overtakes, distance, booster activations and (bonus)
// the coins collected; a defeat pays overtakes, distance and boosters only. Distance pays
// bonusDistanceCurrency per whole bonusDistanceAmount metres (0 metres per step pays nothing).
// Sums saturate. The credit of a continue press is the whole reward, also when the press comes
// before the count-up has shown every term (an early press skips the count, it never loses coins);
// a watched multiply adds reward x (multiplier - 1).
//
// Interstitial: enabled, a save manager, levelsBeforeItt != 0, TotalPlays a multiple of it and
// above 0, and no multiply video watched on that screen.
//
// Routing: the victory splash goes to the vehicle progress popup, the map progress popup or the
// win results; the win results go to an unlock popup (after a reset) or, after the interstitial
// and the reset, to the rate-us popup and then the upgrade rule (main menu or garage); the
// defeat results go, after the interstitial and the reset, to the garage (the main menu with
// fewer than two vehicles).
#include <cstdint>
#include <string>

namespace game {

int ContinueCost(int baseCost, int costMultiplier, int continueCount);

// Adds without wrapping: the result stays within the int range.
int SaturatingAdd(int a, int b);
int SaturatingMul(int a, int b);

struct RewardInputs {
  int levelReward = 0;    // LevelData::levelRewards
  int bonusOvertake = 0;  // per overtake
  int overtakes = 0;
  int bonusDistanceCurrency = 0;
  int bonusDistanceAmount = 0;  // metres per step
  float distance = 0.f;         // the rider's z in metres
  int bonusPowerUpsUsed = 0;    // per booster activation
  int boosterActivations = 0;
  bool bonusCategory = false;
  int bonusCoins = 0;  // the bonus mode's CurrentValue
};

struct RewardTerms {
  int levelCompleted = 0;
  int overtakes = 0;
  int distance = 0;
  int boosterActivation = 0;
  int bonus = 0;
  int TotalWin() const;
  int TotalDefeat() const;
};

RewardTerms ComputeRewards(const RewardInputs& in);

// What a continue press credits: the full reward, plus reward x (multiplier - 1) after a watched
// multiply video.
int ResultsCredit(int totalSc, int coinMultiplier, bool videoWatched);

struct InterstitialInputs {
  bool interstitialEnabled = false;
  bool saveManagerExists = false;
  int levelsBeforeItt = 0;
  int totalPlays = 0;
  bool videoWatched = false;
};
bool MustShowInterstitial(const InterstitialInputs& in);

// The screens the end of a race can lead to.
enum class EndScreen {
  None,
  NextMotorbike,
  NextMap,
  ResultsWin,
  UnlockMotorbike,
  UnlockMap,
  RateUs,
  MainMenu,
  Garage,
};
const char* EndScreenName(EndScreen s);

// The victory splash, after its clip. `levelIndex` is the career index now (after completion).
struct WinSplashInputs {
  bool career = false;
  bool justCompletedTutorial = false;
  bool nextBikeFeature = false;
  int nextUnlockableMotoLevel = -1;  // GetLevelIndexOfNextUnlockeableMoto(L)
  bool nextMapFeature = false;
  bool hasEnvironmentRows = false;
  int lastEnvironmentLevelUnlock = 0;
  int levelIndex = 0;
};
EndScreen RouteAfterWinSplash(const WinSplashInputs& in);

// The win results' continue: an unlock popup (reset first), or None for the ordinary path.
struct ResultsWinInputs {
  bool career = false;
  int levelIndex = 0;
  bool nextBikeFeature = false;
  bool hasVehicles = false;
  bool vehicleUnlocksAtLevel = false;  // UnlocksVehicleInLevel(L)
  bool nextMapFeature = false;
  bool environmentUnlocksAtLevel = false;  // a row with levelUnlock == L
};
EndScreen RouteResultsWinUnlock(const ResultsWinInputs& in);

// After the ordinary path's reset: the rate-us popup first, or None.
bool RateUsFirst(bool gamesServicesExist, int levelIndex, bool capturedCareer);

// The upgrade rule (the category current after the reset).
struct UpgradeRuleInputs {
  bool career = false;
  bool justCompletedTutorial = false;
  int levelIndex = 0;
  int eliteUnlockLevel = 0;
  int leagueUnlockLevel = 0;
  bool upgradesEnabled = false;
  bool vehicleKnown = false;
  bool vehicleMaxed = false;
  int upgradeCost = 0;
  int balance = 0;
};
EndScreen UpgradeRule(const UpgradeRuleInputs& in);

EndScreen RouteResultsDefeat(int vehicleCount);

}  // namespace game
