#pragma once
// SoftCurrencyView: the player's balance on a screen. Every change of the balance rolls the text
// from the old value to the new one; IsAnimating() holds while it rolls. Disabling the view
// kills the roll, shows the balance and clears IsAnimating, so nothing waits for a roll that
// will never end.
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/anim/tween.h"

namespace game {

class SoftCurrencyView : public engine::Component {
 public:
  engine::Ref<engine::Text> txtAmount;
  float animationTime = 0.5f;

  bool IsAnimating() const { return isAnimating_; }
  // The value shown now.
  int Shown() const { return shown_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Show(int value);
  void Roll(int from, int to);
  engine::Subscription changed_;
  engine::Tween roll_;
  bool isAnimating_ = false;
  int shown_ = 0;
};

}  // namespace game
