/*
 * Connects the booster hooks and then binds the race HUD, its toasts, the countdown and the pause
 * screen to registry names. Each screen is registered with its fields, and its methods are
 * registered as handlers under their own strings. The toasts are components without handlers. One
 * function does it all in sequence, and its effects are the registry entries and the two booster
 * hooks.
 */
#include "game/screens/register_race_screen_types.h"

#include "engine/core/reflect.h"
#include "engine/ui/handlers.h"
#include "game/screens/hud_toasts.h"

#include "game/screens/rider_booster_link.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_pause.h"
#include "game/screens/ui_start_countdown.h"

namespace game {

void RegisterRaceScreenTypes() {
  // Not a registration: it stores two lookup functions, which find the rider only when they are
  // called. No rider has to exist at this point.
  ConnectRiderBooster();
  using engine::UiHandlers;
  using game::UIGameplay;
  using game::UIPause;
  using game::UIStartCountdown;
  // The HUD is opened with one bool. Changing this base changes the argument that each opener has
  // to pass.
  UI::RegisterScreen<UIGameplay, UI::UIScreenOneParam<bool>>("UIGameplay")
      .Field("lblSpeed", &UIGameplay::lblSpeed)
      .Field("lbSpeedUnit", &UIGameplay::lbSpeedUnit)
      .Field("lbObjective", &UIGameplay::lbObjective)
      .Field("trTimer", &UIGameplay::trTimer)
      .Field("lblTime", &UIGameplay::lblTime)
      .Field("colorTimeBgNormal", &UIGameplay::colorTimeBgNormal)
      .Field("colorTimeBgLastSeconds", &UIGameplay::colorTimeBgLastSeconds)
      .Field("imgTimerBg", &UIGameplay::imgTimerBg)
      .Field("btnBooster", &UIGameplay::btnBooster)
      .Field("imgBlackScreen", &UIGameplay::imgBlackScreen)
      .Field("goButtonsTilt", &UIGameplay::goButtonsTilt)
      .Field("goButtonsArrow", &UIGameplay::goButtonsArrow)
      .Field("ftueElements", &UIGameplay::ftueElements)
      .Field("clipCountdown", &UIGameplay::clipCountdown)
      .Field("clipCheckpointReachedSfx", &UIGameplay::clipCheckpointReachedSfx)
      .Field("clipCoinCollectedSfx", &UIGameplay::clipCoinCollectedSfx)
      .Field("timeToFadeOutCrash", &UIGameplay::timeToFadeOutCrash)
      .Field("odometerSlot", &UIGameplay::odometerSlot)
      .Field("objectiveSlot", &UIGameplay::objectiveSlot)
      .Field("toastObjectives", &UIGameplay::toastObjectives)
      .Field("minMaxScale", &UIGameplay::minMaxScale)
      .Field("timeToScale", &UIGameplay::timeToScale)
      .Field("timeToGoUp", &UIGameplay::timeToGoUp)
      .Field("speed", &UIGameplay::speed)
      .Field("timeToFadeOut", &UIGameplay::timeToFadeOut)
      .Field("rtOvertakeAnimation", &UIGameplay::rtOvertakeAnimation)
      .Field("txtOvertake", &UIGameplay::txtOvertake)
      .Field("imgCoin", &UIGameplay::imgCoin)
      .Field("colorScoreText", &UIGameplay::colorScoreText)
      .Field("txtBoosterScore", &UIGameplay::txtBoosterScore);
  // The toasts are components, not screens, so they are not opened through SetScreen with
  // parameters of their own.
  engine::Reflect::Component<ToastComboChain>("ToastComboChain")
      .Field("txtMultiplier", &ToastComboChain::txtMultiplier)
      .Field("imgFill", &ToastComboChain::imgFill)
      .Field("clipEnterToast", &ToastComboChain::clipEnterToast)
      .Field("clipExitToast", &ToastComboChain::clipExitToast)
      .Field("clipIncreseMultiplier", &ToastComboChain::clipIncreseMultiplier)
      .Field("minMaxScale", &ToastComboChain::minMaxScale)
      .Field("timeScalingUp", &ToastComboChain::timeScalingUp)
      .Field("scalingUpEasing", &ToastComboChain::scalingUpEasing)
      .Field("timeScalingDown", &ToastComboChain::timeScalingDown)
      .Field("scalingDownEasing", &ToastComboChain::scalingDownEasing);
  // Shares five scaling field names with ToastComboChain, from minMaxScale to scalingDownEasing,
  // but no common base is declared. A change to the shared animation settings has to be made in
  // both entries.
  engine::Reflect::Component<ToastObjectives>("ToastObjectives")
      .Field("txtGoal", &ToastObjectives::txtGoal)
      .Field("txtCurrentValue", &ToastObjectives::txtCurrentValue)
      .Field("target", &ToastObjectives::target)
      .Field("minMaxScale", &ToastObjectives::minMaxScale)
      .Field("timeScalingUp", &ToastObjectives::timeScalingUp)
      .Field("scalingUpEasing", &ToastObjectives::scalingUpEasing)
      .Field("timeScalingDown", &ToastObjectives::timeScalingDown)
      .Field("scalingDownEasing", &ToastObjectives::scalingDownEasing);
  UiHandlers::Register("GoToPause", &UIGameplay::GoToPause);
  UiHandlers::Register("Button_ActivateBooster", &UIGameplay::Button_ActivateBooster);
  // Steering, throttle and brake are held controls, so each has a press and a release handler. A
  // template has to connect both halves, or the release is never reported.
  UiHandlers::Register("LeftArrowPress", &UIGameplay::LeftArrowPress);
  UiHandlers::Register("LeftArrowRelease", &UIGameplay::LeftArrowRelease);
  UiHandlers::Register("RightArrowPress", &UIGameplay::RightArrowPress);
  UiHandlers::Register("RightArrowRelease", &UIGameplay::RightArrowRelease);
  UiHandlers::Register("ThrottlePress", &UIGameplay::ThrottlePress);
  UiHandlers::Register("ThrottleRelease", &UIGameplay::ThrottleRelease);
  UiHandlers::Register("BrakePress", &UIGameplay::BrakePress);
  UiHandlers::Register("BrakeRelease", &UIGameplay::BrakeRelease);

  // The countdown takes no parameters. Its music comes from fields: clipsMusic, with
  // bonusClipMusic kept apart.
  UI::RegisterScreen<UIStartCountdown, UI::UIScreen<>>("UIStartCountdown")
      .Field("txts", &UIStartCountdown::txts)
      .Field("clipsMusic", &UIStartCountdown::clipsMusic)
      .Field("bonusClipMusic", &UIStartCountdown::bonusClipMusic)
      .Field("clipCountdownSimpleSfx", &UIStartCountdown::clipCountdownSimpleSfx)
      .Field("clipCountdownGoSfx", &UIStartCountdown::clipCountdownGoSfx);
  // The texts have one handler per step, four in all, so the order of three, two, one and go is
  // set by whatever calls them and not by this registration.
  UiHandlers::Register("AnimationEvent_SetTextThree", &UIStartCountdown::AnimationEvent_SetTextThree);
  UiHandlers::Register("AnimationEvent_SetTextTwo", &UIStartCountdown::AnimationEvent_SetTextTwo);
  UiHandlers::Register("AnimationEvent_SetTextOne", &UIStartCountdown::AnimationEvent_SetTextOne);
  UiHandlers::Register("AnimationEvent_SetTextGo", &UIStartCountdown::AnimationEvent_SetTextGo);
  // One handler serves the numbers and another serves go, in line with the two countdown sound
  // clips among the fields.
  UiHandlers::Register("AnimationEvent_PlaySoundCountdownNumbers",
                       &UIStartCountdown::AnimationEvent_PlaySoundCountdownNumbers);
  UiHandlers::Register("AnimationEvent_PlaySoundCountdownGo", &UIStartCountdown::AnimationEvent_PlaySoundCountdownGo);

  // The quest line has separate texts for value and goal, which fits the split in
  // PauseObjectiveTable: "3" and "/10" side by side read as 3/10.
  UI::RegisterScreen<UIPause, UI::UIScreen<>>("UIPause")
      .Field("sliderBooster", &UIPause::sliderBooster)
      .Field("btnFillBooster", &UIPause::btnFillBooster)
      .Field("txtPercentage", &UIPause::txtPercentage)
      .Field("imgGlow", &UIPause::imgGlow)
      .Field("imgOuterGlow", &UIPause::imgOuterGlow)
      .Field("imgInnerGlow", &UIPause::imgInnerGlow)
      .Field("boostChargeBox", &UIPause::boostChargeBox)
      .Field("txtObjective", &UIPause::txtObjective)
      .Field("txtQuestCurrentValue", &UIPause::txtQuestCurrentValue)
      .Field("txtQuestGoal", &UIPause::txtQuestGoal)
      .Field("txtRemainingTime", &UIPause::txtRemainingTime)
      .Field("goStage", &UIPause::goStage);
  // Six handlers cover the pause screen. GoToMainMenu is registered beside Button_Exit under its
  // own name, so the two can be called independently.
  UiHandlers::Register("Button_Resume", &UIPause::Button_Resume);
  UiHandlers::Register("Button_FillBooster", &UIPause::Button_FillBooster);
  UiHandlers::Register("Button_GoToSettings", &UIPause::Button_GoToSettings);
  UiHandlers::Register("Button_Retry", &UIPause::Button_Retry);
  UiHandlers::Register("Button_Exit", &UIPause::Button_Exit);
  UiHandlers::Register("GoToMainMenu", &UIPause::GoToMainMenu);
}

}  // namespace game
