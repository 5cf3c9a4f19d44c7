#pragma once
// The screens that close a race: the victory splash (UIWin) and the results (UIResultsWin,
// UIResultsDefeat on the abstract UIResults), which count the reward up, credit it and route the
// game on (end_of_race_rules.h has the rules, end_of_race_services.h the links).
//
// UIWin(justCompletedTutorial) shows the stage ("Tutorial", "stage N", "Bonus", or nothing in
// league), waits the length of its default clip in real time, then opens the vehicle or map
// progress popup or the win results, once per entry.
//
// UIResults, on entry: TotalPlays + 1, the counter at 0 (the win results: at the level reward),
// the multiply offer only when ads are enabled, the ads manager exists and the reward is at
// least spinwheelMinAmount and above 0 (no ads manager exists yet: never). The results clip
// raises AnimationEvent_AddReward<Term> at its keyframes; each adds its term and counts the
// total up in 0.5 s. Continue credits the whole reward (ResultsCredit), also before the count
// has finished (the count jumps to its end), then routes:
//   win     an unlock at L (career, L != 0): reset, then the unlock popup; else the
//           interstitial if due, the reset, the rate-us popup (career, L == 5, games services),
//           then the upgrade rule (garage or main menu)
//   defeat  the interstitial if due, the reset, the garage (the main menu with < 2 vehicles)
// Soundness over the original screen:
//   - a second press (while the interstitial or the reset runs) credits nothing again;
//   - coming back from a pop-up (the ad-failed screen after a failed multiply video) resumes
//     the same results: nothing is recounted, TotalPlays does not grow again, no event repeats;
//   - an early press never loses the coins still being counted.
// Keyboard and gamepad: the continue button is selected on entry; Escape does nothing (Back).
#include <string>

#include "engine/anim/tween.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/screens/end_of_race_rules.h"
#include "game/ui/ui_screen.h"

namespace game {

class UIWin : public UI::UIScreenOneParam<bool> {
 public:
  engine::Ref<engine::Text> txtStage;
  // Used when the screen has no default clip.
  float fallbackLength = 1.5f;

  void EnterScreen(bool justCompletedTutorial) override;
  void UpdateScreen() override;

  bool JustCompletedTutorial() const { return justCompletedTutorial_; }
  float AnimationLength() const { return animationLength_; }

 private:
  float animationLength_ = 0.f;
  double enterScreenTime_ = 0.0;
  bool justCompletedTutorial_ = false;
  bool once_ = true;
};

class UIResults : public UI::UIScreen<> {
 public:
  engine::Ref<engine::Text> txtRewardOvertakes;
  engine::Ref<engine::Text> txtRewardDistance;
  engine::Ref<engine::Text> txtRewardBoosterActivation;
  engine::Ref<engine::Text> txtTotal;
  engine::Ref<engine::Text> txtRewardBonus;
  engine::Ref<engine::GameObject> totalContainer;
  engine::Ref<engine::Button> btnMultiplyCoins;
  engine::Ref<engine::Button> btnContinue;
  engine::Ref<engine::Text> txtDoubleAmount;
  float counterTime = 0.5f;

  // The reward terms of the race that just ended.
  RewardTerms Terms() const;
  virtual int TotalSC() const = 0;
  int Counter() const { return counter_; }
  int CoinMultiplier() const { return coinMultiplier_; }
  bool VideoWatched() const { return videoWatched_; }
  bool MultiplyOffered() const;
  bool MustShowInterstitial() const;
  // Continue has been pressed on this showing (later presses do nothing).
  bool Continued() const { return continued_; }

  void EnterScreen() override;
  void ExitScreen() override;
  void Back() override {}
  virtual void Button_Continue();
  void Button_MultiplyCoins();
  void OnRewardedMultiplyCoins();

  void AnimationEvent_AddRewardLevel();
  void AnimationEvent_AddRewardOvertakes();
  void AnimationEvent_AddRewardDistance();
  void AnimationEvent_AddRewardBooster();
  void AnimationEvent_AddRewardBonus();
  void AnimationEvent_AlternativeEnterScreenSond();
  void UpdateValues(int amount, engine::Text* text);
  // Runs `then` after the interstitial, when one is due and can be shown; else at once.
  void AfterInterstitial(std::function<void()> then);
  // The race reset with its callback (the next screen).
  void Reset(std::function<void()> callback);

 protected:
  // True when this entry resumes a showing that a pop-up covered (nothing is recounted).
  bool ResumingFromPopUp() const;
  // The common first step of Continue: credits the reward once; false when already pressed.
  bool CreditOnce();
  int counter_ = 0;
  bool videoWatched_ = false;

 private:
  void AnimateText(engine::Text* text, int from, int to);
  int coinMultiplier_ = 2;
  bool continued_ = false;
  bool showing_ = false;  // entered and not continued yet
  engine::Tween counterTween_;
};

class UIResultsWin : public UIResults {
 public:
  engine::Ref<engine::GameObject> goLeaderboardButton;
  engine::Ref<engine::GameObject> goLeaderboardTab;
  engine::Ref<engine::GameObject> goLevelCompletedTab;
  engine::Ref<engine::GameObject> goBonusCoinsTab;
  engine::Ref<engine::Text> txtCurrentScore;
  engine::Ref<engine::Text> txtBonusCoins;

  int TotalSC() const override { return Terms().TotalWin(); }
  void EnterScreen() override;
  void Button_Continue() override;
  void Button_ShowLeaderboard();
  // The upgrade rule, on the category current when it runs.
  static void LoadScreenDependingOnPlayercanUpgrade();
};

class UIResultsDefeat : public UIResults {
 public:
  engine::Ref<engine::GameObject> txtMultiplyMessage;

  int TotalSC() const override { return Terms().TotalDefeat(); }
  void EnterScreen() override;
  void Button_Continue() override;
};

void RegisterResultsTypes();

}  // namespace game
