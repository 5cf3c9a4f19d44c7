/*
 * Stops the race while the pause screen is up and leads on to the race, the settings, a restart or
 * the main menu. EnterScreen fills the panels from the current category, mode and booster and
 * changes the mixer; ExitScreen recovers the parameters it changed. ShowBooster runs on entry and
 * again after a rewarded fill, so both show the gauge by the same rules. Back continues the
 * stopped race, while retry and exit go through ResetGameplay and move on in its callback.
 */
#include "game/screens/ui_pause.h"

#include <cmath>

#include "engine/core/log.h"
#include "game/core/progression_data.h"
#include "game/core/task_tools.h"
#include "game/race/game_modes.h"
#include "game/race/gameplay_input_controller.h"
#include "game/race/manager_gameplay.h"
#include "game/race/player_controller.h"
#include "game/screens/race_booster.h"
#include "game/screens/screen_hooks.h"
#include "game/screens/ui_gameplay.h"
#include "game/screens/ui_settings.h"
#include "game/screens/ui_start_countdown.h"
#include "game/ui/ui_system.h"

namespace game {

namespace {
// EnterScreen sets and ExitScreen recovers this same list, so a name added here is handled on both
// sides. "Engine" stays apart because it takes another value.
const char* const kMixerParameters[] = {"LowPassFreqEngine", "LowPassFreqDrivetrain", "LowPassFreqMusic"};

// Accepts null, so unassigned references need no test at the call. It acts only on a change, which
// matters for UpdateScreen, where it runs for the highlights at each update.
void SetActive(engine::GameObject* go, bool on) {
  if (go && go->activeSelf() != on) go->SetActive(on);
}
// Missing race data counts as ads off.
bool AdsEnabled() {
  const RaceData* data = RaceServices::Get().Data();
  return data && data->SetupControl().adsEnabled;
}
// The booster-fill offer needs a rewarded video: it is shown only while ads are on and there is
// an ads manager to play one.
bool FillOffered() { return AdsEnabled() && hooks::AdsManagerExists(); }
}  // namespace

void UIPause::EnterScreen() {
  if (GameplayInputController::Instance()) GameplayInputController::Instance()->EnableUIInput();
  ManagerGameplay* manager = ManagerGameplay::Instance();
  if (manager) manager->StopGameplay();

  GameCategory* category = manager ? manager->CurrentGameCategory() : nullptr;
  // Without a category this is false and the stage stays visible.
  const bool leagueOrBonus = category && (category->IsBonus() || dynamic_cast<LeagueMode*>(category));
  SetActive(goStage.get(), !leagueOrBonus);

  ShowBooster();

  GameMode* mode = manager ? manager->CurrentGameMode() : nullptr;
  PauseObjectiveView objective = PauseObjectiveTable(mode);
  if (txtObjective) txtObjective->text = objective.objective;
  if (txtQuestCurrentValue) txtQuestCurrentValue->text = objective.currentValue;
  if (txtQuestGoal) txtQuestGoal->text = objective.goal;
  if (txtRemainingTime) {
    SetActive(txtRemainingTime->gameObject(), objective.timeShown);
    // The cast gives null for a missing mode as well as for one that isn't timed; the text then
    // keeps its content.
    if (auto* timed = dynamic_cast<TimedGameMode*>(mode)) txtRemainingTime->text = timed->GetRemainigTimeStr();
  }

  if (engine::EventSystem* events = engine::EventSystem::current()) {
    engine::Button* first = FirstButton();
    // With no button on the screen the selection is cleared, so it can't stay on an object of the
    // previous screen.
    events->SetSelectedGameObject(first ? first->gameObject() : nullptr);
  }

  for (const char* p : kMixerParameters) hooks::SetMixerParameter(p, 1200.f);
  hooks::SetMixerParameter("Engine", -50.f);
}

void UIPause::ShowBooster() {
  RaceBooster* booster = RaceBoosterLink::Current();
  // A missing booster goes through the table as empty and inactive, so each widget is still set
  // and none keeps its look from an earlier pause.
  PauseBoosterView view = booster ? PauseBoosterTable(true, booster->Fill(), booster->IsActive(), FillOffered())
                                  : PauseBoosterTable(false, 0.f, false, FillOffered());
  SetActive(boostChargeBox.get(), view.boxShown);
  if (sliderBooster) sliderBooster->SetValueWithoutNotify(view.slider);
  if (txtPercentage) txtPercentage->text = view.percentage;
  if (btnFillBooster) {
    SetActive(btnFillBooster->gameObject(), view.fillShown);
    btnFillBooster->SetInteractable(view.fillInteractable);
  }
  for (auto* glow : {imgGlow.get(), imgOuterGlow.get(), imgInnerGlow.get()}) SetActive(glow, view.glowsShown);
}

void UIPause::ExitScreen() {
  for (const char* p : kMixerParameters) hooks::RecoverMixerParameter(p);
  hooks::RecoverMixerParameter("Engine");
}

// Prefers an interactable button but falls back to the first one found, so the result is null only
// when the search finds no button.
engine::Button* UIPause::FirstButton() const {
  std::vector<engine::Button*> buttons;
  gameObject()->GetComponentsInChildren(buttons, false);
  for (engine::Button* b : buttons)
    if (b->IsInteractable()) return b;
  return buttons.empty() ? nullptr : buttons.front();
}

void UIPause::UpdateScreen() {
  engine::EventSystem* events = engine::EventSystem::current();
  if (events && !events->currentSelectedGameObject()) {
    if (engine::Button* first = FirstButton()) events->SetSelectedGameObject(first->gameObject());
  }
  // The keyboard and gamepad selection shows as a lime outline (each button's "Highlight").
  engine::GameObject* selected = events ? events->currentSelectedGameObject() : nullptr;
  std::vector<engine::Button*> buttons;
  gameObject()->GetComponentsInChildren(buttons, false);
  for (engine::Button* b : buttons)
    if (engine::Transform* h = b->transform().Find("Highlight"))
      SetActive(h->gameObject(), b->gameObject() == selected);
}

void UIPause::Back() {
  // Passes false to carry on with the stopped race; Button_Retry passes true after its reset to
  // start a fresh one.
  if (ManagerGameplay::Instance()) ManagerGameplay::Instance()->StartGameplay(false);
  if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIGameplay>(false));
}

void UIPause::Button_Resume() {
  hooks::PlayClick();
  Back();
}

void UIPause::Button_FillBooster() {
  if (!AdsEnabled()) return;
  RaceBooster* booster = RaceBoosterLink::Current();
  // A full booster is refused before the video is requested, so the player doesn't watch one for
  // no gain.
  if (booster && Approximately(booster->Fill(), 1.f)) {
    engine::Log::Warning("Booster already filled");
    return;
  }
  if (!hooks::AdsManagerExists()) {
    engine::Log::Error("ManagerAds is null");
    return;
  }
  // The callbacks can run after this call has returned, so they hold a Ref and do nothing once the
  // pause screen has gone.
  engine::Ref<UIPause> self(this);
  const bool shown = hooks::ShowRewardedVideo(
      [self] {
        if (self) self->OnRewardedBoosterFill();
      },
      [self] {
        if (self)
          if (UI::UISystem* ui = UI::UISystem::Instance()) ui->SetScreen(static_cast<UI::UIScreen<>*>(self.get()));
      });
  if (!shown) hooks::PlayClickErrorSfx();
}

void UIPause::OnRewardedBoosterFill() {
  // Looked up again rather than carried over from the button press, since the booster may have
  // gone while the video played.
  RaceBooster* booster = RaceBoosterLink::Current();
  if (!booster) {
    engine::Log::Warning("Booster is null");
    return;
  }
  if (hooks::AnalyticsManagerExists()) {
    // The readings are taken before SetMaxFill, so the event describes the race as it was ahead of
    // the reward.
    RaceReadings race = RaceReadings::Now();
    race.boosterType = booster->GetBoosterType();
    hooks::LogEvent(analytics::PowerUpCharged(race, "video_reward"));
  }
  booster->SetMaxFill();
  // The pause screen was filled on entry, so the gauge, percentage and fill button need a redraw
  // to show the new fill.
  ShowBooster();
}

void UIPause::Button_GoToSettings() {
  hooks::PlayClick();
  UI::UISystem* ui = UI::UISystem::Instance();
  if (!ui) return;
  engine::Ref<UIPause> self(this);
  TaskTools::Forget(ui->SetScreen<UISettings>(UI::BackAction([self] {
    if (UI::UISystem* u = UI::UISystem::Instance(); u && self) u->SetScreen(self.get());
  })));
}

void UIPause::Button_Retry() {
  hooks::PlayClick();
  ManagerGameplay* manager = ManagerGameplay::Instance();
  if (!manager) return;
  // Logged before the reset, while the readings still describe the race being given up.
  if (hooks::AnalyticsManagerExists()) hooks::LogEvent(analytics::RestartLevel(RaceReadings::Now()));
  // The start and the countdown belong to the reset's callback. It captures nothing and looks up
  // the manager again, so it doesn't depend on this screen.
  TaskTools::Forget(manager->ResetGameplay([] {
    if (ManagerGameplay::Instance()) ManagerGameplay::Instance()->StartGameplay(true);
    if (UI::UISystem* ui = UI::UISystem::Instance()) TaskTools::Forget(ui->SetScreen<UIStartCountdown>());
  }));
}

void UIPause::Button_Exit() {
  hooks::PlayClick();
  ManagerGameplay* manager = ManagerGameplay::Instance();
  if (!manager) return;
  if (hooks::AnalyticsManagerExists()) hooks::LogEvent(analytics::EndGame(RaceReadings::Now(), "exit"));
  ResetToMainMenu();
}

// Takes the same way out as Button_Exit, but without the click sound and the end-of-game event.
void UIPause::GoToMainMenu() { ResetToMainMenu(); }

void UIPause::ResetToMainMenu() {
  if (!ManagerGameplay::Instance()) return;
  // The main menu is opened from the reset's callback, so leaving the race and changing the screen
  // keep that order.
  TaskTools::Forget(
      ManagerGameplay::Instance()->ResetGameplay([] { TaskTools::Forget(RaceServices::Get().Screens().MainMenu()); }));
}

}  // namespace game
