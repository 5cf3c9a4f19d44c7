/*
 * Leads a new player through choosing a control, accelerating and using the booster, stopping and
 * restarting the race around these steps. The choice screen stores the control and animates it
 * with tweens that share one id, so a new choice can end the old animation in one call. The
 * accelerator press hands over to a static watcher, whose coroutine polls the distance driven and
 * finally opens the booster screen. Its routine id, running flag and reset subscription are set
 * and cleared together.
 */
#include "game/screens/ui_tutorial.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/tween.h"
#include "engine/core/log.h"
#include "game/core/game_config.h"
#include "game/core/task_tools.h"
#include "game/race/game_modes.h"
#include "game/race/manager_gameplay.h"
#include "game/screens/menu_links.h"
#include "game/screens/race_booster.h"
#include "game/screens/race_readings.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_keyboard.h"
#include "game/ui/ui_system.h"
#include "game/world/manager_traffic.h"

namespace game {

namespace {
// Replaces the whole local rotation, so a tilt about x or y would be lost.
void SetRotationZ(engine::RectTransform* rt, float degrees) {
  if (rt) rt->transform().localRotation = glm::angleAxis(glm::radians(degrees), glm::vec3(0.f, 0.f, 1.f));
}
void OpenHud(bool forceCompleteInAnimation) {
  if (UI::UISystem* ui = UI::UISystem::Instance())
    TaskTools::Forget(ui->SetScreen<UIGameplay>(forceCompleteInAnimation));
}
// A missing or uninitialised config gives a default FtueData, so the watcher still has thresholds
// to compare with.
FtueData Thresholds() {
  GameConfig* c = GameConfig::Instance();
  return c && c->Initialized() ? c->GetFTUEConfig() : FtueData{};
}
}  // namespace

// ---- control choice

void UIFTUESelectControl::EnterScreen() {
  if (ManagerGameplay* m = ManagerGameplay::Instance()) m->StopGameplay();
  // Entry goes through the press handlers, so the highlights, labels and animation are set up
  // exactly as by a press.
  if (GameConfig::ControlSetToGyro())
    Button_SetGiroAsControl();
  else
    Button_SetTouchAsControl();
  SelectFirstButton(this);
}

float UIFTUESelectControl::MobileAngle() const {
  if (!rtMobile) return 0.f;
  // The angle comes without a sign, which sits in the axis instead: a turn of -8 degrees reads as
  // 8 about an axis with z = -1, and the factor turns it back into -8.
  return glm::degrees(glm::angle(rtMobile->transform().localRotation)) *
         (glm::axis(rtMobile->transform().localRotation).z < 0.f ? -1.f : 1.f);
}

// Fades the label in while it moves from x = 100 to 0, both in 0.5 s. Callers kill the shared id
// first; killing it afterwards would end this slide too.
void UIFTUESelectControl::SlideIn(engine::Text* text) {
  if (!text) return;
  engine::RectTransform* rt = text->GetComponent<engine::RectTransform>();
  text->color.a = 0.f;
  if (rt) rt->anchoredPosition.x = 100.f;
  engine::Ref<engine::Text> t(text);
  engine::Ref<engine::RectTransform> r(rt);
  // A slide cut short would leave the label off its place, so a kill puts x at 0. The alpha needs
  // no such step, as the next slide starts it from 0 again.
  auto settle = [r] {
    if (r) r->anchoredPosition.x = 0.f;
  };
  engine::Sequence seq = engine::NewSequence();
  seq.SetId(TweenId());
  seq.OnKill(settle);
  seq.Append(engine::TweenFromTo(
      [t](float a) {
        if (t) t->color.a = a;
      },
      0.f, 1.f, 0.5f));
  seq.Join(engine::TweenFromTo(
      [r](float x) {
        if (r) r->anchoredPosition.x = x;
      },
      100.f, 0.f, 0.5f));
  seq.SetUpdate(true);
}

void UIFTUESelectControl::Button_SetGiroAsControl() {
  GameConfig::SetControlSetToGyro(true);
  if (txtGyro) SetActiveIfChanged(txtGyro->gameObject(), true);
  SetActiveIfChanged(goSelectedGyro.get(), true);
  if (txtTouch) SetActiveIfChanged(txtTouch->gameObject(), false);
  SetActiveIfChanged(goSelectedTouch.get(), false);
  if (rtTiltArrow) SetActiveIfChanged(rtTiltArrow->gameObject(), false);
  // Must come before the new sequences, which take the same id and would be killed with the old
  // ones. The old kill callbacks also run here, so they cannot disturb the new animation.
  engine::Tweens::Kill(TweenId());
  // The phone rocks -8 / +8 degrees, a second each way, until the choice changes.
  engine::Ref<engine::RectTransform> phone(rtMobile.get());
  engine::Sequence rock = engine::NewSequence();
  rock.SetId(TweenId());
  // The kill angle equals the start angle of the rock, so the phone rests at +8 degrees when touch
  // is chosen and a new rock starts without a jump.
  rock.OnKill([phone] { SetRotationZ(phone.get(), kRockDegrees); });
  rock.Append(
      engine::TweenFromTo([phone](float d) { SetRotationZ(phone.get(), d); }, kRockDegrees, -kRockDegrees, 1.f));
  // The second leg ends where the first began, so the endless loop has no visible seam.
  rock.Append(
      engine::TweenFromTo([phone](float d) { SetRotationZ(phone.get(), d); }, -kRockDegrees, kRockDegrees, 1.f));
  rock.SetLoops(-1);
  rock.SetUpdate(true);
  SlideIn(txtGyro.get());
  if (hooks::AnalyticsManagerExists())
    hooks::LogEvent(analytics::ControlsChange(RaceReadings::Now(), GameConfig::ControlSetToGyro()));
}

void UIFTUESelectControl::Button_SetTouchAsControl() {
  GameConfig::SetControlSetToGyro(false);
  if (txtGyro) SetActiveIfChanged(txtGyro->gameObject(), false);
  SetActiveIfChanged(goSelectedGyro.get(), false);
  if (txtTouch) SetActiveIfChanged(txtTouch->gameObject(), true);
  SetActiveIfChanged(goSelectedTouch.get(), true);
  if (rtTiltArrow) SetActiveIfChanged(rtTiltArrow->gameObject(), true);
  engine::Tweens::Kill(TweenId());
  SlideIn(txtTouch.get());
}

void UIFTUESelectControl::Button_Continue() {
  hooks::PlayClickSfx();
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIFTUEAccelerate>());
}

// ---- first press on the accelerator

void UIFTUEAccelerate::EnterScreen() {
  // Each attempt at the tutorial starts with a fresh press.
  once = false;
  SelectFirstButton(this);
}

void UIFTUEAccelerate::UpdateScreen() {
  engine::EventSystem* events = engine::EventSystem::current();
  // A lost selection would leave the submit key without a target, so the button is selected again.
  if (events && !events->currentSelectedGameObject()) SelectFirstButton(this);
}

void UIFTUEAccelerate::EventPointerEnter_PressAcceleration() {
  if (once) return;
  // Without this guard a second pointer event would start the race again and replace the running
  // watcher.
  once = true;
  OpenHud(false);
  if (ManagerGameplay* m = ManagerGameplay::Instance()) m->StartGameplay(false);
  TutorialWatcher::Start();
}

// ---- booster step

void UIFTUEBooster::EnterScreen() { SelectFirstButton(this); }

void UIFTUEBooster::Button_PressBooster() {
  if (ManagerGameplay* m = ManagerGameplay::Instance()) m->StartGameplay(false);
  OpenHud(true);
  if (RaceBooster* booster = RaceBoosterLink::Current()) booster->ActivateBooster();
}

void UIFTUEBooster::Back() {
  if (ManagerGameplay* m = ManagerGameplay::Instance()) m->StartGameplay(false);
  OpenHud(true);
}

// ---- watcher

void TutorialWatcher::Start() {
  // Drops an earlier watcher first, so at most one routine and one reset subscription exist.
  Stop();
  ManagerGameplay* manager = ManagerGameplay::Instance();
  if (!manager) return;
  onReset_ = manager->GameReset().Subscribe([] { Stop(); });
  // Set before the coroutine starts, because its first step may call Ended, which has to have the
  // last word on the flag.
  running_ = true;
  // The first step runs inside the call and may already end the routine.
  const engine::RoutineId id = manager->StartCoroutine(CheckForBoosterStep());
  // If the first step already ended the watcher, the id is dropped; keeping it would make a later
  // Stop act on a finished routine.
  if (running_) routine_ = id;
}

void TutorialWatcher::Stop() {
  if (routine_ != engine::kNoRoutine)
    if (ManagerGameplay* manager = ManagerGameplay::Instance()) manager->StopCoroutine(routine_);
  routine_ = engine::kNoRoutine;
  running_ = false;
  onReset_.Reset();
}

bool TutorialWatcher::Running() { return running_; }

// Clears the same state as Stop but does not stop the routine, since the coroutine calls this
// itself and is about to return.
void TutorialWatcher::Ended() {
  routine_ = engine::kNoRoutine;
  running_ = false;
  onReset_.Reset();
}

engine::Coroutine TutorialWatcher::CheckForBoosterStep() {
  ManagerGameplay* manager = ManagerGameplay::Instance();
  GameMode* mode = manager ? manager->CurrentGameMode() : nullptr;
  // The cast also gives null for a missing manager or mode, so those cases end here too. Passing
  // it is what permits the static_cast below.
  if (!dynamic_cast<TimeTrial*>(mode)) {
    engine::Log::Error("Current game mode is not a TimeTrial");
    Ended();
    co_return;
  }
  const FtueData ftue = Thresholds();
  // The share driven of this race's mode; -1 once the race has another mode (a reset under way).
  auto driven = [mode]() -> float {
    ManagerGameplay* m = ManagerGameplay::Instance();
    // The pointers are compared before the mode is used, because after a reset the captured one
    // may no longer be valid.
    if (!m || m->CurrentGameMode() != mode) return -1.f;
    return static_cast<TimeTrial*>(mode)->NormalizedDistanceToGoal();
  };
  // With a threshold of 0.3, a distance of 0.1 yields and is read again on the next step, while
  // 0.3 leaves the loop. The -1 of a changed mode lies below such a threshold, so it enters the
  // body and ends the watcher there.
  for (float d = driven(); d < ftue.noTrafficPercent; d = driven()) {
    if (d < 0.f) {
      Ended();
      co_return;
    }
    co_yield nullptr;
  }
  if (ManagerTraffic* traffic = ManagerTraffic::Instance()) traffic->ChangeDensity(0.f);
  // The distance is read afresh; if it has already reached the second threshold, the booster step
  // follows without another yield.
  for (float d = driven(); d < ftue.boosterTutorialPercent; d = driven()) {
    if (d < 0.f) {
      Ended();
      co_return;
    }
    co_yield nullptr;
  }
  if (RaceBooster* booster = RaceBoosterLink::Current()) booster->SetMaxFill();
  if (ManagerGameplay* m = ManagerGameplay::Instance()) m->StopGameplay();
  // The watcher's state is cleared before the screen opens, so Running is already false when the
  // booster step begins.
  Ended();
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIFTUEBooster>());
}

}  // namespace game
