#pragma once
// UIStartCountdown: "3", "2", "1", "GO!" at the start of every race, then the race HUD.
//
// Whoever opens it has started the race already (the bike and the traffic move), while the
// player's controls, and with them the race clock, stay off until the HUD opens. The wait is the
// length of the default clip of the screen's animation in real time (0.1 s without one), so a
// slowed or stopped game clock does not stretch it. When it is over, once per entry: the race
// music, then the HUD (without forcing its enter clip). The clip's events write the count into
// every label of `txts` and play the number and "GO!" sounds.
// During the first-run tutorial the countdown runs unseen and silent; it then hands over to the
// tutorial's control choice.
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "game/core/config/content_refs.h"
#include "game/ui/ui_screen.h"

namespace game {

class UIStartCountdown : public UI::UIScreen<> {
 public:
  // Authored.
  std::vector<engine::Ref<engine::Text>> txts;
  std::vector<AudioClipRef> clipsMusic;
  AudioClipRef bonusClipMusic;
  AudioClipRef clipCountdownSimpleSfx;
  AudioClipRef clipCountdownGoSfx;

  // State.
  float animationLength = 0.1f;
  double enterScreenTime = 0.0;
  bool once = false;

  void EnterScreen() override;
  void UpdateScreen() override;
  void Back() override {}

  // Clip events.
  void AnimationEvent_SetTextThree() { SetTextsValues("3"); }
  void AnimationEvent_SetTextTwo() { SetTextsValues("2"); }
  void AnimationEvent_SetTextOne() { SetTextsValues("1"); }
  void AnimationEvent_SetTextGo() { SetTextsValues("GO!"); }
  void AnimationEvent_PlaySoundCountdownNumbers();
  void AnimationEvent_PlaySoundCountdownGo();

  void SetTextsValues(const std::string& text);

 private:
  void PlayRandomMusic();
  bool tutorialCompleted_ = true;
};

}  // namespace game
