#pragma once
// The time-up offer: a career or elite race has run out of time (UITimeUp), or a league run has
// crashed (UILeagueContinue). The player buys a continue with soft currency or refuses; the
// rewarded-ad continue is offered only when ads are enabled, the ads manager exists and the
// continue costs less than what the store's video pays (continueRewardMax). No ads manager
// exists yet, so that button stays hidden.
//
// The continue costs ContinueCost(continueBaseCost, continueCostMultiplier, continueCount)
// (end_of_race_rules.h). Paying lowers the balance (the save manager saves), waits until the
// balance display has rolled to the new value, then resurrects the rider and opens the race HUD.
// A refusal opens the defeat results; the league refusal scores the run (LevelComplete, a local
// save, the category's win step).
//
// Every continue or refusal button is refused ("text being animated") while the balance display
// rolls or a paid continue is under way, so a second press never pays twice. The store, when the
// game offers it here, is refused the same way; its back action shows this same instance again,
// so a league refusal after a visit to the store still scores the run.
//
// Keyboard and gamepad: the currency continue is selected on entry; Escape does nothing (Back),
// as on the original screen: the player has to choose.
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/screens/soft_currency_view.h"
#include "game/ui/ui_screen.h"

namespace game {

class UITimeUp : public UI::UIScreen<> {
 public:
  engine::Ref<engine::GameObject> goButtonContinueWithAds;
  engine::Ref<engine::GameObject> goButtonStore;
  engine::Ref<engine::Button> btnContinueWithCurrency;
  engine::Ref<engine::Text> txtContinueMessage;
  engine::Ref<engine::Text> txtContinuePrice;
  engine::Ref<SoftCurrencyView> softCurrencyView;

  bool TextBeingAnimated() const;
  int ContinueCost() const;
  // A paid continue is between the payment and the resurrection.
  bool Paying() const { return paying_; }

  void EnterScreen() override;
  void ExitScreen() override;
  void Back() override {}

  engine::Task<void> Button_ContinueWithCurrency();
  void Button_Resurrect();
  virtual void Button_Cancel();
  void Button_GoToStore();

 protected:
  // Refuses a press while the balance rolls or a continue is paid; true when refused.
  bool Refused();
  void ContinuePlaying();

 private:
  bool paying_ = false;
};

class UILeagueContinue : public UITimeUp {
 public:
  void Button_Cancel() override;
};

void RegisterTimeUpTypes();

}  // namespace game
