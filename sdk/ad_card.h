#pragma once
// The full-screen card a shown interstitial or rewarded video puts over the game.
//
// The card counts down its running time on the real clock (a paused game does not stop it). When
// the countdown reaches zero the ad has been watched to its end: a rewarded video grants its
// reward then, never before. The close button is there from the start and ends the ad whenever
// it is pressed (click, Enter or the gamepad's confirm: the card keeps it selected while it is
// shown); a rewarded video closed before its end grants nothing. Without a window nobody can
// press it, so the card closes itself: at its end, or halfway for an ad the plan closes early.
//
// The card's look is the "ui/ad_card" template; its fields name the parts the card drives. A
// card made without the template (no content) runs the same logic with nothing drawn.
#include <memory>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace sdk {

class FullScreenAd;
enum class PlanStep;

class AdCard : public engine::Component {
 public:
  engine::Ref<engine::Text> txtTitle;
  engine::Ref<engine::Text> txtCountdown;
  engine::Ref<engine::Text> txtHint;
  engine::Ref<engine::UiImage> imgProgress;
  engine::Ref<engine::Button> btnClose;

  // Starts the countdown of `ad`, which runs `seconds` before its end.
  void Begin(std::shared_ptr<FullScreenAd> ad, float seconds, bool rewarded, PlanStep step);
  // Ends the ad (the close button).
  void Close();

  float elapsed() const { return elapsed_; }
  float seconds() const { return seconds_; }
  bool finished() const { return finished_; }

 protected:
  void Update() override;

 private:
  void Refresh();
  std::shared_ptr<FullScreenAd> ad_;
  float seconds_ = 5.f;
  float elapsed_ = 0.f;
  bool rewarded_ = false;
  bool finished_ = false;
  bool closed_ = false;
  bool autoClose_ = false;
  float autoCloseAt_ = 0.f;
};

}  // namespace sdk
