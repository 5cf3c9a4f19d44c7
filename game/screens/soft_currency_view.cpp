/*
 * Shows the player's currency and rolls the text when it changes. Enabling writes the current
 * amount and subscribes; each change event then starts a tween under the instance id, and
 * disabling drops both.
 */
#include "game/screens/soft_currency_view.h"

#include "engine/anim/ease.h"
#include "engine/anim/tween.h"
#include "game/core/progression_data.h"
#include "game/core/torvel.h"
#include "game/race/game_category.h"
#include "game/screens/screen_hooks.h"

namespace game {

void SoftCurrencyView::Start() {
  if (const RaceData* data = RaceServices::Get().Data(); data && !data->SetupControl().currencyEnabled) {
    gameObject()->SetActive(false);
    return;
  }
  if (plusIcon) plusIcon->SetActive(storeOffered);
}

void SoftCurrencyView::OnEnable() {
  if (!progressionData_) progressionData_ = RaceServices::Get().Progression();
  if (!progressionData_) return;
  SetText(progressionData_->Currency());
  subscription_ = progressionData_->OnSoftCurrencyChanged.Subscribe(
      [this](int32_t previous, int32_t now) { PlayAnimation(previous, now); });
}

void SoftCurrencyView::OnDisable() {
  // Unsubscribing first means no change can start a new roll after the kill.
  subscription_.Reset();
  engine::Tweens::Kill(int(InstanceId()));
  isAnimating_ = false;
}

void SoftCurrencyView::SetText(int value) {
  if (txt) txt->text = Torvel::StringUtils::DotsFormat(value);
}

void SoftCurrencyView::PlayAnimation(int previousCurrencyValue, int newCurrencyValue) {
  const int id = int(InstanceId());
  // Must come before the flag is set: killing the old roll runs its OnKill, which clears
  // isAnimating_. The new roll starts at the event's previous value, so a 100 to 200 roll cut off
  // at 150 by a change to 250 continues from 200.
  engine::Tweens::Kill(id);
  engine::Ease ease = engine::Ease::OutQuad;
  if (!engine::ParseEase(easing, ease)) engine::Log::Warning("[UI] Unknown ease '{0}'; OutQuad is used", easing);
  isAnimating_ = true;
  engine::Ref<SoftCurrencyView> self(this);
  engine::TweenFromTo(
      [self](int v) {
        if (self) self->SetText(v);
      },
      previousCurrencyValue, newCurrencyValue, animationTime)
      .SetEase(ease)
      .SetId(id)
      .OnComplete([self] {
        if (self) self->isAnimating_ = false;
      })
      .OnKill([self] {
        if (self) self->isAnimating_ = false;
      });
  hooks::PlayOneShot(previousCurrencyValue < newCurrencyValue ? moneyIncreasing : moneyDecreasing);
}

}  // namespace game
