/*
 * Drives two race toasts that show a number and pulse in scale when it changes. The combo toast is
 * woken by overtakes, refreshes its timer bar every frame and hides itself once the multiplier is
 * gone, so its subscriptions must outlast being inactive. The objective toast listens to the
 * current game mode only while it is enabled. Both pulse through one helper, using their instance
 * id as the tween id, so a new pulse replaces the running one.
 */
#include "game/screens/hud_toasts.h"

#include <string>

#include "engine/core/log.h"
#include "game/race/combo_logic.h"
#include "game/race/game_modes.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/screen_hooks.h"

namespace game {

namespace {
engine::Ease EaseOf(const std::string& name) {
  engine::Ease e = engine::Ease::Linear;
  if (!engine::ParseEase(name, e)) engine::Log::Warning("[UI] Unknown ease '{0}'; linear is used", name);
  return e;
}
// Gives 0 without a rider or combo logic, which Update treats as a finished chain.
int Multiplier() {
  PlayerController* rider = PlayerController::Instance();
  return rider && rider->comboLogic ? rider->comboLogic->Multiplier() : 0;
}
GameMode* CurrentMode() {
  ManagerGameplay* m = ManagerGameplay::Instance();
  return m ? m->CurrentGameMode() : nullptr;
}
}  // namespace

// Grows the target to minMaxScale.y, then returns it to minMaxScale.x, the rest size.
void PulseScale(engine::RectTransform* target, int id, glm::vec2 minMaxScale, float upTime, engine::Ease upEase,
                float downTime, engine::Ease downEase) {
  if (!target) return;
  // Two pulses must not write the same scale. With a range of 1 to 1.3, a pulse killed at 1.2 is
  // put back to 1 by its kill handler before the new one rises.
  engine::Tweens::Kill(id);
  // The lambdas outlive this call, so they hold a checked reference instead of the raw pointer, in
  // case the target goes away in mid-pulse.
  engine::Ref<engine::RectTransform> t(target);
  auto get = [t] { return t ? t->transform().localScale.x : 1.f; };
  auto set = [t](float v) {
    if (t) t->transform().localScale = glm::vec3(v, v, 1.f);
  };
  const float rest = minMaxScale.x;
  auto settle = [t, rest] {
    if (t) t->transform().localScale = glm::vec3(rest, rest, 1.f);
  };
  engine::Sequence s = engine::NewSequence();
  s.SetId(id);
  s.Append(engine::TweenFloat(get, set, minMaxScale.y, upTime).SetEase(upEase));
  s.Append(engine::TweenFloat(get, set, rest, downTime).SetEase(downEase));
  // Set for both endings, so the target lands on exactly the rest size whether the pulse finishes
  // or is cut short.
  s.OnComplete(settle).OnKill(settle);
}

// ------------------------------------------------------------------ combo toast

void ToastComboChain::Start() {
  started_ = true;
  if (PlayerController* rider = PlayerController::Instance()) {
    subscriptions_ += rider->overtakeLeft.Subscribe([this] { OnOvertake(); });
    subscriptions_ += rider->overtakeRight.Subscribe([this] { OnOvertake(); });
  }
  if (ManagerGameplay* m = ManagerGameplay::Instance())
    subscriptions_ += m->gameReset.Subscribe([this] { OnResetGameplay(); });
  // Hidden only after subscribing: from here on an overtake event is what brings the toast back.
  gameObject()->SetActive(false);
}

void ToastComboChain::OnEnable() {
  // An enable that happens before Start has run stays silent.
  if (started_) hooks::PlaySound(clipEnterToast);
}

void ToastComboChain::OnDisable() {
  if (started_) hooks::PlaySound(clipExitToast);
}

// Cleared here and not in OnDisable, because an inactive toast still has to hear the next
// overtake.
void ToastComboChain::OnDestroy() { subscriptions_.Clear(); }

void ToastComboChain::OnOvertake() {
  if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
  const int m = Multiplier();
  if (txtMultiplier) {
    txtMultiplier->text = std::to_string(m);
    PulseScale(txtMultiplier->GetComponent<engine::RectTransform>(), int(InstanceId()), minMaxScale, timeScalingUp,
               EaseOf(scalingUpEasing), timeScalingDown, EaseOf(scalingDownEasing));
  }
  hooks::PlaySound(clipEnterToast);
}

void ToastComboChain::OnResetGameplay() {
  if (gameObject()->activeSelf()) gameObject()->SetActive(false);
}

void ToastComboChain::Update() {
  // Ends the toast when the chain runs out, without needing an event for it.
  if (Multiplier() <= 0) {
    gameObject()->SetActive(false);
    return;
  }
  PlayerController* rider = PlayerController::Instance();
  if (imgFill && rider && rider->comboLogic) imgFill->fillAmount = rider->comboLogic->ChainTimerPercentage();
}

// ------------------------------------------------------------------ objective toast

void ToastObjectives::OnEnable() {
  GameMode* mode = CurrentMode();
  // Read at once, so the text is right before the first update event arrives; without a mode it
  // shows 0 of 0.
  shownValue_ = mode ? mode->CurrentValue() : 0;
  if (txtGoal) txtGoal->text = "/" + std::to_string(mode ? mode->Goal() : 0);
  if (txtCurrentValue) txtCurrentValue->text = std::to_string(shownValue_);
  subscription_.Reset();
  if (mode) subscription_ = mode->OnUpdateObjective.Subscribe([this](int v) { DoAnimation(v); });
}

void ToastObjectives::OnDisable() { subscription_.Reset(); }

void ToastObjectives::DoAnimation(int objective) {
  // A repeated value neither rewrites the text nor pulses.
  if (objective == shownValue_) return;
  shownValue_ = objective;
  if (txtCurrentValue) txtCurrentValue->text = std::to_string(objective);
  GameMode* mode = CurrentMode();
  // In these two modes the number changes without a pulse. With no mode both casts give null and
  // the pulse plays.
  if (dynamic_cast<TimeTrial*>(mode) || dynamic_cast<League*>(mode)) return;
  PulseScale(target.get(), int(InstanceId()), minMaxScale, timeScalingUp, EaseOf(scalingUpEasing), timeScalingDown,
             EaseOf(scalingDownEasing));
}

}  // namespace game
