#pragma once
// The small screens: the store, the rate-us pop-up, the download-failed pop-up, the loading
// screen, and the ring of the start-up loading canvas.
//
// UIStore (a back screen): shows the soft currency a video grants (ActionPhaseConfig::
// continueRewardMax, with thousands separators). AddSC asks the ads manager for a rewarded
// video (refused, with an error, while there is none); OnRewardedSC adds the reward to the
// player's currency, reports "currency_earned" and saves.
//
// UIRateUs (a back pop-up): one choice per showing. Accept and cancel each send "rate_us" with
// "rate_us" or "not_now" (when there is analytics); accept then starts the in-app review with
// the back action as its completion (without a games-services manager the back action runs at
// once, so the player is never stranded); cancel runs the back action at once.
//
// UIDownloadFailed (a back pop-up opened with its retry): Btn_Retry runs the back action first
// (the race opens the loading screen there) and then the retry, so a retry that completes inside
// the call ends on the screen it opens, not under the loading screen. Both callbacks are copied
// before either runs, because the switch they cause clears them. When the back action's switch
// has to load its screen, the retry waits until that switch has been made.
//
// UILoading: an endless two-ring animation while it is current (in-ring fills to 1, then the
// out-ring empties to 0; tween id = the instance id) and a progress fill from 0 at entry. A
// progress report while another screen is current is ignored.
//
// UIInitLoading (a component): the start-up ring, filling clockwise in 0.7 s (InQuint) and
// emptying anticlockwise in 1 s (OutExpo), endlessly, under the id "InitLoadingIndicatorFillAnim";
// killed with the component.
#include <string>

#include "engine/anim/tween.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/ui/ui_screen.h"

namespace game {

class UIStore : public UI::UIScreenBack<> {
 public:
  engine::Ref<engine::Text> txtSCVideoReward;

  void EnterScreen() override;
  void AddSC();
  void OnRewardedSC();
  void Button_Back();
};

class UIRateUs : public UI::UIScreenBack<> {
 public:
  bool once = false;

  void EnterScreen() override;
  void Button_Accept();
  void Button_Cancel();

 private:
  bool Choose(const char* value);
};

// The pop-up the ads manager opens when there is no video to show; its close control leaves
// through the back action it was opened with.
class UIAdFailed : public UI::UIScreenBack<> {
 public:
  // Selects the close control, so keyboard and gamepad reach it.
  void EnterScreen() override;
  void Button_Close() { Back(); }
};

class UIDownloadFailed : public UI::UIScreenBackOneParam<UI::BackAction> {
 public:
  UI::BackAction retryAction;

  void EnterScreen(UI::BackAction retry) override;
  void ExitScreen() override;
  void Btn_Retry();
};

class UILoading : public UI::UIScreen<> {
 public:
  // Authored. The rings are radially filled images.
  engine::Ref<engine::UiImage> sliderCircleBarIn;
  engine::Ref<engine::UiImage> sliderCircleBarOut;
  engine::Ref<engine::UiImage> progressFill;
  float animationInTime = 0.7f;
  float animationOutTime = 0.7f;
  std::string easingIn = "InOutQuad";
  std::string easingOut = "InOutQuad";

  void EnterScreen() override;
  void ExitScreen() override;
  void Back() override {}
  void SetProgress(float progress);
};

class UIInitLoading : public engine::Component {
 public:
  static constexpr const char* kSequenceId = "InitLoadingIndicatorFillAnim";
  engine::Ref<engine::UiImage> loadingIndicatorFill;

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Sequence loadingSequence_;
};

}  // namespace game
