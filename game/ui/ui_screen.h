#pragma once
// Screens: the bases every screen of the game derives from.
//
// A screen is a component on a UI object under the screen container of the navigator
// (UI::UISystem, ui_system.h). It carries a CanvasGroup, whose interactable flag is on exactly
// while the screen is current, and a UIAnimation with an optional enter clip (`inAnimation`)
// and an optional exit clip (`outAnimation`), named as the player holds them.
//
// Two families of bases, each a template over the parameters of the screen's entry; a game
// screen derives from exactly one of them (or from another game screen), which fixes how it is
// opened and which EnterScreen the navigator calls:
//   UIScreen<P...>       EnterScreen(P...); UIScreen<> has an empty EnterScreen() and an
//                        abstract Back()
//   UIScreenBack<P...>   EnterScreen(P...), opened with a back action that Back() runs;
//                        UIScreenBack<> has an empty EnterScreen()
// With parameters EnterScreen is abstract. UIScreenOneParam<P> ... UIScreenBackThreeParam<P1, P2,
// P3> name the same bases by parameter count.
//
// Transitions (run by the navigator only):
//   BaseEnterScreen(comeFromPopUp): stops both watchers, activates the object, puts it last
//     among its siblings (drawn on top), makes it interactable and, unless the screen left was
//     a pop-up, plays the enter clip with a watcher that stops the player once the clip is over.
//     When no enter clip plays and the exit clip was the last one played (a screen re-entered
//     while leaving, or shown again after it left), the exit clip is rewound to its first frame
//     and stopped, so a current screen never sits in its exit pose.
//   BaseExitScreen(nextIsPopUp): stops the enter watcher, snaps a running enter clip to its last
//     frame, makes the screen non-interactable; under a pop-up it stays as it is; otherwise it is
//     hidden at once, or after its exit clip (a watcher hides it when the clip is over).
// A clip name the player does not hold counts as not playing. Watchers are routines owned by the
// screen: they end when its object is deactivated or destroyed.
//
// The creation hook (Awake, the first time the object is active) finds the CanvasGroup and the
// UIAnimation (adding an empty one, with a warning, when the object lacks it), switches
// interactable off and automatic play off. Overrides call the base first.
//
// Game screens register with RegisterScreen<Screen, Base>("Name"), so that their template
// fields include the base's (inAnimation, outAnimation, isPopUp, turnOffCameras).
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/routine.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/ui_animation.h"

namespace game::UI {

class BaseUIScreen : public engine::Component {
 public:
  // Authored.
  std::string inAnimation;
  std::string outAnimation;
  bool isPopUp = false;
  bool turnOffCameras = false;

  UIAnimation* Animation() const { return animation_.get(); }
  engine::CanvasGroup* CanvasGroup() const { return canvasGroup_.get(); }

  virtual void ExitScreen() {}
  virtual void UpdateScreen() {}

  void BaseEnterScreen(bool comeFromPopUp);
  void BaseExitScreen(bool nextIsPopUp);

  // Tests and tools: whether a watcher runs.
  bool EnterWatcherRunning() const;
  bool ExitWatcherRunning() const;

 protected:
  // The creation hook.
  void Awake() override;

 private:
  void StopWatcher(engine::RoutineId& id);
  void RewindExitPose();
  engine::Coroutine DelayedAnimationDisable(std::string animName);
  engine::Coroutine DelayedScreenDisable(std::string animName);

  engine::Ref<UIAnimation> animation_;
  engine::Ref<engine::CanvasGroup> canvasGroup_;
  engine::RoutineId delayedAnimationDisableRoutine_ = engine::kNoRoutine;
  engine::RoutineId delayedScreenDisableRoutine_ = engine::kNoRoutine;
};

using BackAction = std::function<void()>;

class BaseUIScreenBack : public BaseUIScreen {
 public:
  // Written by the navigator when the screen is opened with a back action; may be empty.
  BackAction backAction;

  // Runs the back action, if any.
  void Back() {
    if (backAction) backAction();
  }
  void BaseEnterScreenBack(BackAction action) { backAction = std::move(action); }
  void BaseExitScreenBack() { backAction = nullptr; }
};

template <class... P>
class UIScreen : public BaseUIScreen {
 public:
  virtual void EnterScreen(P... p) = 0;
};
template <>
class UIScreen<> : public BaseUIScreen {
 public:
  virtual void EnterScreen() {}
  virtual void Back() = 0;
};

template <class... P>
class UIScreenBack : public BaseUIScreenBack {
 public:
  virtual void EnterScreen(P... p) = 0;
};
template <>
class UIScreenBack<> : public BaseUIScreenBack {
 public:
  virtual void EnterScreen() {}
};

template <class P>
using UIScreenOneParam = UIScreen<P>;
template <class P1, class P2>
using UIScreenTwoParam = UIScreen<P1, P2>;
template <class P1, class P2, class P3>
using UIScreenThreeParam = UIScreen<P1, P2, P3>;
template <class P>
using UIScreenBackOneParam = UIScreenBack<P>;
template <class P1, class P2>
using UIScreenBackTwoParam = UIScreenBack<P1, P2>;
template <class P1, class P2, class P3>
using UIScreenBackThreeParam = UIScreenBack<P1, P2, P3>;

// What a screen of class T is opened with: the parameters of its base's EnterScreen, then, for
// the back bases, the back action. Undefined for a class that is not a screen.
template <class... P>
std::tuple<P...> EnterArgsOf(const UIScreen<P...>*);
template <class... P>
std::tuple<P..., BackAction> EnterArgsOf(const UIScreenBack<P...>*);
template <class T>
using ScreenArgs = decltype(EnterArgsOf(static_cast<const T*>(nullptr)));

namespace detail {
template <class Args, class... A>
inline constexpr bool kConvertsTo = false;
template <class... P, class... A>
requires(sizeof...(P) ==
         sizeof...(A)) inline constexpr bool kConvertsTo<std::tuple<P...>, A...> = (std::is_convertible_v<A, P> && ...);
}  // namespace detail

// T is a screen, and arguments of the types A... convert, one by one, to what it is opened with.
template <class T, class... A>
concept OpensWith = requires {
  typename ScreenArgs<T>;
}
&&detail::kConvertsTo<ScreenArgs<T>, A...>;

// The class name of a screen: its registered type name, else the compiler's name for it.
std::string ScreenClassName(const BaseUIScreen* screen);
std::string TypeDisplayName(const std::type_info& type);
template <class T>
std::string ScreenClassName() {
  return TypeDisplayName(typeid(T));
}

// Registers one of the parameterised bases (once) so that screens deriving from it inherit the
// fields of BaseUIScreen. UIScreen<> and UIScreenBack<> are registered with the framework.
template <class B>
void RegisterScreenBase() {
  if (engine::Reflect::Of<B>()) return;
  auto builder = engine::Reflect::Abstract<B>(TypeDisplayName(typeid(B)));
  if constexpr (std::is_base_of_v<BaseUIScreenBack, B>)
    builder.template Base<BaseUIScreenBack>();
  else
    builder.template Base<BaseUIScreen>();
}

// Registers a game screen with its direct base (a framework base or another game screen).
template <class T, class B>
engine::TypeBuilder<T> RegisterScreen(const std::string& name) {
  static_assert(std::is_base_of_v<BaseUIScreen, B> && std::is_base_of_v<B, T>);
  RegisterScreenBase<B>();
  if constexpr (std::is_abstract_v<T>)
    return engine::Reflect::Abstract<T>(name).template Base<B>();
  else
    return engine::Reflect::Component<T>(name).template Base<B>();
}

}  // namespace game::UI
