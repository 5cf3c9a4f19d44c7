#pragma once
// SoftCurrencyView: the soft-currency counter, which rolls from the old amount to the new one
// whenever the currency changes.
//
// On its first frame the widget's object stays active only when the game has a currency
// (GameSetupControl::currencyEnabled); the plus icon shows when `storeOffered`. While enabled it
// shows the amount with thousands separators and listens to ProgressionData's currency event:
// each change kills the running roll, sets IsAnimating and rolls the text over animationTime
// with `easing` (tween id = the instance id); the sound is the increasing one for a gain, the
// decreasing one otherwise (also for the same value). Screens read IsAnimating to hold buttons
// back while the counter rolls.
//
// IsAnimating is cleared whenever the roll ends: completed, killed by a new change, or killed by
// the disable (a screen left mid-roll never stays locked).
#include <string>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class ProgressionData;
class SoftCurrencyView : public engine::Component {
 public:
  // Authored.
  engine::Ref<engine::Text> txt;
  engine::Ref<engine::Button> btnGoToStore;
  engine::Ref<engine::GameObject> plusIcon;
  std::string moneyIncreasing;  // sound clip addresses
  std::string moneyDecreasing;
  float animationTime = 0.5f;
  std::string easing = "OutQuad";
  bool storeOffered = false;

  bool IsAnimating() const { return isAnimating_; }
  void SetIsAnimating(bool on) { isAnimating_ = on; }

  void PlayAnimation(int previousCurrencyValue, int newCurrencyValue);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void SetText(int value);

  ProgressionData* progressionData_ = nullptr;
  engine::Subscription subscription_;
  bool isAnimating_ = false;
};

}  // namespace game
