/*
 * Runs the age gate from its first frame to acceptance. Start puts the focus on the accept button
 * and sets the prompt pulsing; AcceptCoppa hides the panel, stores the answer and completes the
 * task that CoppaAccepted hands out. That completion source is also the record of whether the gate
 * was accepted, so no separate flag is kept.
 */
#include "game/screens/ui_coppa.h"

#include "engine/anim/ease.h"
#include "engine/anim/tween.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/ui/handlers.h"
#include "game/core/custom_prefs.h"
#include "game/screens/url_opener.h"

namespace game {

namespace {
engine::Ease EaseOr(const std::string& name, engine::Ease fallback) {
  engine::Ease e;
  // A name that doesn't parse gives the fallback; e has no initial value and is read only after a
  // successful parse.
  return engine::ParseEase(name, e) ? e : fallback;
}

engine::Tween ScaleTo(engine::Ref<engine::RectTransform> target, float to, float seconds, engine::Ease ease) {
  return engine::TweenVec3([target] { return target ? target->transform().localScale : glm::vec3(1.f); },
                           [target](glm::vec3 v) {
                             if (target) target->transform().localScale = v;
                           },
                           glm::vec3(to), seconds)
      .SetEase(ease);
}
}  // namespace

engine::Task<void> UICoppa::CoppaAccepted() { return accepted_.GetTask(); }

void UICoppa::Start() {
  if (acceptButton)
    if (engine::EventSystem* events = engine::EventSystem::current()) events->SetSelectedGameObject(acceptButton.get());
  if (!trPressToStart) return;
  trPressToStart->transform().localScale = glm::vec3(1.f);
  engine::Sequence pulse = engine::NewSequence();
  pulse.Append(
      ScaleTo(trPressToStart, minMaxScale.x, timeScalingDown, EaseOr(scalingDownEasing, engine::Ease::Linear)));
  pulse.Append(ScaleTo(trPressToStart, minMaxScale.y, timeScalingUp, EaseOr(scalingUpEasing, engine::Ease::Linear)));
  // The sequence isn't stored in a member, so this id is the one handle OnDestroy has for stopping
  // the endless loop.
  pulse.SetLoops(-1).SetUpdate(true).SetId(int(InstanceId()));
}

void UICoppa::OnDestroy() { engine::Tweens::Kill(int(InstanceId())); }

void UICoppa::AcceptCoppa() {
  // A second accept, for instance a key press right after a click, ends here without saving again.
  if (accepted_.IsCompleted()) return;
  if (coppaPanel) coppaPanel->SetActive(false);
  // The preference is written and saved before the task completes, so whoever waits on the task
  // finds the answer already stored.
  CustomPrefs::SetBool(COPPA_ACCEPTED_KEY, true);
  CustomPrefs::Save();
  engine::Log::Info("[INIT] The age gate was accepted");
  accepted_.TrySetResult();
}

void UICoppa::OnPointerClick(engine::PointerEventData& e) {
  if (!txtCoppa || e.button != engine::PointerButton::Left) return;
  const std::string link = txtCoppa->LinkAt(e.position);
  // An empty link means the click missed every link in the text.
  if (link.empty()) return;
  OpenUrl(link);
}

void RegisterCoppaTypes() {
  using engine::Reflect;
  Reflect::Component<UICoppa>("UICoppa")
      .Base<AgeGateScreen>()
      .Field("coppaPanel", &UICoppa::coppaPanel)
      .Field("txtCoppa", &UICoppa::txtCoppa)
      .Field("trPressToStart", &UICoppa::trPressToStart)
      .Field("acceptButton", &UICoppa::acceptButton)
      .Field("minMaxScale", &UICoppa::minMaxScale)
      .Field("timeScalingDown", &UICoppa::timeScalingDown)
      .Field("scalingDownEasing", &UICoppa::scalingDownEasing)
      .Field("timeScalingUp", &UICoppa::timeScalingUp)
      .Field("scalingUpEasing", &UICoppa::scalingUpEasing);
  engine::UiHandlers::Register<UICoppa>("AcceptCoppa", &UICoppa::AcceptCoppa);
}

}  // namespace game
