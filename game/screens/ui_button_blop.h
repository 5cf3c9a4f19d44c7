#pragma once
// Press feedback for buttons: UIButtonBlop shrinks its target while the button is held and
// springs it back on release; UIIdleAnimButtonBlop adds an endless idle pulse.
//
// UIButtonBlop sits beside a Button. A press (only while the button is interactable) scales
// `tweenTarget` (default: its own rectangle) to orgScale x targetScaleValue in 0.1 s, linear,
// and records the rectangle's screen bounds at that moment. The release springs back to
// orgScale in 0.1 s. The click is forgiving: a release outside the button but inside its bounds
// at press still clicks, through this widget (the button itself clicks when the release is over
// it or one of its children, so that case adds nothing). A release clicks only when this
// widget saw the press and the button is still interactable.
//
// Our canvases draw straight onto the screen, so the "original bounds" are the rectangle's
// screen rectangle at press, edges included; no camera is involved.
//
// Disabling kills both tweens and restores orgScale, so a hidden button always comes back at
// its own size.
//
// UIIdleAnimButtonBlop: a sequence (id = the instance id) scales the target down to
// minMaxScale.x in timeScalingDown and up to minMaxScale.y in timeScalingUp, endlessly. It plays
// while enabled, pauses on disable and during a press, plays again once the release tween
// completes, and is killed with the component.
#include <glm/glm.hpp>

#include <string>

#include "engine/anim/tween.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class UIButtonBlop : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  // Authored.
  engine::Ref<engine::RectTransform> tweenTarget;
  float targetScaleValue = 0.95f;

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  // Whether a screen position lies inside the bounds recorded at the last press.
  bool IsWithinOriginalBounds(glm::vec2 screenPosition) const;

  // Tests and tools.
  glm::vec3 OriginalScale() const { return orgScale_; }
  bool PressInProgress() const { return pressInProgress_; }
  const engine::Tween& ReleaseTween() const { return tOut_; }

 protected:
  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Runs at the end of every release.
  virtual void TriggerOnPointerUp(engine::PointerEventData& e) {}
  engine::Transform* Target() const;

  engine::Ref<engine::Button> btn_;
  engine::Tween tIn_, tOut_;
  glm::vec3 orgScale_{1.f};
  engine::UiRect pointerDownBounds_;
  bool pressInProgress_ = false;
};

class UIIdleAnimButtonBlop : public UIButtonBlop {
 public:
  // Authored.
  glm::vec2 minMaxScale{0.5f, 1.f};
  float timeScalingUp = 0.3f;
  std::string scalingUpEasing = "Linear";
  float timeScalingDown = 0.3f;
  std::string scalingDownEasing = "Linear";

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;

  // Tests and tools.
  const engine::Sequence& IdleSequence() const { return sqIdle_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  engine::Sequence sqIdle_;
};

}  // namespace game
