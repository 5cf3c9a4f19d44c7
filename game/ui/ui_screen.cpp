/*
 * Plays the enter and exit transitions of a screen and names screen classes for logs. Awake looks
 * up the canvas group and the animation player that the transitions use. BaseEnterScreen and
 * BaseExitScreen change the screen's state at once, and leave the end of a clip to a coroutine
 * that polls the player. The two routine ids are the shared state: entering cancels both watchers,
 * so a pending hide cannot switch off a screen that has been entered again.
 */
#include "game/ui/ui_screen.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/core/log.h"

namespace game::UI {

std::string TypeDisplayName(const std::type_info& type) {
  if (const engine::TypeInfo* info = engine::Reflect::FindByType(type)) return info->name;
  int status = 0;
  // The demangler returns a buffer from malloc, hence std::free as the deleter; if it fails, the
  // raw type name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string ScreenClassName(const BaseUIScreen* screen) {
  // Dereferencing makes typeid report the object's dynamic class rather than BaseUIScreen.
  return screen ? TypeDisplayName(typeid(*screen)) : std::string();
}

void BaseUIScreen::Awake() {
  engine::GameObject* go = gameObject();
  auto* group = go->GetComponent<engine::CanvasGroup>();
  if (!group) {
    engine::Log::Warning("[UI] Screen {0} on '{1}' has no CanvasGroup; an empty one is added", ScreenClassName(this),
                         go->name);
    group = go->AddComponent<engine::CanvasGroup>();
  }
  canvasGroup_ = group;
  group->interactable = false;

  auto* anim = go->GetComponent<UIAnimation>();
  if (!anim) {
    engine::Log::Warning("[UI] Screen {0} on '{1}' has no UIAnimation; an empty one is added", ScreenClassName(this),
                         go->name);
    anim = go->AddComponent<UIAnimation>();
  }
  animation_ = anim;
  anim->playAutomatically = false;
  // The player may have started its default clip when it was enabled before this hook ran.
  if (!anim->defaultClip.empty() && anim->IsPlaying(anim->defaultClip)) anim->Stop();
}

void BaseUIScreen::StopWatcher(engine::RoutineId& id) {
  if (id != engine::kNoRoutine) StopCoroutine(id);
  id = engine::kNoRoutine;
}

bool BaseUIScreen::EnterWatcherRunning() const {
  // The id alone is not enough: deactivating the object ends the routine without reaching the line
  // that clears the id.
  return delayedAnimationDisableRoutine_ != engine::kNoRoutine &&
         engine::Routines::IsRunning(delayedAnimationDisableRoutine_);
}

bool BaseUIScreen::ExitWatcherRunning() const {
  return delayedScreenDisableRoutine_ != engine::kNoRoutine &&
         engine::Routines::IsRunning(delayedScreenDisableRoutine_);
}

void BaseUIScreen::RewindExitPose() {
  UIAnimation* anim = animation_.get();
  // Acts only if the exit clip was the last one played, so a screen in any other pose is left as
  // it is.
  if (!anim || outAnimation.empty() || anim->LastPlayed() != outAnimation || !anim->HasClip(outAnimation)) return;
  anim->Play(outAnimation);  // from its first frame
  // Sampling applies the first frame to the object before the player is stopped; Play alone would
  // only start the clip.
  anim->Sample();
  anim->Stop();
}

void BaseUIScreen::BaseEnterScreen(bool comeFromPopUp) {
  StopWatcher(delayedAnimationDisableRoutine_);
  StopWatcher(delayedScreenDisableRoutine_);
  gameObject()->SetActive(true);  // runs the creation hook the first time
  transform().SetAsLastSibling();
  if (canvasGroup_) canvasGroup_->interactable = true;

  // Read after SetActive, because on the first entry Awake has only just filled animation_.
  UIAnimation* anim = animation_.get();
  if (!comeFromPopUp && !inAnimation.empty() && anim) {
    anim->Play(inAnimation);
    if (isActiveAndEnabled()) delayedAnimationDisableRoutine_ = StartCoroutine(DelayedAnimationDisable(inAnimation));
    // A clip the player does not hold: the watcher ended at once; the screen is simply shown.
    if (!anim->IsPlaying(inAnimation)) RewindExitPose();
  } else {
    RewindExitPose();
  }
}

void BaseUIScreen::BaseExitScreen(bool nextIsPopUp) {
  StopWatcher(delayedAnimationDisableRoutine_);
  UIAnimation* anim = animation_.get();
  if (anim && !inAnimation.empty() && anim->IsPlaying(inAnimation)) {
    // A screen covered by a pop-up stays visible, so an enter clip cut at 0.4, say, jumps to 1
    // rather than leaving the screen half way in.
    anim->SetNormalizedTime(inAnimation, 1.f);
    anim->Sample();
  }
  if (canvasGroup_) canvasGroup_->interactable = false;
  if (nextIsPopUp) return;
  // The hide after a clip depends on a watcher, which is started only on an active, enabled
  // screen; otherwise the object is hidden directly.
  if (outAnimation.empty() || !anim || !isActiveAndEnabled()) {
    gameObject()->SetActive(false);
    return;
  }
  anim->Play(outAnimation);
  delayedScreenDisableRoutine_ = StartCoroutine(DelayedScreenDisable(outAnimation));
}

// The name is taken by value so that the coroutine frame holds its own copy across suspensions.
engine::Coroutine BaseUIScreen::DelayedAnimationDisable(std::string animName) {
  for (;;) {
    UIAnimation* anim = animation_.get();
    if (!anim || !anim->IsPlaying(animName) || anim->NormalizedTime(animName) >= 1.f) {
      if (anim) anim->Stop();
      delayedAnimationDisableRoutine_ = engine::kNoRoutine;
      co_return;
    }
    co_yield nullptr;
  }
}

engine::Coroutine BaseUIScreen::DelayedScreenDisable(std::string animName) {
  for (;;) {
    UIAnimation* anim = animation_.get();
    if (!anim || !anim->IsPlaying(animName) || anim->NormalizedTime(animName) >= 1.f) {
      // Cleared before the deactivation, which itself ends the routines of this object, this one
      // included.
      delayedScreenDisableRoutine_ = engine::kNoRoutine;
      gameObject()->SetActive(false);
      co_return;
    }
    co_yield nullptr;
  }
}

}  // namespace game::UI
