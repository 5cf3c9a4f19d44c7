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
//
// The race widgets: on its first entry the HUD places the odometer (ui/odometer) in its
// odometerSlot, scaled to fit, and two objective panels (ui/objective_panel) in its
// objectiveSlot: the distance panel, bound to the mode on every entry and shown outside bonus
// levels, and the bonus panel, shown in bonus levels. The odometer's speed label is the HUD's
// lblSpeed when the layout gives none. The objective toast (ToastObjectives) shows in the modes
// that count toward a goal (checkpoints, overtakes, combos); the combo toast runs on its own.
//
// Score pop-ups: an overtake or a coin restarts the pop-up holder (rtOvertakeAnimation: the coin
// icon and the "+n" text) from minMaxScale.x at its start position; it grows to minMaxScale.y in
// timeToScale, then rises timeToGoUp x speed units in timeToGoUp while the text and icon fade out
// over timeToFadeOut; an overtake shows it on the passed car's side, a coin in the middle. The
// points shown are what the race pays: league overtakePoints, ActionPhase bonusOvertake
// elsewhere (bonus levels too), and a coin's coinValue. In league the booster's activation pops
// "+boosterPoints" (txtBoosterScore) the same way. The texts are set when the HUD is entered, so
// a pop-up builds no string.
#include <array>
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/color.h"
#include "engine/core/event.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"
#include "game/core/config/content_refs.h"
#include "game/race/odometer_hud.h"
#include "game/race/race_markers.h"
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
  // Where the race widgets go.
  engine::Ref<engine::RectTransform> odometerSlot;
  engine::Ref<engine::RectTransform> objectiveSlot;
  engine::Ref<engine::GameObject> toastObjectives;
  // Score pop-ups.
  glm::vec2 minMaxScale{0.5f, 1.f};
  float timeToScale = 1.f;
  float timeToGoUp = 1.f;
  float speed = 10.f;
  float timeToFadeOut = 1.f;
  engine::Ref<engine::RectTransform> rtOvertakeAnimation;
  engine::Ref<engine::Text> txtOvertake;
  engine::Ref<engine::UiImage> imgCoin;
  engine::Color colorScoreText = engine::Color::White();
  engine::Ref<engine::Text> txtBoosterScore;

  // The placed widgets (null until the first entry, or when their template is missing).
  engine::Ref<OdometerHUD> odometer;
  engine::Ref<ObjectiveDistanceVisualizer> distanceVisualizer;
  engine::Ref<ObjectiveDistanceVisualizer> bonusVisualizer;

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
  void OnOvertakeLeft();
  void OnOvertakeRight();
  void OnCollectCoin();
  void OnBoosterActivation();
  glm::vec2 anchorStartPosOvertakeTxt{0.f};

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
  void PlaceWidgets();
  void SetPopupTexts();
  // Restarts the score pop-up with `text`; returns false when the layout has none.
  bool StartScorePopup(const std::string& text);

  std::array<std::string, 1000> numbers_;
  bool kmh_ = true;
  engine::SubscriptionSet subscriptions_;
  engine::RoutineId crashRoutine_ = engine::kNoRoutine;
  engine::Tween crashFade_;
  bool widgetsPlaced_ = false;
  bool popupStartTaken_ = false;
  std::string overtakeText_, coinText_, boosterText_;
};

}  // namespace game
