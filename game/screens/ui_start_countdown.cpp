/*
 * Holds the next screen back until a stretch of real time has passed, then starts the music and
 * moves on. EnterScreen takes the start time, the wait and the tutorial state; UpdateScreen polls
 * the clock against them, and the sound events read the same tutorial state to stay silent.
 */
#include "game/screens/ui_start_countdown.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_tutorial.h"
#include "game/ui/ui_system.h"

namespace game {

void UIStartCountdown::EnterScreen() {
  once = false;
  ProgressionData* progression = RaceServices::Get().Progression();
  tutorialCompleted_ = progression && progression->FtueCompleted();
  // During the tutorial the countdown runs unseen.
  if (engine::CanvasGroup* group = CanvasGroup()) group->alpha = tutorialCompleted_ ? 1.f : 0.f;
  const engine::AnimationClip* clip = Animation() ? Animation()->DefaultClip() : nullptr;
  animationLength = clip ? clip->length : 0.1f;
  enterScreenTime = engine::Time::realtimeSinceStartup();
}

void UIStartCountdown::UpdateScreen() {
  if (once) return;
  // With a wait of 3.5 s entered at 100.0, an update at 103.5 still returns; the first one after
  // it goes on.
  if (engine::Time::realtimeSinceStartup() - enterScreenTime <= double(animationLength)) return;
  // Set before the switch, so updates that still arrive while the next screen opens start neither
  // the music nor a second switch.
  once = true;
  PlayRandomMusic();
  UI::UISystem* ui = UI::UISystem::Instance();
  if (!ui) return;
  if (!tutorialCompleted_) {
    TaskTools::Forget(ui->SetScreen<UIFTUESelectControl>());
    return;
  }
  TaskTools::Forget(ui->SetScreen<UIGameplay>(false));
}

void UIStartCountdown::PlayRandomMusic() {
  ManagerGameplay* manager = ManagerGameplay::Instance();
  GameCategory* category = manager ? manager->CurrentGameCategory() : nullptr;
  if (category && category->IsBonus()) {
    hooks::PlayMusic(bonusClipMusic);
  } else if (!clipsMusic.empty()) {
    // The index must stay below the size, so this relies on RandomRange leaving out its upper
    // bound.
    hooks::PlayMusic(clipsMusic[size_t(RaceServices::Get().RandomRange(0, int(clipsMusic.size())))]);
  }
}

void UIStartCountdown::SetTextsValues(const std::string& text) {
  for (auto& t : txts)
    if (t) t->text = text;
}

void UIStartCountdown::AnimationEvent_PlaySoundCountdownNumbers() {
  if (tutorialCompleted_) hooks::PlaySound(clipCountdownSimpleSfx);
}

void UIStartCountdown::AnimationEvent_PlaySoundCountdownGo() {
  if (tutorialCompleted_) hooks::PlaySound(clipCountdownGoSfx);
}

}  // namespace game
