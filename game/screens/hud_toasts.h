#pragma once
// The race HUD's two toasts, scene objects inside the HUD.
//
// ToastComboChain: the overtake-combo multiplier. On its first frame it listens to the rider's
// overtakes on both sides and to the race reset, then hides itself. An overtake shows it with
// the rider's ComboLogic multiplier and pulses that number (minMaxScale.y over timeScalingUp,
// back to minMaxScale.x over timeScalingDown, one pulse at a time, the scale set back to
// minMaxScale.x when a pulse ends or is cut). Every frame while shown it stays only while the
// multiplier is above 0, and imgFill's fill is the combo window left (0..1). A race reset hides
// it. It hears the overtakes after the combo logic (the rider subscribes on the race's first
// frame, before the HUD exists), so it reads the multiplier the overtake made.
//
// ToastObjectives: the objective counter. While shown it writes "/goal" and the mode's current
// value and pulses `target` on every change of the objective; in a time trial, and in league
// (whose score changes on every frame), the number follows without a pulse, and a value that
// did not change does not pulse either.
//
// Sounds are hooks that do nothing until there is an audio manager.
#include "engine/anim/tween.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/core/config/content_refs.h"

namespace game {

class GameMode;

class ToastComboChain : public engine::Component {
 public:
  engine::Ref<engine::Text> txtMultiplier;
  engine::Ref<engine::UiImage> imgFill;
  AudioClipRef clipEnterToast;
  AudioClipRef clipExitToast;
  AudioClipRef clipIncreseMultiplier;
  glm::vec2 minMaxScale{0.5f, 1.f};
  float timeScalingUp = 0.3f;
  std::string scalingUpEasing = "Linear";
  float timeScalingDown = 0.3f;
  std::string scalingDownEasing = "Linear";

  void OnOvertake();
  void OnResetGameplay();

 protected:
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  engine::SubscriptionSet subscriptions_;
  bool started_ = false;
};

class ToastObjectives : public engine::Component {
 public:
  engine::Ref<engine::Text> txtGoal;
  engine::Ref<engine::Text> txtCurrentValue;
  engine::Ref<engine::RectTransform> target;
  glm::vec2 minMaxScale{0.5f, 1.f};
  float timeScalingUp = 0.3f;
  std::string scalingUpEasing = "Linear";
  float timeScalingDown = 0.3f;
  std::string scalingDownEasing = "Linear";

  virtual void DoAnimation(int objective);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription subscription_;
  int shownValue_ = -1;
};

// A pulse of `target`'s scale up to `peak` and back down to `rest`, with `id`; the scale is set
// to `rest` when it ends or is cut.
void PulseScale(engine::RectTransform* target, int id, glm::vec2 minMaxScale, float upTime, engine::Ease upEase,
                float downTime, engine::Ease downEase);

}  // namespace game
