/*
 * Scales a button's target down while it is held and back on release, and turns a release that
 * slid off the button into a click. The press records the bounds and raises a flag; the release
 * lowers the flag and tests its position against those bounds. The idle variant drives the same
 * scale with a looping sequence, so it pauses that loop before the press tween starts and hands
 * control back when the release tween completes.
 */
#include "game/screens/ui_button_blop.h"

#include "engine/anim/ease.h"

namespace game {

namespace {

constexpr float kBlopTime = 0.1f;

engine::Tween ScaleTo(engine::Transform* t, glm::vec3 to, float duration) {
  // Both lambdas hold a Ref instead of the raw transform: if the object goes away while the tween
  // runs, reads give 1 and writes do nothing.
  engine::Ref<engine::GameObject> go(t->gameObject());
  return engine::TweenVec3([go] { return go ? go->transform().localScale : glm::vec3(1.f); },
                           [go](glm::vec3 v) {
                             if (go) go->transform().localScale = v;
                           },
                           to, duration);
}

engine::Ease EaseNamed(const std::string& name) {
  engine::Ease e = engine::Ease::Linear;
  if (!engine::ParseEase(name, e)) engine::Log::Warning("[UI] Unknown ease '{0}'; linear is used", name);
  return e;
}

bool IsSelfOrChild(const engine::GameObject* self, engine::GameObject* hit) {
  // A null hit starts the walk at null, so a release over nothing returns false.
  for (engine::Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
    if (t->gameObject() == self) return true;
  return false;
}

}  // namespace

void UIButtonBlop::Awake() {
  btn_ = gameObject()->GetComponent<engine::Button>();
  if (!tweenTarget) tweenTarget = gameObject()->GetComponent<engine::RectTransform>();
  orgScale_ = Target()->localScale;
}

engine::Transform* UIButtonBlop::Target() const {
  return tweenTarget ? &tweenTarget->gameObject()->transform() : &gameObject()->transform();
}

void UIButtonBlop::OnPointerDown(engine::PointerEventData& e) {
  if (!btn_ || !btn_->IsInteractable()) return;
  tOut_.Kill();
  // The goal is derived from orgScale_, not the current scale, so quick repeated presses don't
  // shrink the target further: a resting 1 with 0.95 gives 0.95 each time.
  tIn_ = ScaleTo(Target(), orgScale_ * targetScaleValue, kBlopTime).SetEase(engine::Ease::Linear);
  auto* rt = gameObject()->GetComponent<engine::RectTransform>();
  pointerDownBounds_ = rt ? rt->ScreenRect() : engine::UiRect{};
  pressInProgress_ = true;
}

void UIButtonBlop::OnPointerUp(engine::PointerEventData& e) {
  tIn_.Kill();
  tOut_ = ScaleTo(Target(), orgScale_, kBlopTime).SetEase(engine::Ease::Linear);
  // The flag is copied and cleared before Press runs, so click handlers already see the press as
  // finished.
  const bool pressed = pressInProgress_;
  pressInProgress_ = false;
  // Over the button or one of its children the button clicks by itself.
  if (pressed && !IsSelfOrChild(gameObject(), e.pointerCurrentRaycast.get()) && btn_ && btn_->IsInteractable() &&
      IsWithinOriginalBounds(e.position)) {
    btn_->Press();
  }
  TriggerOnPointerUp(e);
}

bool UIButtonBlop::IsWithinOriginalBounds(glm::vec2 p) const {
  // A rectangle with no width or height accepts no point, not even one on its edge.
  return pointerDownBounds_.width() > 0.f && pointerDownBounds_.height() > 0.f && pointerDownBounds_.Contains(p);
}

void UIButtonBlop::OnDisable() {
  tIn_.Kill();
  tOut_.Kill();
  pressInProgress_ = false;
  Target()->localScale = orgScale_;
}

void UIButtonBlop::OnDestroy() {
  tIn_.Kill();
  tOut_.Kill();
}

void UIIdleAnimButtonBlop::Awake() {
  // The base must run first: it fills tweenTarget, which Target() reads, and takes orgScale_
  // before the idle loop can change the scale.
  UIButtonBlop::Awake();
  engine::Transform* target = Target();
  sqIdle_ = engine::NewSequence();
  sqIdle_.Append(ScaleTo(target, glm::vec3(minMaxScale.x), timeScalingDown).SetEase(EaseNamed(scalingDownEasing)));
  sqIdle_.Append(ScaleTo(target, glm::vec3(minMaxScale.y), timeScalingUp).SetEase(EaseNamed(scalingUpEasing)));
  sqIdle_.SetLoops(-1).SetId(int(InstanceId()));
}

void UIIdleAnimButtonBlop::OnEnable() { sqIdle_.Play(); }

void UIIdleAnimButtonBlop::OnDisable() {
  UIButtonBlop::OnDisable();
  sqIdle_.Pause();
}

void UIIdleAnimButtonBlop::OnPointerDown(engine::PointerEventData& e) {
  sqIdle_.Pause();
  UIButtonBlop::OnPointerDown(e);
}

void UIIdleAnimButtonBlop::OnPointerUp(engine::PointerEventData& e) {
  UIButtonBlop::OnPointerUp(e);
  if (tOut_) {
    // The callback captures the sequence handle, not this component, so it needs nothing from the
    // component when it fires.
    engine::Sequence idle = sqIdle_;
    tOut_.OnComplete([idle]() mutable { idle.Play(); });
  }
}

void UIIdleAnimButtonBlop::OnDestroy() {
  UIButtonBlop::OnDestroy();
  // Paused or playing, the idle pulse dies with its button.
  sqIdle_.Kill();
}

}  // namespace game
