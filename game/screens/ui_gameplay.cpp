#include "game/screens/ui_gameplay.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "game/core/game_config.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/race/game_modes.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/race/vehicle_physics.h"
#include "game/screens/race_booster.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_pause.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
bool TutorialCompleted() {
  ProgressionData* p = RaceServices::Get().Progression();
  return p && p->FtueCompleted();
}
bool LeagueRace() {
  ManagerGameplay* m = ManagerGameplay::Instance();
  return m && dynamic_cast<LeagueMode*>(m->CurrentGameCategory()) != nullptr;
}
void SetActive(engine::GameObject* go, bool on) {
  if (go && go->activeSelf() != on) go->SetActive(on);
}
}  // namespace

void UIGameplay::Awake() {
  BaseUIScreen::Awake();
  // Once per HUD object, so the speed display builds no strings while racing.
  for (int i = 0; i < 1000; ++i) numbers_[size_t(i)] = std::to_string(i);
}

void UIGameplay::OnDestroy() {
  subscriptions_.Clear();
  crashFade_.Kill();
}

bool UIGameplay::IsCurrent() const {
  UI::UISystem* ui = UI::UISystem::Instance();
  return ui && ui->CurrentScreen() == this;
}

void UIGameplay::EnterScreen(bool forceCompleteInAnimation) {
  ManagerGameplay* manager = ManagerGameplay::Instance();
  GameMode* mode = manager ? manager->CurrentGameMode() : nullptr;

  kmh_ = GameConfig::UnitSetToKMH();
  if (lbSpeedUnit) lbSpeedUnit->text = kmh_ ? "KMH" : "MPH";

  if (GameplayInputController::Instance()) GameplayInputController::Instance()->EnablePlayerInput();

  const bool tilt = GameConfig::ControlSetToGyro();
  SetActive(goButtonsTilt.get(), tilt);
  SetActive(goButtonsArrow.get(), !tilt);

  // Re-entry (resume, continue) never stacks the subscriptions of an earlier entry.
  subscriptions_.Clear();
  if (VehiclePhysics::Instance())
    subscriptions_ += VehiclePhysics::Instance()->VehicleCrash.Subscribe([this] { OnVehicleCrash(); });
  if (PlayerController::Instance())
    subscriptions_ += PlayerController::Instance()->onCheckpointReached.Subscribe([this] { CheckpointReached(); });
  subscriptions_ +=
      BonusCoin::CoinCollected.Subscribe([this](BonusCoin*, int) { hooks::PlaySound(clipCoinCollectedSfx); });

  if (lbObjective) lbObjective->text = HudObjectiveText(mode);

  const bool tutorialDone = TutorialCompleted();
  for (auto& go : ftueElements) SetActive(go.get(), tutorialDone);

  showTimer = dynamic_cast<TimedGameMode*>(mode) != nullptr;
  if (trTimer) SetActive(trTimer->gameObject(), tutorialDone && showTimer);
  if (!tutorialDone && lbObjective) lbObjective->text = "Reach the finish line";

  if (forceCompleteInAnimation && Animation() && !inAnimation.empty()) {
    Animation()->SetNormalizedTime(inAnimation, 1.f);
    Animation()->Sample();
  }

  StopCrashReaction();
  if (imgBlackScreen) SetActive(imgBlackScreen->gameObject(), false);
  if (btnBooster) SetActive(btnBooster.get(), false);
}

void UIGameplay::ExitScreen() {
  gameObject()->SetActive(false);
  subscriptions_.Clear();
  ReleaseControls();
  if (GameplayInputController::Instance()) GameplayInputController::Instance()->DisablePlayerInput();
}

void UIGameplay::ReleaseControls() {
  SetThrottle(false);
  SetBrake(false);
  SetTouchLeft(false);
  SetTouchRight(false);
}

void UIGameplay::UpdateScreen() {
  if (VehiclePhysics* bike = VehiclePhysics::Instance(); bike && lblSpeed) {
    const std::string& shown = numbers_[size_t(SpeedDisplayValue(bike->SpeedKmh(), kmh_))];
    if (lblSpeed->text != shown) lblSpeed->text = shown;
  }

  RaceBooster* booster = RaceBoosterLink::Current();
  if (btnBooster) SetActive(btnBooster.get(), booster && Approximately(booster->Fill(), 1.f));

  UpdateTimer();

  // The keyboard's and gamepad's pause and booster buttons. A switch ends this frame's work.
  if (GameplayInputController* input = GameplayInputController::Instance()) {
    if (input->ActivateBooster()) Button_ActivateBooster();
    if (input->Pause() && IsCurrent()) GoToPause();
  }
}

void UIGameplay::UpdateTimer() {
  if (!showTimer) return;
  ManagerGameplay* manager = ManagerGameplay::Instance();
  auto* mode = manager ? dynamic_cast<TimedGameMode*>(manager->CurrentGameMode()) : nullptr;
  if (!mode) return;
  const float remaining = mode->GetRemainingTime();
  if (timer.Advance(remaining)) {
    ++ticksPlayed;
    hooks::PlaySound(clipCountdown);
  }
  const bool last = remaining < 5.f;
  if (imgTimerBg) {
    const engine::Color& want = last ? colorTimeBgLastSeconds : colorTimeBgNormal;
    const engine::Color& have = imgTimerBg->color;
    float d = (have.r - want.r) * (have.r - want.r) + (have.g - want.g) * (have.g - want.g) +
              (have.b - want.b) * (have.b - want.b) + (have.a - want.a) * (have.a - want.a);
    if (d >= 1e-10f) imgTimerBg->color = want;
  }
  if (trTimer) {
    glm::vec3& scale = trTimer->transform().localScale;
    if (!last) {
      if (!Approximately(scale.x, 1.f)) scale = glm::vec3(1.f);
    } else {
      scale = glm::vec3(TimerPulseScale(engine::Time::time()));
    }
  }
  if (lblTime) lblTime->text = mode->GetRemainigTimeStr();
}

// ------------------------------------------------------------------ buttons

void UIGameplay::GoToPause() {
  hooks::PlayClick();
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIPause>());
}

void UIGameplay::Button_ActivateBooster() {
  RaceBooster* booster = RaceBoosterLink::Current();
  if (!booster) {
    engine::Log::Warning("Booster is null");
    return;
  }
  if (!Approximately(booster->Fill(), 1.f)) {
    engine::Log::Warning("Booster is not filled");
    return;
  }
  hooks::PlayClick();
  booster->ActivateBooster();
}

void UIGameplay::SetTouchLeft(bool on) {
  if (GameplayInputController::Instance()) GameplayInputController::Instance()->SetTouchLeft(on);
}
void UIGameplay::SetTouchRight(bool on) {
  if (GameplayInputController::Instance()) GameplayInputController::Instance()->SetTouchRight(on);
}
void UIGameplay::SetThrottle(bool on) {
  if (VehiclePhysics::Instance()) VehiclePhysics::Instance()->throttleInput = on;
}
void UIGameplay::SetBrake(bool on) {
  if (VehiclePhysics::Instance()) VehiclePhysics::Instance()->brakeInput = on;
}
void UIGameplay::LeftArrowPress(const engine::PointerEventData&) { SetTouchLeft(true); }
void UIGameplay::LeftArrowRelease(const engine::PointerEventData&) { SetTouchLeft(false); }
void UIGameplay::RightArrowPress(const engine::PointerEventData&) { SetTouchRight(true); }
void UIGameplay::RightArrowRelease(const engine::PointerEventData&) { SetTouchRight(false); }
void UIGameplay::ThrottlePress(const engine::PointerEventData&) { SetThrottle(true); }
void UIGameplay::ThrottleRelease(const engine::PointerEventData&) { SetThrottle(false); }
void UIGameplay::BrakePress(const engine::PointerEventData&) { SetBrake(true); }
void UIGameplay::BrakeRelease(const engine::PointerEventData&) { SetBrake(false); }

// ------------------------------------------------------------------ crashes

void UIGameplay::CheckpointReached() { hooks::PlaySound(clipCheckpointReachedSfx); }

void UIGameplay::OnVehicleCrash() {
  StopCrashReaction();
  if (LeagueRace())
    crashRoutine_ = StartCoroutine(FatalCrash());
  else
    FadeOutCrash();
}

void UIGameplay::StopCrashReaction() {
  if (crashRoutine_ != engine::kNoRoutine) StopCoroutine(crashRoutine_);
  crashRoutine_ = engine::kNoRoutine;
  crashFade_.Kill();
}

void UIGameplay::ResumeAfterCrash() {
  // The HUD may have been left during the wait (pause, time-up): then the race stays as it is.
  if (!IsCurrent()) return;
  if (ManagerGameplay::Instance()) ManagerGameplay::Instance()->StartGameplay(false);
}

engine::Coroutine UIGameplay::FatalCrash() {
  co_yield nullptr;
  crashRoutine_ = engine::kNoRoutine;
  if (!IsCurrent()) co_return;
  if (imgBlackScreen) {
    imgBlackScreen->color.a = 1.f;
    SetActive(imgBlackScreen->gameObject(), true);
  }
  ResumeAfterCrash();
}

void UIGameplay::FadeOutCrash() {
  if (!imgBlackScreen) {
    ResumeAfterCrash();
    return;
  }
  engine::Ref<engine::UiImage> veil = imgBlackScreen;
  SetActive(veil->gameObject(), true);
  veil->color.a = 0.f;
  engine::Ref<UIGameplay> self(this);
  crashFade_ = engine::TweenFromTo(
                   [veil](float a) {
                     if (veil) veil->color.a = a;
                   },
                   0.f, 1.f, timeToFadeOutCrash)
                   .OnComplete([self, veil] {
                     if (!self) return;
                     if (veil) SetActive(veil->gameObject(), false);
                     self->ResumeAfterCrash();
                   });
}

}  // namespace game
