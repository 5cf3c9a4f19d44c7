#pragma once
// UIGameplay: the race HUD, current while the player drives.
//
// It is the only screen that turns the player's controls on: entering it enables player input
// (and with it the race clock), leaving it disables input again and releases the on-screen pedals,
// so a pedal held when the pause or the time-up opens is not still pressed after the resume.
//
// Entry (forceCompleteInAnimation: show at once, without the enter clip): the speed unit, input
// on, the control set (tilt or arrows), the crash and checkpoint subscriptions, the objective line
// by the mode, the tutorial's hidden parts and its own objective line, the timer for timed modes
// (hidden during the tutorial), the veil hidden.
//
// Every frame: the speed from a cache of "0".."999" (no string is built), the booster button while
// the rider's booster is full (hidden while the rider has none), and in timed modes the remaining
// time, one tick a second below 5 s, the last-seconds colour (written only when it changes) and
// the pulse. The action map's Pause opens the pause screen and ActivateBooster fires the booster,
// as the on-screen buttons do.
//
// Crashes: in league the veil shows a frame later and the race resumes, so the league's lose step
// ends the run; elsewhere the veil fades in over crashFadeTime, is hidden, and the race resumes.
// Either only while the HUD is still the current screen when its wait ends.
//
// Touch and mouse: the arrows' and pedals' pointer-down and pointer-up handlers (an EventTrigger
// in the layout) set the input controller's arrow flags and the bike's pedal inputs.
#include <array>
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "game/core/config/content_refs.h"
#include "game/screens/race_screen_tables.h"
#include "game/ui/ui_screen.h"

namespace game {

class UIGameplay : public UI::UIScreenOneParam<bool> {
 public:
  static constexpr float MPH_CONVERSOR = 0.621371f;

  // Authored.
  engine::Ref<engine::Text> lblSpeed;
  engine::Ref<engine::Text> lbSpeedUnit;
  engine::Ref<engine::Text> lbObjective;
  engine::Ref<engine::RectTransform> trTimer;
  engine::Ref<engine::Text> lblTime;
  engine::Color colorTimeBgNormal = engine::Color::White();
  engine::Color colorTimeBgLastSeconds = engine::Color::White();
  engine::Ref<engine::UiImage> imgTimerBg;
  engine::Ref<engine::GameObject> btnBooster;
  engine::Ref<engine::UiImage> imgBlackScreen;
  engine::Ref<engine::GameObject> goButtonsTilt;
  engine::Ref<engine::GameObject> goButtonsArrow;
  std::vector<engine::Ref<engine::GameObject>> ftueElements;
  AudioClipRef clipCountdown;
  AudioClipRef clipCheckpointReachedSfx;
  AudioClipRef clipCoinCollectedSfx;
  float timeToFadeOutCrash = 1.f;

  // State.
  TimerTick timer;
  bool showTimer = false;
  const std::array<std::string, 1000>& numbers() const { return numbers_; }
  // Ticks played (tests read them while there is no audio).
  int ticksPlayed = 0;

  void EnterScreen(bool forceCompleteInAnimation) override;
  void ExitScreen() override;
  void UpdateScreen() override;

  // Handlers bound in the layout.
  void GoToPause();
  void Button_ActivateBooster();
  void LeftArrowPress(const engine::PointerEventData&);
  void LeftArrowRelease(const engine::PointerEventData&);
  void RightArrowPress(const engine::PointerEventData&);
  void RightArrowRelease(const engine::PointerEventData&);
  void ThrottlePress(const engine::PointerEventData&);
  void ThrottleRelease(const engine::PointerEventData&);
  void BrakePress(const engine::PointerEventData&);
  void BrakeRelease(const engine::PointerEventData&);

  // Event handlers.
  void OnVehicleCrash();
  void CheckpointReached();

  bool IsCurrent() const;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void SetTouchLeft(bool on);
  void SetTouchRight(bool on);
  void SetThrottle(bool on);
  void SetBrake(bool on);
  void ReleaseControls();
  void StopCrashReaction();
  void ResumeAfterCrash();
  engine::Coroutine FatalCrash();
  void FadeOutCrash();
  void UpdateTimer();

  std::array<std::string, 1000> numbers_;
  bool kmh_ = true;
  engine::SubscriptionSet subscriptions_;
  engine::RoutineId crashRoutine_ = engine::kNoRoutine;
  engine::Tween crashFade_;
};

}  // namespace game
