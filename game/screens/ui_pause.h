#pragma once
// UIPause: the race stopped, with its objective, time and booster charge, and the way on.
//
// Entry: menu input on and the race stopped (bike, traffic and race clock stand still); the stage
// block unless league or bonus; the booster block (PauseBoosterTable: charge, fill offer while ads
// are on and there is an ads manager to play the video, glows when full); the objective, progress and remaining time
// (PauseObjectiveTable); the first button selected; the mixer lowered (restored when the screen is left). Every frame
// the first button is selected again when nothing is, so keyboard and gamepad never lose the selection, and the
// selected button shows its "Highlight" child; the cancel input (Escape, the gamepad's B and back buttons) reaches the
// selected button's UICancelCalls and resumes, as Resume does. Buttons: Resume (the race goes on and the HUD opens),
// FillBooster (a rewarded ad: refused while there is no ads manager), Settings, Retry (a race reset, then a fresh start
// and the countdown), Exit and GoToMainMenu (a race reset, then the main menu).
#include <string>

#include "engine/ui/ui.h"
#include "game/screens/race_screen_tables.h"
#include "game/ui/ui_screen.h"

namespace game {

class UIPause : public UI::UIScreen<> {
 public:
  // Authored.
  engine::Ref<engine::Slider> sliderBooster;
  engine::Ref<engine::Button> btnFillBooster;
  engine::Ref<engine::Text> txtPercentage;
  engine::Ref<engine::GameObject> imgGlow;
  engine::Ref<engine::GameObject> imgOuterGlow;
  engine::Ref<engine::GameObject> imgInnerGlow;
  engine::Ref<engine::GameObject> boostChargeBox;
  engine::Ref<engine::Text> txtObjective;
  engine::Ref<engine::Text> txtQuestCurrentValue;
  engine::Ref<engine::Text> txtQuestGoal;
  engine::Ref<engine::Text> txtRemainingTime;
  engine::Ref<engine::GameObject> goStage;

  void EnterScreen() override;
  void ExitScreen() override;
  void UpdateScreen() override;
  // Resume: the race goes on and the HUD opens.
  void Back() override;

  void Button_Resume();
  void Button_FillBooster();
  void Button_GoToSettings();
  void Button_Retry();
  void Button_Exit();
  void GoToMainMenu();
  void OnRewardedBoosterFill();

  // The first button among the screen's children (null when none is active).
  engine::Button* FirstButton() const;

 private:
  void ShowBooster();
  void ResetToMainMenu();
};

}  // namespace game
