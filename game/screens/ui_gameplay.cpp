/*
 * Drives the race HUD: speed, timer, score pop-ups, touch controls, booster and the reaction to a
 * crash. EnterScreen configures everything for the current mode and subscribes to race events,
 * UpdateScreen refreshes the readings and polls the pause and booster inputs, and ExitScreen
 * undoes the subscriptions and held controls. EnterScreen can run many times on one object, so
 * one-time work sits behind flags and the rest clears its earlier state first. Pop-ups and crash
 * fades outlive the call that starts them, so each start stops its predecessor.
 */
#include "game/screens/ui_gameplay.h"

#include <cmath>

#include "engine/core/content.h"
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
#include "game/screens/race_readings.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_pause.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// Missing progression data counts as an unfinished tutorial, which keeps the ftueElements hidden.
bool TutorialCompleted() {
  ProgressionData* p = RaceServices::Get().Progression();
  return p && p->FtueCompleted();
}
bool LeagueRace() {
  ManagerGameplay* m = ManagerGameplay::Instance();
  return m && dynamic_cast<LeagueMode*>(m->CurrentGameCategory()) != nullptr;
}
// Accepts null and acts only on a real change, so UpdateScreen can call it on each update without
// toggling objects needlessly.
void SetActive(engine::GameObject* go, bool on) {
  if (go && go->activeSelf() != on) go->SetActive(on);
}
bool BonusRace() {
  ManagerGameplay* m = ManagerGameplay::Instance();
  return m && m->CurrentGameCategory() && m->CurrentGameCategory()->IsBonus();
}
// A widget template made under `slot`, its root filling the slot's bottom middle (or its top
// middle), scaled to fit the slot.
template <class T>
T* PlaceIn(engine::RectTransform* slot, const char* address, bool top) {
  if (!slot) return nullptr;
  engine::GameObject* go = engine::Content::InstantiateNow(address, &slot->transform());
  if (!go) {
    engine::Log::Error("[UI] The race HUD could not place {0}", address);
    return nullptr;
  }
  auto* rt = go->GetComponent<engine::RectTransform>();
  if (rt) {
    const engine::UiRect box = slot->rect();
    const glm::vec2 size = rt->sizeDelta;
    float k = 1.f;
    // The smaller ratio makes the whole widget fit without distortion: a 600 x 200 widget in a 300
    // x 200 slot gets min(0.5, 1) = 0.5. A widget with a zero or negative side keeps scale 1,
    // which also avoids dividing by zero.
    if (size.x > 0.f && size.y > 0.f) k = std::min(box.width() / size.x, box.height() / size.y);
    const float y = top ? 1.f : 0.f;
    // Anchors and pivot share one point, the middle of the slot's bottom (y = 0) or top (y = 1)
    // edge. With a zero offset the widget touches that edge, and scaling about the pivot doesn't
    // move it away.
    rt->anchorMin = rt->anchorMax = {0.5f, y};
    rt->pivot = {0.5f, y};
    rt->anchoredPosition = {0.f, 0.f};
    go->transform().localScale = glm::vec3(k, k, 1.f);
  }
  return go->GetComponent<T>();
}
void SetAlpha(engine::Graphic* g, float a) {
  if (g) g->color.a = a;
}
}  // namespace

void UIGameplay::Awake() {
  BaseUIScreen::Awake();
  // Once per HUD object, so the speed display builds no strings while racing.
  for (int i = 0; i < 1000; ++i) numbers_[size_t(i)] = std::to_string(i);
}

void UIGameplay::OnDestroy() {
  // The handlers capture this, so they must be gone before the object is.
  subscriptions_.Clear();
  crashFade_.Kill();
}

bool UIGameplay::IsCurrent() const {
  UI::UISystem* ui = UI::UISystem::Instance();
  return ui && ui->CurrentScreen() == this;
}

void UIGameplay::PlaceWidgets() {
  if (widgetsPlaced_) return;
  // Set before the widgets are made, so a template that fails to load is logged once and not tried
  // again on each entry.
  widgetsPlaced_ = true;
  odometer = PlaceIn<OdometerHUD>(odometerSlot.get(), "ui/odometer", false);
  // What the layout puts in the slot (the unit under the digits) draws over the odometer.
  if (odometer) odometer->transform().SetAsFirstSibling();
  distanceVisualizer = PlaceIn<ObjectiveDistanceVisualizer>(objectiveSlot.get(), "ui/objective_panel", true);
  // Both panels occupy the same slot; EnterScreen activates one of them and hides the other,
  // depending on whether the race is a bonus race.
  bonusVisualizer = PlaceIn<ObjectiveDistanceVisualizer>(objectiveSlot.get(), "ui/objective_panel", true);
  if (bonusVisualizer) bonusVisualizer->gameObject()->name = "BonusPanel";
  // A speed label assigned in the layout wins; the odometer's own label only fills the gap.
  if (!lblSpeed && odometer) lblSpeed = odometer->lblSpeed;
}

void UIGameplay::SetPopupTexts() {
  // The points the race pays for what the pop-up shows.
  const bool league = LeagueRace();
  // Without an initialized config the default-constructed values stay in use, so the texts below
  // can still be built.
  LeagueModeData leagueData;
  if (GameConfig* config = GameConfig::Instance(); config && config->Initialized())
    leagueData = config->GetLeagueModeData();
  ManagerGameplay* manager = ManagerGameplay::Instance();
  // The cast gives null for any level that isn't a bonus level, and the coin text then reads "+0".
  const auto* bonusLevel = manager ? dynamic_cast<const BonusLevelData*>(manager->CurrentLevelData()) : nullptr;
  overtakeText_ = "+" + std::to_string(league ? leagueData.overtakePoints : ActionPhase().bonusOvertake);
  coinText_ = "+" + std::to_string(bonusLevel ? bonusLevel->coinValue : 0);
  boosterText_ = "+" + std::to_string(leagueData.boosterPoints);
  if (txtBoosterScore) {
    SetActive(txtBoosterScore->gameObject(), league);
    // The pop-up texts start with zero alpha. They stay active but invisible until a pop-up
    // handler gives them a visible colour.
    txtBoosterScore->color = engine::Color(0.f, 0.f, 0.f, 0.f);
    txtBoosterScore->text = boosterText_;
  }
  if (txtOvertake) {
    txtOvertake->text = overtakeText_;
    txtOvertake->color = engine::Color(1.f, 1.f, 1.f, 0.f);
  }
  if (imgCoin) imgCoin->color = engine::Color(1.f, 1.f, 1.f, 0.f);
}

void UIGameplay::EnterScreen(bool forceCompleteInAnimation) {
  ManagerGameplay* manager = ManagerGameplay::Instance();
  GameMode* mode = manager ? manager->CurrentGameMode() : nullptr;

  PlaceWidgets();
  // The HUD is driven, not navigated: nothing stays selected for Enter or Space to press.
  if (engine::EventSystem* events = engine::EventSystem::current()) events->SetSelectedGameObject(nullptr);
  // The start position is taken on the first entry only. Pop-ups move this rectangle, so reading
  // it again on a later entry could record a place halfway up and shift every pop-up after that.
  if (rtOvertakeAnimation && !popupStartTaken_) {
    popupStartTaken_ = true;
    anchorStartPosOvertakeTxt = rtOvertakeAnimation->anchoredPosition;
  }

  kmh_ = GameConfig::UnitSetToKMH();
  if (lbSpeedUnit) lbSpeedUnit->text = kmh_ ? "KMH" : "MPH";

  SetPopupTexts();
  const bool bonus = BonusRace();
  if (bonusVisualizer) {
    SetActive(bonusVisualizer->gameObject(), bonus);
    if (bonus) bonusVisualizer->SetReference(mode);
  }
  if (distanceVisualizer) {
    SetActive(distanceVisualizer->gameObject(), !bonus);
    distanceVisualizer->SetReference(mode);
  }
  // The objective counter counts toward a goal: checkpoints, overtakes, combos.
  if (toastObjectives) {
    // Each cast is null unless the mode is of that type, so a missing mode also hides the counter.
    const bool counts =
        dynamic_cast<Checkpoint*>(mode) || dynamic_cast<Overtakes*>(mode) || dynamic_cast<ComboChain*>(mode);
    SetActive(toastObjectives.get(), counts);
  }

  if (GameplayInputController::Instance()) GameplayInputController::Instance()->EnablePlayerInput();

  const bool tilt = GameConfig::ControlSetToGyro();
  // Exactly one of the two control layouts is shown, following the player's control setting.
  SetActive(goButtonsTilt.get(), tilt);
  SetActive(goButtonsArrow.get(), !tilt);

  // Re-entry (resume, continue) never stacks the subscriptions of an earlier entry.
  subscriptions_.Clear();
  if (VehiclePhysics::Instance())
    subscriptions_ += VehiclePhysics::Instance()->VehicleCrash.Subscribe([this] { OnVehicleCrash(); });
  if (PlayerController::Instance())
    subscriptions_ += PlayerController::Instance()->onCheckpointReached.Subscribe([this] { CheckpointReached(); });
  if (PlayerController::Instance()) {
    subscriptions_ += PlayerController::Instance()->overtakeLeft.Subscribe([this] { OnOvertakeLeft(); });
    subscriptions_ += PlayerController::Instance()->overtakeRight.Subscribe([this] { OnOvertakeRight(); });
  }
  subscriptions_ += BonusCoin::CoinCollected.Subscribe([this](BonusCoin*, int) { OnCollectCoin(); });
  // The booster is subscribed to only in a league race, the same condition that makes its score
  // text active in SetPopupTexts.
  if (LeagueRace())
    if (RaceBooster* booster = RaceBoosterLink::Current())
      subscriptions_ += booster->OnActivate().Subscribe([this] { OnBoosterActivation(); });

  if (lbObjective) lbObjective->text = HudObjectiveText(mode);

  const bool tutorialDone = TutorialCompleted();
  for (auto& go : ftueElements) SetActive(go.get(), tutorialDone);

  // This depends on the mode alone and gates UpdateTimer; the timer's visibility also needs the
  // finished tutorial.
  showTimer = dynamic_cast<TimedGameMode*>(mode) != nullptr;
  if (trTimer) SetActive(trTimer->gameObject(), tutorialDone && showTimer);
  // Comes after the mode's own objective text was set, because it replaces that text during the
  // tutorial.
  if (!tutorialDone && lbObjective) lbObjective->text = "Reach the finish line";

  if (forceCompleteInAnimation && Animation() && !inAnimation.empty()) {
    // Normalized time 1 is the end of the clip, and Sample applies that pose at once, so the HUD
    // appears in place without playing its entrance.
    Animation()->SetNormalizedTime(inAnimation, 1.f);
    Animation()->Sample();
  }

  // A crash reaction left from an earlier entry is stopped before its black image is hidden;
  // otherwise a running fade could still finish and restart gameplay.
  StopCrashReaction();
  if (imgBlackScreen) SetActive(imgBlackScreen->gameObject(), false);
  // Hidden on entry; UpdateScreen shows it again once the booster is full.
  if (btnBooster) SetActive(btnBooster.get(), false);
}

void UIGameplay::ExitScreen() {
  gameObject()->SetActive(false);
  subscriptions_.Clear();
  // Throttle, brake and the touch directions are flags that stay set until cleared, so a control
  // held while the HUD closes would otherwise remain pressed.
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
    // Refers to the prepared string instead of building one, and the label is written only when
    // the number differs from what it shows.
    const std::string& shown = numbers_[size_t(SpeedDisplayValue(bike->SpeedKmh(), kmh_))];
    if (lblSpeed->text != shown) lblSpeed->text = shown;
  }

  RaceBooster* booster = RaceBoosterLink::Current();
  // Fill is a float, so full is tested approximately. The pointer is tested first, so no booster
  // means no button.
  if (btnBooster) SetActive(btnBooster.get(), booster && Approximately(booster->Fill(), 1.f));

  UpdateTimer();

  // The keyboard's and gamepad's pause and booster buttons. A switch ends this frame's work.
  if (GameplayInputController* input = GameplayInputController::Instance()) {
    if (input->ActivateBooster()) Button_ActivateBooster();
    // Checked after the booster input and against the current screen, so pause isn't requested
    // once another screen has taken over.
    if (input->Pause() && IsCurrent()) GoToPause();
  }
}

void UIGameplay::UpdateTimer() {
  if (!showTimer) return;
  ManagerGameplay* manager = ManagerGameplay::Instance();
  auto* mode = manager ? dynamic_cast<TimedGameMode*>(manager->CurrentGameMode()) : nullptr;
  if (!mode) return;
  const float remaining = mode->GetRemainingTime();
  // The same remaining time feeds the tick, the colour and the pulse, so the three agree within
  // one update.
  if (timer.Advance(remaining)) {
    ++ticksPlayed;
    hooks::PlaySound(clipCountdown);
  }
  // The limit is exclusive: 5.0 s still counts as normal, 4.9 s as the last seconds.
  const bool last = remaining < 5.f;
  if (imgTimerBg) {
    const engine::Color& want = last ? colorTimeBgLastSeconds : colorTimeBgNormal;
    const engine::Color& have = imgTimerBg->color;
    float d = (have.r - want.r) * (have.r - want.r) + (have.g - want.g) * (have.g - want.g) +
              (have.b - want.b) * (have.b - want.b) + (have.a - want.a) * (have.a - want.a);
    // d is the squared distance over the four channels, so 1e-10 stands for a distance of 0.00001.
    // Closer colours count as equal and the image isn't written again.
    if (d >= 1e-10f) imgTimerBg->color = want;
  }
  if (trTimer) {
    glm::vec3& scale = trTimer->transform().localScale;
    if (!last) {
      // Restores the size if the remaining time rises above the limit again after pulsing, and
      // leaves a scale that is already 1 alone.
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
  // The check is repeated here because the keyboard and gamepad reach this method without the
  // on-screen button, which is visible only when the booster is full.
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

// ------------------------------------------------------------------ score pop-ups

bool UIGameplay::StartScorePopup(const std::string& text) {
  if (!rtOvertakeAnimation || !txtOvertake) return false;
  const int id = int(txtOvertake->InstanceId());
  // The previous pop-up is killed before the state is reset; its tweens write the same scale,
  // position and alpha and would fight the new ones.
  engine::Tweens::Kill(id);
  engine::Ref<engine::RectTransform> holder = rtOvertakeAnimation;
  engine::Ref<engine::Text> label = txtOvertake;
  engine::Ref<engine::UiImage> coin = imgCoin;
  holder->transform().localScale = glm::vec3(minMaxScale.x, minMaxScale.x, 1.f);
  // This restores x as well as y, so callers choose the side after this method returns, not
  // before.
  holder->anchoredPosition = anchorStartPosOvertakeTxt;
  if (label->text != text) label->text = text;
  // A league race uses the score colour and leaves the coin image as it is; elsewhere the text is
  // white and the coin is made visible beside it.
  if (LeagueRace()) {
    label->color = colorScoreText;
  } else {
    label->color = engine::Color::White();
    if (coin) coin->color = engine::Color::White();
  }
  engine::Sequence s = engine::NewSequence();
  s.SetId(id);
  const float peak = minMaxScale.y;
  s.Append(engine::TweenFloat([holder] { return holder ? holder->transform().localScale.x : 1.f; },
                              [holder](float v) {
                                if (holder) holder->transform().localScale = glm::vec3(v, v, 1.f);
                              },
                              peak, timeToScale));
  // Rise distance is time multiplied by speed: from y = 100, with 0.5 s at 200 units per second,
  // the pop-up ends at 200.
  const float topY = anchorStartPosOvertakeTxt.y + timeToGoUp * speed;
  // Only y is animated, so the x that the caller sets afterwards stays put for the whole rise.
  s.Append(engine::TweenFloat([holder] { return holder ? holder->anchoredPosition.y : 0.f; },
                              [holder](float v) {
                                if (holder) holder->anchoredPosition.y = v;
                              },
                              topY, timeToGoUp));
  // Placed at timeToScale, the length of the growing step, so the fade starts together with the
  // rise and not after it.
  s.Insert(timeToScale, engine::TweenFloat([label] { return label ? label->color.a : 0.f; },
                                           [label](float a) { SetAlpha(label.get(), a); }, 0.f, timeToFadeOut));
  if (coin)
    s.Insert(timeToScale, engine::TweenFloat([coin] { return coin ? coin->color.a : 0.f; },
                                             [coin](float a) { SetAlpha(coin.get(), a); }, 0.f, timeToFadeOut));
  return true;
}

void UIGameplay::OnOvertakeLeft() {
  // Taking the absolute value first makes the side independent of the sign in the layout: an x of
  // 120 or -120 becomes -120 here and 120 in OnOvertakeRight.
  if (StartScorePopup(overtakeText_))
    rtOvertakeAnimation->anchoredPosition.x = -std::abs(rtOvertakeAnimation->anchoredPosition.x);
}

void UIGameplay::OnOvertakeRight() {
  if (StartScorePopup(overtakeText_))
    rtOvertakeAnimation->anchoredPosition.x = std::abs(rtOvertakeAnimation->anchoredPosition.x);
}

void UIGameplay::OnCollectCoin() {
  // Coins pop up in the centre. The sound follows regardless, even when the layout has no pop-up
  // to show.
  if (StartScorePopup(coinText_)) rtOvertakeAnimation->anchoredPosition.x = 0.f;
  hooks::PlaySound(clipCoinCollectedSfx);
}

void UIGameplay::OnBoosterActivation() {
  if (!txtBoosterScore) return;
  const int id = int(txtBoosterScore->InstanceId());
  // This id belongs to the booster text, so restarting its animation leaves a running overtake or
  // coin pop-up alone.
  engine::Tweens::Kill(id);
  engine::Ref<engine::Text> label = txtBoosterScore;
  auto* rt = label->GetComponent<engine::RectTransform>();
  if (!rt) return;
  engine::Ref<engine::RectTransform> holder(rt);
  holder->anchoredPosition = {0.f, 0.f};
  label->color = colorScoreText;
  engine::Sequence s = engine::NewSequence();
  s.SetId(id);
  s.Append(engine::TweenFloat([holder] { return holder ? holder->transform().localScale.x : 1.f; },
                              [holder](float v) {
                                if (holder) holder->transform().localScale = glm::vec3(v, v, 1.f);
                              },
                              minMaxScale.y, timeToScale));
  s.Append(engine::TweenFloat([holder] { return holder ? holder->anchoredPosition.y : 0.f; },
                              [holder](float v) {
                                if (holder) holder->anchoredPosition.y = v;
                              },
                              anchorStartPosOvertakeTxt.y + timeToGoUp * speed, timeToGoUp));
  // As in StartScorePopup, the fade begins when growing ends and runs alongside the rise.
  s.Insert(timeToScale, engine::TweenFloat([label] { return label ? label->color.a : 0.f; },
                                           [label](float a) { SetAlpha(label.get(), a); }, 0.f, timeToFadeOut));
}

void UIGameplay::OnVehicleCrash() {
  // A second crash during a running reaction replaces it, so the race isn't resumed twice.
  StopCrashReaction();
  if (LeagueRace())
    crashRoutine_ = StartCoroutine(FatalCrash());
  else
    FadeOutCrash();
}

// Covers both kinds of reaction, the league coroutine and the fade, and does no harm when neither
// is running.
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

// The league reaction: wait one step, show the full black image without a fade, then resume at
// once.
engine::Coroutine UIGameplay::FatalCrash() {
  co_yield nullptr;
  // The id is cleared as soon as the routine continues, so a StopCrashReaction reached from here
  // on won't try to stop the routine that is executing.
  crashRoutine_ = engine::kNoRoutine;
  if (!IsCurrent()) co_return;
  if (imgBlackScreen) {
    imgBlackScreen->color.a = 1.f;
    SetActive(imgBlackScreen->gameObject(), true);
  }
  ResumeAfterCrash();
}

void UIGameplay::FadeOutCrash() {
  // Without a black image there is nothing to fade, so the race resumes immediately instead of
  // waiting for a completion that would never come.
  if (!imgBlackScreen) {
    ResumeAfterCrash();
    return;
  }
  engine::Ref<engine::UiImage> veil = imgBlackScreen;
  SetActive(veil->gameObject(), true);
  // Alpha goes to zero right after activation, so the opaque image left by an earlier crash
  // doesn't flash before the tween's first step.
  veil->color.a = 0.f;
  // The completion callback can come after the HUD is gone; the Ref then tests false and the
  // callback ends without touching it.
  engine::Ref<UIGameplay> self(this);
  crashFade_ = engine::TweenFromTo(
                   [veil](float a) {
                     if (veil) veil->color.a = a;
                   },
                   0.f, 1.f, timeToFadeOutCrash)
                   .OnComplete([self, veil] {
                     if (!self) return;
                     // The image is hidden before the resume, so the restarted race isn't covered
                     // by black.
                     if (veil) SetActive(veil->gameObject(), false);
                     self->ResumeAfterCrash();
                   });
}

}  // namespace game
